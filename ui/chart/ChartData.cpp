/*
 * Turns a cable's sensor archives into chart points and supplies the numeric helpers the chart
 * widget uses with them. ChartDataOf copies each visible sensor's archive under the model's read
 * lock, dropping points that cannot be drawn and converting times through AxisTimes, which caches
 * one zone conversion per day. The extents from ValueRange and TimeRange become a drawable axis
 * and label step through ClampValueRange and TemperatureTick, while ThinToColumns and
 * DrawablePoints reduce and bound each line before it is drawn.
 */
#include "ui/chart/ChartData.h"

#include "model/base/Format.h"
#include "model/base/FormatSettings.h"
#include "model/tree/ModelLock.h"
#include "model/tree/TDev.h"
#include "model/tree/TTIT.h"

#include <QDateTime>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace {

// DateTimeToAxis for many points: a day without a change of the clock's offset is 86,400,000 ms
// long, so its points are its local midnight plus the time of day. Only the midnights go through
// the time-zone rules, each day's once for all six lines (each conversion consults the system's
// zone file); a day with a shift takes the full conversion for every point.
class AxisTimes {
public:
    // Works per whole day: 45000.25 becomes day 45000's midnight in axis milliseconds plus 0.25 ×
    // 86,400,000 = 21,600,000 ms, that is 06:00, with no time-zone lookup.
    double operator()(TDateTime time) {
        const double day = std::floor(time);
        if (day != m_day) {
            m_day = day;
            m_midnight = Midnight(day);
            // A day whose next midnight lies a clock shift away, 23 or 25 hours, is not plain, and
            // each of its points goes through DateTimeToAxis; negative times do too.
            m_plainDay = Midnight(day + 1.0) - m_midnight == kMSecsPerDay;
        }
        if (!m_plainDay || time < 0.0)
            return DateTimeToAxis(time);
        return m_midnight + std::round((time - day) * kMSecsPerDay);
    }

private:
    double Midnight(double day) {
        // Keyed by the integer day, so each midnight is converted once however many lines and
        // points fall on it.
        const auto [found, added] = m_midnights.try_emplace(std::int64_t(day), 0.0);
        if (added)
            found->second = DateTimeToAxis(day);
        return found->second;
    }

    std::unordered_map<std::int64_t, double> m_midnights;
    double m_day = std::numeric_limits<double>::quiet_NaN();
    double m_midnight = 0.0;
    bool m_plainDay = false;
};

} // namespace

ChartData ChartDataOf(const TDev& dev, int sensorsPerCable) {
    ChartData data;
    data.Title = QString::fromStdString(
        Format("Температура термоподвески %d:%d", {dev.Block() + 1, dev.Cable() + 1}));
    // The read lock covers every line's copy, so all six lines come from one state of the model.
    const ModelReadGuard guard;
    AxisTimes toAxis;
    for (int k = 0; k < int(data.Lines.size()); ++k) {
        ChartLineData& line = data.Lines[std::size_t(k)];
        line.Visible = k < sensorsPerCable;
        const TTIT* tit = line.Visible ? dev.GetTIT(k) : nullptr;
        if (!tit)
            continue;
        const auto points = tit->Arch();
        line.Points.reserve(qsizetype(points.size()));
        for (const ArchPoint& point : points) {
            if (std::isfinite(point.Value) && HasCalendarDate(point.Time))
                line.Points.append(QPointF(toAxis(point.Time), point.Value));
        }
    }
    return data;
}

double DateTimeToAxis(TDateTime time) {
    DateParts date;
    TimeParts clock;
    // The day count is split into calendar parts and read back by Qt as local time, so the result
    // follows the system's zone rules.
    DecodeDateTime(time, date, clock);
    const QDateTime local(QDate(date.year, date.month, date.day),
                          QTime(clock.hour, clock.minute, clock.second, clock.msec));
    return double(local.toMSecsSinceEpoch());
}

TDateTime AxisToDateTime(double msecs) {
    if (!std::isfinite(msecs))
        return 0.0;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(msecs)));
    const QDate date = local.date();
    const QTime clock = local.time();
    // A date Qt cannot hold or the program's own calendar rejects maps to day count 0, as a
    // non-finite axis value does.
    if (!date.isValid() || !IsValidDate(date.year(), date.month(), date.day()))
        return 0.0;
    return EncodeDateTime(date.year(), date.month(), date.day(), clock.hour(), clock.minute(),
                          clock.second(), clock.msec());
}

namespace {

// Widens an empty or zero-length extent to a finite range around its value.
AxisRange Widened(double min, double max, double fallback, double halfWidth) {
    // min above max means no visible point, since min is still +infinity and max -infinity, so the
    // range centres on fallback; a single value of 20 with half-width 1 gives 19 to 21.
    if (min > max)
        return {fallback - halfWidth, fallback + halfWidth};
    if (min == max)
        return {min - halfWidth, max + halfWidth};
    return {min, max};
}

template <class Coordinate>
AxisRange Extent(const ChartData& data, Coordinate coordinate, double fallback, double halfWidth) {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    for (const ChartLineData& line : data.Lines) {
        if (!line.Visible)
            continue;
        for (const QPointF& point : line.Points) {
            const double c = coordinate(point);
            min = std::min(min, c);
            max = std::max(max, c);
        }
    }
    return Widened(min, max, fallback, halfWidth);
}

constexpr double kMSecsPerHour = 3600000.0;

} // namespace

AxisRange ValueRange(const ChartData& data) {
    return Extent(
        data, [](const QPointF& p) { return p.y(); }, 0.0, 1.0);
}

AxisRange ClampValueRange(AxisRange range) {
    // NaN goes to the lower bound, so the result is always a finite range.
    const auto clamp = [](double v) {
        return v >= kValueAxisLimit ? kValueAxisLimit : v > -kValueAxisLimit ? v : -kValueAxisLimit;
    };
    AxisRange clamped{clamp(range.Min), clamp(range.Max)};
    if (clamped.Min > clamped.Max)
        std::swap(clamped.Min, clamped.Max);
    // Both ends equal: 5 to 5 becomes 5 to 6, but 1e12 to 1e12, clamped to 1e9 at both ends,
    // becomes 1e9 - 1 to 1e9 so the range stays within the limit.
    if (clamped.Min == clamped.Max) {
        if (clamped.Max == kValueAxisLimit)
            clamped.Min -= 1.0;
        else
            clamped.Max += 1.0;
    }
    return clamped;
}

QList<QPointF> DrawablePoints(const QList<QPointF>& points, AxisRange axis) {
    // For an axis of 0 to 100 the reach is 100,000, so y is held within -100,000 to 100,100; x is
    // never changed.
    const double reach = 1000.0 * (axis.Max - axis.Min);
    const double low = axis.Min - reach;
    const double high = axis.Max + reach;
    QList<QPointF> drawn;
    drawn.reserve(points.size());
    for (const QPointF& point : points)
        drawn.append(QPointF(point.x(), std::clamp(point.y(), low, high)));
    return drawn;
}

AxisRange TimeRange(const ChartData& data) {
    return Extent(
        data, [](const QPointF& p) { return p.x(); }, double(QDateTime::currentMSecsSinceEpoch()),
        kMSecsPerHour);
}

QList<QPointF> ThinToColumns(const QList<QPointF>& points, double xMin, double xMax, int columns) {
    // Nothing to thin with no columns, at most four points per column on average, or an empty or
    // reversed time span; the input comes back as it is.
    if (columns <= 0 || points.size() <= 4 * qsizetype(columns) || !(xMax > xMin))
        return points;
    // Times 0 to 1000 over 100 columns give a scale of 0.1, so x = 250 falls in column 25.
    const double scale = columns / (xMax - xMin);
    const auto columnOf = [&](qsizetype i) { return std::floor((points[i].x() - xMin) * scale); };
    QList<QPointF> thinned;
    thinned.reserve(4 * qsizetype(columns) + 4);
    const qsizetype n = points.size();
    for (qsizetype i = 0; i < n;) {
        const double column = columnOf(i);
        qsizetype low = i;
        qsizetype high = i;
        const qsizetype first = i;
        // A run ends where the column changes; a later point back in an earlier column starts a
        // new run.
        for (++i; i < n && columnOf(i) == column; ++i) {
            if (points[i].y() < points[low].y())
                low = i;
            if (points[i].y() > points[high].y())
                high = i;
        }
        // In index order; a point that is several of them is kept once.
        qsizetype previous = -1;
        // first ≤ min(low, high) ≤ max(low, high) ≤ i - 1, so equal indices sit next to each other
        // and comparing with the previous one is enough: a one-point run adds a single point.
        for (qsizetype k : {first, std::min(low, high), std::max(low, high), i - 1}) {
            if (k != previous)
                thinned.append(points[k]);
            previous = k;
        }
    }
    return thinned;
}

double TemperatureTick(AxisRange range) {
    // 0 to 37 gives raw 3.7 and power 1, and the first factor reaching it is 5; 0 to 65,000 gives
    // raw 6,500, power 1,000 and a step of 10,000.
    const double raw = (range.Max - range.Min) / 10.0;
    if (!(raw > 1.0))
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= raw)
            return factor * power;
    }
    return 10.0 * power;
}

std::string CursorText(TDateTime time, double value, int decimals) {
    const FormatSettings& settings = CurrentFormatSettings();
    std::string when = FormatDateTime(settings.ShortDateFormat, time);
    const TimeParts clock = DecodeTime(time);
    if (clock.hour != 0 || clock.minute != 0 || clock.second != 0 || clock.msec != 0) {
        when += ' ';
        when += FormatDateTime(settings.LongTimeFormat, time);
    }
    const int n = ((decimals % 4) + 4) % 4;
    // The mod maps any integer into 0..3, so -1 gives 3; the doubled percent signs survive the
    // first Format as single ones, so decimals 2 yield "%5.2f" for the second.
    const std::string pattern = Format("время: %%s; значение: %%5.%df°C ", {n});
    return Format(pattern, {when, value});
}

QImage MarkImage(int shape, int size, QColor color) {
    if (shape < 0 || shape > 6 || size <= 0)
        return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, size > 4);
    const double s = size;
    const double c = s / 2.0;
    QPen pen(color);
    // The stroke is a fifth of the size but at least 1 pixel: size 10 gives 2, size 3 gives 1.
    pen.setWidthF(std::max(1.0, s / 5.0));
    switch (shape) {
    case 0:
        painter.fillRect(QRectF(0, 0, s, s), color);
        break;
    case 1:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0, 0, s, s));
        break;
    case 2:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF({QPointF(c, 0), QPointF(s, s), QPointF(0, s)}));
        break;
    case 3:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(s, 0), QPointF(c, s)}));
        break;
    case 4:
        painter.setPen(pen);
        painter.drawLine(QPointF(c, 0), QPointF(c, s));
        painter.drawLine(QPointF(0, c), QPointF(s, c));
        break;
    case 5:
        painter.setPen(pen);
        painter.drawLine(QPointF(0, 0), QPointF(s, s));
        painter.drawLine(QPointF(s, 0), QPointF(0, s));
        break;
    case 6:
        painter.setPen(pen);
        painter.drawLine(QPointF(c, 0), QPointF(c, s));
        painter.drawLine(QPointF(0, c), QPointF(s, c));
        painter.drawLine(QPointF(0, 0), QPointF(s, s));
        painter.drawLine(QPointF(s, 0), QPointF(0, s));
        break;
    }
    return image;
}
