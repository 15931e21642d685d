#pragma once

#include "ui/reports/ReportData.h"
#include "ui/reports/ReportTemplate.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QPageLayout;
class QPainter;
class QPagedPaintDevice;

// One laid-out memo on a page. The text is broken into lines once, when the report is prepared,
// so that the screen, the printer, a PDF and a reloaded file all show the same lines.
struct PreparedBox {
    QRectF Rect;    // on the page, units of 1/96 inch
    QString Family; // the resolved family (ui/Fonts.h)
    double PointSize = 10;
    bool Bold = false;
    QColor Color = Qt::black;
    std::optional<QColor> Fill;
    unsigned Frames = 0; // ReportFrame bits
    bool Centred = false;
    QStringList Lines;

    bool operator==(const PreparedBox&) const = default;
};

struct PreparedPage {
    std::vector<PreparedBox> Boxes;
    bool operator==(const PreparedPage&) const = default;
};

struct PreparedReport {
    QString Title;
    QSizeF PageSize; // units of 1/96 inch
    std::vector<PreparedPage> Pages;
    bool operator==(const PreparedReport&) const = default;
};

// Called for every cell of the data band with the text of the row's field; may change the text
// and set a fill.
using CellHook = std::function<void(const ReportRow& row, const QString& field, ReportCell& cell)>;

// Lays the template out on pages. Page 1 holds the title band and then the page header, every
// later page the page header only; rows follow until the next one would reach into the footer's
// room, and the footer sits at the bottom of every page. An empty table gives one page.
PreparedReport prepare(const ReportTemplate& report, const std::vector<ReportRow>& rows,
                       const CellHook& cellHook = {});

// The font a box is drawn and measured with (unhinted, so widths scale with the device).
QFont ReportFont(const QString& family, double pointSize, bool bold);

// Paints one page. The painter's unit must be 1/96 inch (scale it by the device's DPI / 96).
// `highlight`, when not negative, is the index of a box drawn on a yellow ground (a find hit).
void paint(QPainter& painter, const PreparedPage& page, int highlight = -1);

// A page of the given size (units) without margins, for a printer or a PDF writer.
QPageLayout ReportPageLayout(QSizeF pageSize);

// Sets the device's page to the report's size without margins and paints every page, from the
// paper's corner. Serves the printer, the preview and QPdfWriter alike.
void RenderReport(QPagedPaintDevice& device, const PreparedReport& report, int highlightPage = -1,
                  int highlightBox = -1);
