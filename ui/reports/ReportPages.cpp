/*
 * Lays a ReportTemplate and the report rows out into PreparedPages of positioned, pre-wrapped
 * boxes, and paints those pages on any paged device. All measuring happens once, in prepare, at a
 * fixed 96 units per inch through MetricsDevice, so wrapping does not depend on the screen or
 * printer; paint only reproduces the stored lines. Placer turns each visible memo of a band into a
 * box offset to the band's place on the page, with row fields taken from ReportRow and optionally
 * changed by the cell hook. RenderReport sets the device's page from the report size and scales
 * the painter so that paint always works in 1/96-inch units.
 */
#include "ui/reports/ReportPages.h"

#include "ui/Fonts.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace {

// A layout unit is one pixel at this density, so a point is 96/72 units.
constexpr double kUnitsPerInch = 96.0;
constexpr double kPadX = 2; // text inset from the memo's left and right edges
constexpr double kPadY = 1; // and from its top

// Measures at 96 DPI whatever the screen: a unit is then a pixel.
const QPaintDevice& MetricsDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        // 3780 dots per metre is about 96 dots per inch (3780 × 0.0254 ≈ 96.01), which gives a
        // logical DPI of 96.
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return device;
}

QFontMetricsF Metrics(const QFont& font) {
    return QFontMetricsF(font, &MetricsDevice());
}

// Greedy word wrap of one paragraph; a word wider than the line is cut between characters.
void WrapParagraph(const QString& paragraph, const QFontMetricsF& fm, double width,
                   QStringList& lines) {
    // Split on single spaces: two spaces in a row produce an empty word, which keeps the extra
    // space when the words are joined.
    const QStringList words = paragraph.split(QLatin1Char(' '));
    QString line;
    for (const QString& word : words) {
        const QString tried = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The isEmpty test lets an empty paragraph or leading empty words pass without starting a
        // new line.
        if (fm.horizontalAdvance(tried) <= width || tried.isEmpty()) {
            line = tried;
            continue;
        }
        // Example with width 30 and words 20 wide: "aa" fits, "aa bb" at about 45 does not, so
        // "aa" is emitted and "bb" starts the next line through the character loop.
        if (!line.isEmpty())
            lines << line;
        line.clear();
        for (const QChar c : word) {
            // A single character wider than the line still gets a line of its own, because an
            // empty line is never broken.
            if (!line.isEmpty() && fm.horizontalAdvance(line + c) > width) {
                lines << line;
                line.clear();
            }
            line += c;
        }
    }
    // Every paragraph adds at least one line, so an empty paragraph still takes one line's height.
    lines << line;
}

struct Placer {
    const ReportTemplate& report;
    // Centres the bands horizontally: (page width − BandWidth) / 2.
    double left = 0; // x of the bands on the page

    PreparedBox Place(const ReportMemo& memo, const ReportBand& band, double bandY,
                      const QString& text, const std::optional<QColor>& fill) const {
        PreparedBox box;
        box.Family = FontFamily(memo.Family);
        box.PointSize = memo.PointSize;
        box.Bold = memo.Bold;
        box.Color = memo.Color;
        box.Fill = fill;
        box.Frames = memo.Frames;
        box.Centred = memo.Centred;
        // Memo rectangles are in template coordinates, where band.Top is the band's own top;
        // subtracting it and adding bandY moves the memo to where the band lands on this page.
        box.Rect = QRectF(left + memo.Rect.left(), bandY + memo.Rect.top() - band.Top,
                          memo.Rect.width(), memo.Rect.height());
        const QFontMetricsF fm = Metrics(ReportFont(box.Family, box.PointSize, box.Bold));
        const QStringList paragraphs = text.split(QLatin1Char('\n'));
        if (memo.Widen) {
            double widest = 0;
            for (const QString& p : paragraphs)
                widest = std::max(widest, fm.horizontalAdvance(p));
            // Widening only ever grows the box, rounded up to a whole unit, so afterwards no
            // paragraph needs wrapping.
            box.Rect.setWidth(std::max(box.Rect.width(), std::ceil(widest + 2 * kPadX)));
        }
        const double width = box.Rect.width() - 2 * kPadX;
        for (const QString& p : paragraphs)
            WrapParagraph(p, fm, width, box.Lines);
        return box;
    }

    void Band(PreparedPage& page, const ReportBand& band, double y, int pageNo) const {
        for (const ReportMemo& memo : report.Memos) {
            if (memo.Band != band.Name || !memo.Visible)
                continue;
            QString text = memo.Text;
            // Headers and footers get their own page's number; the title band is always given 1.
            text.replace(QLatin1String("[PAGE#]"), QString::number(pageNo));
            page.Boxes.push_back(Place(memo, band, y, text, std::nullopt));
        }
    }

    void Row(PreparedPage& page, const ReportBand& band, double y, const ReportRow& row,
             const CellHook& hook) const {
        for (const ReportMemo& memo : report.Memos) {
            if (memo.Band != band.Name || !memo.Visible)
                continue;
            ReportCell cell;
            // Memos without a field keep their fixed text, and the hook is called only for field
            // memos.
            cell.Text = memo.Field.isEmpty() ? memo.Text : FieldText(row, memo.Field);
            if (hook && !memo.Field.isEmpty())
                hook(row, memo.Field, cell);
            page.Boxes.push_back(Place(memo, band, y, cell.Text, cell.Fill));
        }
    }

    static QString FieldText(const ReportRow& row, const QString& field) {
        if (field == QLatin1String("No"))
            return row.No;
        if (field == QLatin1String("SilNo"))
            return row.SilNo;
        if (field.startsWith(QLatin1String("TD"))) {
            // "TD3" gives k = 2; a name such as "TDx" converts to 0, so k = -1 and the text stays
            // empty.
            const int k = field.mid(2).toInt() - 1;
            if (k >= 0 && k < kReportSensors && row.TD[k])
                return QString::number(*row.TD[k]);
        }
        return {};
    }
};

} // namespace

QFont ReportFont(const QString& family, double pointSize, bool bold) {
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    // Unhinted outlines keep glyph widths proportional to the point size, so lines wrapped at 96
    // DPI still fit at a printer's DPI.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

PreparedReport prepare(const ReportTemplate& report, const std::vector<ReportRow>& rows,
                       const CellHook& cellHook) {
    PreparedReport out;
    out.Title = report.Title;
    out.PageSize = report.Page.Size;
    const Placer placer{report, (report.Page.Size.width() - report.BandWidth) / 2};
    const ReportBand* title = report.Band(BandKind::ReportTitle);
    const ReportBand* header = report.Band(BandKind::PageHeader);
    const ReportBand* data = report.Band(BandKind::MasterData);
    const ReportBand* footer = report.Band(BandKind::PageFooter);
    const double top = report.Page.Margins.top();
    // The footer is pinned above the bottom margin, and rows may not extend past this line.
    const double footerTop =
        report.Page.Size.height() - report.Page.Margins.bottom() - (footer ? footer->Height : 0);

    double y = 0;
    int rowsOnPage = 0;
    auto startPage = [&] {
        out.Pages.emplace_back();
        y = top;
        rowsOnPage = 0;
        // The title band appears only on the first page, above that page's header.
        if (out.Pages.size() == 1 && title) {
            placer.Band(out.Pages.back(), *title, y, 1);
            y += title->Height;
        }
        if (header) {
            placer.Band(out.Pages.back(), *header, y, int(out.Pages.size()));
            y += header->Height;
        }
    };
    auto endPage = [&] {
        if (footer)
            placer.Band(out.Pages.back(), *footer, footerTop, int(out.Pages.size()));
    };

    startPage();
    if (data) {
        for (const ReportRow& row : rows) {
            // A page that cannot hold even one row still takes one, so the layout ends.
            if (y + data->Height > footerTop && rowsOnPage > 0) {
                // Example: top 40, header 30, row height 20, footerTop 100: the first row sits at
                // 70, and the second would end at 110 > 100, so it opens the next page.
                endPage();
                startPage();
            }
            placer.Row(out.Pages.back(), *data, y, row, cellHook);
            y += data->Height;
            ++rowsOnPage;
        }
    }
    // Called even with no rows or no data band, so an empty table still yields one page with
    // title, header and footer.
    endPage();
    return out;
}

void paint(QPainter& painter, const PreparedPage& page, int highlight) {
    // Without a device the painter is taken to be at 96 DPI, so the point size is not rescaled.
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    for (int i = 0; i < int(page.Boxes.size()); ++i) {
        const PreparedBox& box = page.Boxes[i];
        painter.save();
        // The find highlight replaces the box's own fill rather than being drawn over it.
        if (i == highlight)
            painter.fillRect(box.Rect, Qt::yellow);
        else if (box.Fill)
            painter.fillRect(box.Rect, *box.Fill);

        // Measured at 96 DPI, drawn on a device of its own DPI under a 96-DPI unit: the point
        // size is scaled back so the device's own point-to-pixel step does not count twice.
        const QFont measured = ReportFont(box.Family, box.PointSize, box.Bold);
        // The line height comes from the same 96-DPI metrics prepare wrapped with, so line
        // positions match the wrap.
        const double lineHeight = Metrics(measured).height();
        QFont drawn = measured;
        // Example: a 10 pt box on a 1200-DPI printer is drawn at 0.8 pt; the device turns that
        // into 13.3 units, and the painter's ×12.5 scale gives 166.7 device pixels, which is 10 pt
        // at 1200 DPI.
        drawn.setPointSizeF(box.PointSize * kUnitsPerInch / dpi);
        painter.setFont(drawn);
        painter.setPen(box.Color);
        // The clip rectangle bounds the text to the box; TextDontClip only stops drawText from
        // clipping each line to its own rectangle.
        painter.setClipRect(box.Rect);
        const int flags = (box.Centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop |
                          Qt::TextSingleLine | Qt::TextDontClip;
        // A line that does not fit whole below the first is left out, not cut in half.
        double y = box.Rect.top() + kPadY;
        for (const QString& line : box.Lines) {
            // The first line is always drawn, even in a box shorter than one line.
            if (y > box.Rect.top() + kPadY && y + lineHeight > box.Rect.bottom())
                break;
            painter.drawText(
                QRectF(box.Rect.left() + kPadX, y, box.Rect.width() - 2 * kPadX, lineHeight), flags,
                line);
            y += lineHeight;
        }
        // Clipping is turned off before the frames are drawn, so a frame lying on the box edge is
        // drawn whole.
        painter.setClipping(false);

        QPen pen(Qt::black);
        pen.setWidthF(1.0);
        painter.setPen(pen);
        const QRectF r = box.Rect;
        if (box.Frames & kFrameLeft)
            painter.drawLine(r.topLeft(), r.bottomLeft());
        if (box.Frames & kFrameTop)
            painter.drawLine(r.topLeft(), r.topRight());
        if (box.Frames & kFrameRight)
            painter.drawLine(r.topRight(), r.bottomRight());
        if (box.Frames & kFrameBottom)
            painter.drawLine(r.bottomLeft(), r.bottomRight());
        // save and restore around each box keep one box's font, pen and clip from carrying over to
        // the next.
        painter.restore();
    }
}

QPageLayout ReportPageLayout(QSizeF pageSize) {
    const bool landscape = pageSize.width() > pageSize.height();
    // The size goes to the page in portrait form, converted from units to points (× 72/96); A4
    // landscape of about 1122.5 × 793.7 units becomes about 595.3 × 841.9 points.
    const QSizeF points = (landscape ? pageSize.transposed() : pageSize) * 72.0 / kUnitsPerInch;
    // FuzzyMatch lets a size that is a fraction off a standard paper be taken as that paper.
    const QPageSize size(points, QPageSize::Point, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF());
}

void RenderReport(QPagedPaintDevice& device, const PreparedReport& report, int highlightPage,
                  int highlightBox) {
    device.setPageLayout(ReportPageLayout(report.PageSize));
    if (auto* printer = dynamic_cast<QPrinter*>(&device))
        printer->setFullPage(true);
    QPainter painter(&device);
    // One unit becomes logicalDpiX/96 device pixels, for example 12.5 on a 1200-DPI printer.
    const double scale = device.logicalDpiX() / kUnitsPerInch;
    for (int i = 0; i < int(report.Pages.size()); ++i) {
        // newPage is called only between pages, because the device already starts on the first
        // one.
        if (i > 0)
            device.newPage();
        painter.save();
        painter.scale(scale, scale);
        // The highlight reaches only the page that holds the hit.
        paint(painter, report.Pages[i], i == highlightPage ? highlightBox : -1);
        painter.restore();
    }
}
