#include "ui/chart/TempChart.h"

#include "model/base/Format.h"
#include "ui/Colors.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TempChart::TempChart(QWidget* parent) : QWidget(parent) {
    m_chart = new QChart;
    m_chart->setObjectName("Chart");
    m_chart->setBackgroundBrush(Qt::white);
    m_chart->setPlotAreaBackgroundBrush(Qt::white);
    m_chart->setPlotAreaBackgroundVisible(true);
    QFont legendFont = m_chart->legend()->font();
    legendFont.setBold(true);
    legendFont.setPixelSize(kLegendFontPixels);
    m_chart->legend()->setFont(legendFont);
    // "№6" is added first so that "№1" lies on top; the legend still reads "№1" first.
    m_chart->legend()->setReverseMarkers(true);

    m_timeAxis = new QDateTimeAxis(m_chart);
    m_timeAxis->setFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    m_timeAxis->setTickCount(kTimeTicks);
    m_valueAxis = new QValueAxis(m_chart);
    m_valueAxis->setTitleText(QStringLiteral("T°"));
    m_valueAxis->setTickType(QValueAxis::TicksDynamic);
    m_valueAxis->setTickAnchor(0.0);
    m_valueAxis->setLabelFormat(QStringLiteral("%g"));
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);

    for (int k = 6; k >= 1; --k) {
        auto* series = new QLineSeries(m_chart);
        series->setName(QStringLiteral("№%1").arg(k));
        series->setObjectName(QStringLiteral("Series%1").arg(k));
        m_chart->addSeries(series);
        series->attachAxis(m_timeAxis);
        series->attachAxis(m_valueAxis);
        m_series[std::size_t(k - 1)] = series;
    }

    connect(m_chart, &QChart::plotAreaChanged, this, &TempChart::PlotAreaChanged);

    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setCursor(Qt::CrossCursor);
    m_view->viewport()->setMouseTracking(true);
    m_view->viewport()->installEventFilter(this);

    auto* panel = new QWidget(this);
    panel->setObjectName("CursorPanel");
    panel->setFixedHeight(kCursorPanelHeight);
    QFont panelFont = panel->font();
    panelFont.setPixelSize(kCursorFontPixels);
    panel->setFont(panelFont);
    auto* caption = new QLabel(QStringLiteral("Курсор:"), panel);
    m_cursorLabel = new QLabel(QStringLiteral("(вне графика)"), panel);
    m_cursorLabel->setObjectName("CursorLabel");
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->addWidget(caption);
    panelLayout->addWidget(m_cursorLabel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(panel);

    ApplyAutomaticRanges();
}

void TempChart::Fill(const ChartData& data) {
    m_data = data;
    m_chart->setTitle(data.Title);
    // Before its first layout (the chart's page not shown yet) the plot has no width: the
    // widget's own width bounds it, and the layout thins again to the plot's.
    const double plotWidth = m_chart->plotArea().width();
    m_columns = int(std::ceil(plotWidth > 0 ? plotWidth : width()));
    ApplyAutomaticRanges(); // also the time range the lines are thinned over
    ShowPoints();
    for (std::size_t i = 0; i < m_series.size(); ++i)
        m_series[i]->setVisible(data.Lines[i].Visible);
}

// Tens of thousands of points with marks on a plot a thousand pixels wide would be drawn over
// each other many times; the thinned line looks the same and paints many times faster.
void TempChart::ShowPoints() {
    const AxisRange axis{m_valueAxis->min(), m_valueAxis->max()};
    for (std::size_t i = 0; i < m_series.size(); ++i)
        m_series[i]->replace(
            DrawablePoints(ThinToColumns(m_data.Lines[i].Points, m_timeRange.Min, m_timeRange.Max,
                                         m_printing ? 0 : m_columns),
                           axis));
}

// Five date-time labels need about 550 pixels; a narrower plot gets fewer ticks instead of labels
// cut to "...".
void TempChart::FitTimeTicks(double plotWidth) {
    const QFontMetrics metrics(m_timeAxis->labelsFont());
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00.00.0000 00:00 "));
    const int fitting = labelWidth > 0 ? int(plotWidth / labelWidth) + 1 : kTimeTicks;
    m_timeAxis->setTickCount(std::clamp(fitting, 2, kTimeTicks));
}

void TempChart::PlotAreaChanged(const QRectF& plotArea) {
    FitTimeTicks(plotArea.width());
    const int columns = int(std::ceil(plotArea.width()));
    if (columns <= 0 || columns == m_columns)
        return;
    m_columns = columns;
    if (!m_printing)
        ShowPoints();
}

// The chart does not rescale an attached axis when points are replaced: the automatic ranges are
// computed at every fill.
void TempChart::ApplyAutomaticRanges() {
    m_timeRange = TimeRange(m_data);
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(m_timeRange.Min)),
                         QDateTime::fromMSecsSinceEpoch(qint64(m_timeRange.Max)));
    if (m_automatic)
        SetValueRange(ValueRange(m_data));
}

// The axis makes one tick item per step over its range as soon as either changes: a step of 1
// left from a range of a few degrees over a new range of 65,000 would make that many items and
// hold the window for minutes. Of the two changes, the one that lowers the count goes first, so
// no state in between has more ticks than the old or the new one.
void TempChart::SetValueRange(AxisRange range) {
    range = ClampValueRange(range);
    const double tick = TemperatureTick(range);
    if (tick >= m_valueAxis->tickInterval()) {
        m_valueAxis->setTickInterval(tick);
        m_valueAxis->setRange(range.Min, range.Max);
    } else {
        m_valueAxis->setRange(range.Min, range.Max);
        m_valueAxis->setTickInterval(tick);
    }
}

std::string TempChart::ApplySettings(double axisMin, double axisMax,
                                     const std::array<SeriesParam, 6>& lines) {
    std::string error;
    if (axisMin == 0.0 && axisMax == 0.0) {
        m_automatic = true;
    } else if (axisMin > axisMax) {
        m_automatic = true;
        error = Format("Границы оси температур не применены: минимум %s больше максимума %s, "
                       "ось масштабируется автоматически",
                       {FloatToStr(axisMin), FloatToStr(axisMax)});
    } else {
        m_automatic = false;
        SetValueRange({axisMin, axisMax == axisMin ? axisMin + 1.0 : axisMax});
    }
    if (m_automatic)
        ApplyAutomaticRanges();
    ShowPoints(); // drawn over the new axis

    for (std::size_t i = 0; i < m_series.size(); ++i) {
        const SeriesParam& style = lines[i];
        QLineSeries* series = m_series[i];
        const QColor color = ToQColor(style.Color);
        QPen pen(color);
        pen.setWidth(style.LineWidth);
        series->setPen(pen);
        series->setColor(color);
        const int markSize = style.LineWidth + 2;
        series->setMarkerSize(markSize);
        series->setLightMarker(style.ShowPoints ? MarkImage(style.PointStyle, markSize, color)
                                                : QImage());
    }
    return error;
}

void TempChart::MouseMoveAt(QPoint pos) {
    const QPointF scene = m_view->mapToScene(pos);
    const QPointF value = m_chart->mapToValue(m_chart->mapFromScene(scene), m_series[0]);
    // Before the chart is first laid out its plot area has no size and maps nothing.
    if (!std::isfinite(value.x()) || !std::isfinite(value.y()))
        return;
    m_cursorLabel->setText(
        QString::fromStdString(CursorText(AxisToDateTime(value.x()), value.y(), Params.Decimals)));
}

bool TempChart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport() && event->type() == QEvent::MouseMove)
        MouseMoveAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    return QWidget::eventFilter(watched, event);
}

// The chart is laid out again in the page's proportions for the print, at least as large as on
// the screen, so that it fills the page instead of the corner that the window's shape would leave.
void TempChart::Render(QPainter& painter, const QRectF& target) {
    const QSizeF shown = m_chart->size();
    const QSizeF printed = shown.isEmpty()
                               ? target.size()
                               : target.size().scaled(shown, Qt::KeepAspectRatioByExpanding);
    m_printing = true;
    LayOutChart(printed);
    ShowPoints();
    m_chart->scene()->render(&painter, target, QRectF(m_chart->scenePos(), printed));
    m_printing = false;
    LayOutChart(shown);
    ShowPoints();
}

void TempChart::LayOutChart(const QSizeF& size) {
    m_chart->resize(size);
    if (QGraphicsLayout* layout = m_chart->layout())
        layout->activate();
}
