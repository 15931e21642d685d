#pragma once

#include "model/Parameters.h"
#include "ui/chart/ChartData.h"

#include <QWidget>

#include <array>
#include <string>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPainter;
class QValueAxis;

// The history chart of one cable: six lines "№1".."№6" over a date-time axis and the temperature
// axis "T°", and the cursor panel under it that reads out the time and temperature under the
// mouse.
class TempChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCursorPanelHeight = 40; // pixels
    static constexpr int kCursorFontPixels = 19;
    static constexpr int kLegendFontPixels = 16;
    static constexpr int kTimeTicks = 5; // date-time labels on a plot wide enough for them

    explicit TempChart(QWidget* parent = nullptr);

    // Shows `data`: title, line visibility and points (one replace per line), and, on automatic
    // axes, the ranges of the visible points.
    void Fill(const ChartData& data);
    // The temperature axis (automatic when both ends are 0) and the six line styles. An inverted
    // range is not applied: the axis turns automatic and the returned text says why; empty when
    // everything was applied.
    std::string ApplySettings(double axisMin, double axisMax,
                              const std::array<SeriesParam, 6>& lines);
    // The cursor line for the mouse at `pos` in the chart view's viewport, inside the plot or not.
    void MouseMoveAt(QPoint pos);

    QChart* Chart() const { return m_chart; }
    QChartView* View() const { return m_view; }
    QLabel* CursorLabel() const { return m_cursorLabel; }
    QLineSeries* Series(int position) const { return m_series[std::size_t(position - 1)]; }
    QValueAxis* ValueAxis() const { return m_valueAxis; }
    QDateTimeAxis* TimeAxis() const { return m_timeAxis; }
    bool AutomaticValueAxis() const { return m_automatic; }

    // Draws the chart alone into `target` (printing), with every point.
    void Render(QPainter& painter, const QRectF& target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sets the time axis to the points' extent (kept in m_timeRange) and, when automatic, the
    // temperature axis to theirs.
    void ApplyAutomaticRanges();
    void SetValueRange(AxisRange range);
    // Hands each line its points, thinned to the plot's width in pixels (all of them while
    // printing, whose page has many more pixels); again when the plot's width changes.
    void ShowPoints();
    void PlotAreaChanged(const QRectF& plotArea);
    void FitTimeTicks(double plotWidth);
    // Resizes the chart and lays it out at once (the plot area follows before the next paint).
    void LayOutChart(const QSizeF& size);

    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QValueAxis* m_valueAxis = nullptr;
    QDateTimeAxis* m_timeAxis = nullptr;
    QLabel* m_cursorLabel = nullptr;
    std::array<QLineSeries*, 6> m_series{};
    ChartData m_data;      // every point of the cable shown
    AxisRange m_timeRange; // the time axis's range, which the lines are thinned over
    bool m_automatic = true;
    int m_columns = 0;       // the plot's width in pixels, which the lines are thinned to
    bool m_printing = false; // Render: every point
};
