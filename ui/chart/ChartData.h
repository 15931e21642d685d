#pragma once

#include "model/base/DateTime.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <string>

class TDev;

// What the chart shows of one cable, built without a widget: the title and, per sensor position
// 1..6, the visibility and the points. x is the point's time as milliseconds since the Unix epoch
// in local wall-clock time (the date-time axis's unit), y its value in °C as stored (-999 too).
struct ChartLineData {
    bool Visible = false;
    QList<QPointF> Points;
};
struct ChartData {
    QString Title; // "Температура термоподвески <block + 1>:<cable + 1>"
    std::array<ChartLineData, 6> Lines;
};

// Positions up to `sensorsPerCable` are visible and carry the archive points of the sensor at
// index position - 1, in archive order; the points are copied under the model's read lock. A
// point that cannot be drawn is left out: a value that is not a finite number, or a time that is
// not a date of the years 1 to 9999.
ChartData ChartDataOf(const TDev& dev, int sensorsPerCable);

// The date-time axis's unit and back, through the program's own day count.
double DateTimeToAxis(TDateTime time);
TDateTime AxisToDateTime(double msecs);

// An axis range: the extent of the visible points, or around them when there is no point or all
// values are equal (an axis of zero length cannot map the mouse back to a value). Every point of a
// ChartData is finite (ChartDataOf), so is the range; the temperature axis still clamps it
// (ClampValueRange), since a finite value may lie far beyond any axis.
struct AxisRange {
    double Min = 0.0;
    double Max = 0.0;
};
AxisRange ValueRange(const ChartData& data);
AxisRange TimeRange(const ChartData& data);

// The temperature axis never reaches beyond ±1e9 °C, the chart-line dialog's own bounds: a wider
// one (a damaged value of 1e308) has a length the axis cannot divide into steps. A value beyond
// is drawn at the axis's end.
inline constexpr double kValueAxisLimit = 1e9;
// `range` within ±kValueAxisLimit, ends that are not finite moved there, and at least 1 degree
// long when both ends meet.
AxisRange ClampValueRange(AxisRange range);

// The points as the plot draws them over the temperature axis `axis`: a value more than a
// thousand axis lengths beyond the axis is drawn at that distance. The line leaves the plot through the same pixel, and the painter never gets a
// coordinate far beyond the screen, where it would drop the line or hang on it.
QList<QPointF> DrawablePoints(const QList<QPointF>& points, AxisRange axis);

// The points of one line as a plot `columns` pixels wide over the times [xMin, xMax] can show
// them: each run of consecutive points within one pixel column keeps its first, lowest, highest
// and last point, in their order, so the drawn line keeps its shape and its extremes (-999 too).
// A line of at most four points a column comes back whole.
QList<QPointF> ThinToColumns(const QList<QPointF>& points, double xMin, double xMax, int columns);

// The step of the temperature axis's labels for a range: a round step (1, 2, 5 times a power of
// ten) giving at most about ten labels, never below 1 degree. Any finite range of up to
// 2 × kValueAxisLimit gets a finite step.
double TemperatureTick(AxisRange range);

// The cursor line: "время: <t>; значение: <v>°C " with t as short date, a blank and the long
// time of the fixed format settings (the date alone at exactly midnight) and v with
// decimals mod 4 decimals in a field of 5 characters.
std::string CursorText(TDateTime time, double value, int decimals);

// The image of a point mark: shapes 0 square, 1 circle, 2 triangle, 3 downward triangle, 4 cross,
// 5 diagonal cross, 6 star; `size` pixels square. A null image for a shape outside 0..6.
QImage MarkImage(int shape, int size, QColor color);
