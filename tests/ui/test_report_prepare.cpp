// Laying the report out on pages, breaking and widening texts, painting to images and a PDF.
#include "ui/Fonts.h"
#include "ui/reports/ReportPages.h"
#include "ui/reports/ReportTemplate.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// Row numbers are "01" plus the 1-based index padded to four digits: row 0 gives "010001", six
// characters, which is what RowsOn counts.
std::vector<ReportRow> Rows(int count) {
    std::vector<ReportRow> rows(count);
    for (int i = 0; i < count; ++i) {
        rows[i].No = QStringLiteral("01%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        rows[i].SilNo = QString::number(i + 1);
        rows[i].TD[0] = 10 + i;
    }
    return rows;
}

// Matches the whole text with lines joined by newlines, so a wrapped text must be given with its
// line breaks. Returns nullptr when absent, which the callers' QVERIFY turns into a failure.
const PreparedBox* Find(const PreparedPage& page, const QString& text) {
    for (const PreparedBox& box : page.Boxes) {
        if (box.Lines.join(QLatin1Char('\n')) == text)
            return &box;
    }
    return nullptr;
}

// Only the first line is tested, so a wrapped memo counts once.
int Count(const PreparedPage& page, const QString& prefix) {
    return int(std::count_if(page.Boxes.begin(), page.Boxes.end(), [&](const PreparedBox& b) {
        return b.Lines.value(0).startsWith(prefix);
    }));
}

// Rows of the data band on a page: the boxes of the first column.
int RowsOn(const PreparedPage& page) {
    return int(std::count_if(page.Boxes.begin(), page.Boxes.end(), [](const PreparedBox& b) {
        // The length check leaves out other boxes whose text merely starts with "01".
        return b.Lines.value(0).startsWith(QLatin1String("01")) && b.Lines.value(0).size() == 6;
    }));
}

// How many rows fit a page of the template: from below the title (page 1 only) and the page
// header to the footer.
int RowsPerPage(const ReportTemplate& t, bool first) {
    // Bands 0 to 3 are taken as title, page header, data row and footer. The free height is
    // floored to whole rows, so a row that only partly fits moves to the next page.
    const double free = t.Page.Size.height() - t.Page.Margins.top() - t.Page.Margins.bottom() -
                        (first ? t.Bands[0].Height : 0) - t.Bands[1].Height - t.Bands[3].Height;
    return int(std::floor(free / t.Bands[2].Height));
}

QImage Render(const PreparedPage& page, QSizeF size, double dpi) {
    // Page coordinates are at 96 per inch, so 300 DPI scales them by 3.125.
    const double scale = dpi / 96.0;
    QImage image((size * scale).toSize(), QImage::Format_RGB32);
    // Dividing by 0.0254 turns dots per inch into dots per metre: 96 DPI gives 3780 and 300 DPI
    // gives 11811. Fonts sized in points then draw in proportion to the page.
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    paint(painter, page);
    return image;
}

} // namespace

class TestReportPrepare : public QObject {
    Q_OBJECT
private slots:
    void fontResolves();
    void pagination_data();
    void pagination();
    void titleAndFooter();
    void widenAndWrap();
    void cellHook();
    void paintsFillsAndText();
    void pdf();
};

// The report's Arial is our metric-compatible face, and the system really has it.
void TestReportPrepare::fontResolves() {
    ReportTemplate t = TemperatureReportTemplate();
    // Even with no rows, prepare yields a first page whose first box carries the report's font.
    const PreparedReport report = prepare(t, {});
    const PreparedBox& box = report.Pages[0].Boxes[0];
    QCOMPARE(box.Family, QStringLiteral("Liberation Sans"));
    // QFontInfo reports the face actually matched, so this fails if the system substitutes
    // another.
    const QFontInfo info(ReportFont(box.Family, box.PointSize, true));
    QCOMPARE(info.family(), QStringLiteral("Liberation Sans"));
}

void TestReportPrepare::pagination_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("onLast");
    // The expected counts come from the template's own band heights, so the cases follow any
    // change to the layout.
    const int first = RowsPerPage(TemperatureReportTemplate(), true);
    const int later = RowsPerPage(TemperatureReportTemplate(), false);
    QTest::newRow("empty table") << 0 << 1 << 0;
    QTest::newRow("one row") << 1 << 1 << 1;
    QTest::newRow("page 1 exactly full") << first << 1 << first;
    QTest::newRow("one more") << first + 1 << 2 << 1;
    QTest::newRow("two pages exactly full") << first + later << 2 << later;
    QTest::newRow("third page") << first + later + 1 << 3 << 1;
}

void TestReportPrepare::pagination() {
    QFETCH(int, rows);
    QFETCH(int, pages);
    QFETCH(int, onLast);
    const PreparedReport report = prepare(TemperatureReportTemplate(), Rows(rows));
    QCOMPARE(int(report.Pages.size()), pages);
    QCOMPARE(RowsOn(report.Pages.back()), onLast);
    int total = 0;
    for (const PreparedPage& page : report.Pages) {
        total += RowsOn(page);
        // Every row lies between the page header and the footer.
        const PreparedBox* footer =
            Find(page, QStringLiteral("Страница № %1").arg(&page - &report.Pages[0] + 1));
        QVERIFY(footer);
        for (const PreparedBox& box : page.Boxes)
            QVERIFY(box == *footer || box.Rect.bottom() <= footer->Rect.top() + 1e-9);
    }
    QCOMPARE(total, rows);
}

void TestReportPrepare::titleAndFooter() {
    ReportTemplate t = TemperatureReportTemplate();
    t.Memo("meRegion").Text = QStringLiteral("Район: Северный");
    t.Memo("meError").Visible = true;
    // One row more than page 1 holds forces a second page.
    const PreparedReport report = prepare(t, Rows(RowsPerPage(t, true) + 1));
    QCOMPARE(report.Title, QStringLiteral("Протокол температур"));
    QCOMPARE(report.Pages.size(), size_t(2));
    const PreparedPage& p1 = report.Pages[0];
    const PreparedPage& p2 = report.Pages[1];
    QCOMPARE(Count(p1, "Район: "), 1);
    // Title memos appear on page 1 only, while the page header's column titles repeat on each
    // page.
    QCOMPARE(Count(p2, "Район: "), 0);
    QCOMPARE(Count(p1, "Аварийные измерения"), 1);
    QCOMPARE(Count(p2, "Аварийные измерения"), 0);
    for (const PreparedPage* page : {&p1, &p2}) {
        for (int i = 1; i <= 6; ++i)
            QCOMPARE(Count(*page, QStringLiteral("ТД №%1").arg(i)), 1);
    }
    QVERIFY(Find(p1, "Страница № 1"));
    QVERIFY(Find(p2, "Страница № 2"));
    // The title comes first, the page header below it; page 2 starts with the header.
    const double regionY = Find(p1, "Район: Северный")->Rect.top();
    QVERIFY(regionY < Find(p1, "Номер")->Rect.top());
    // Page 2 has no title above its header, so the header sits higher.
    QVERIFY(Find(p2, "Номер")->Rect.top() < Find(p1, "Номер")->Rect.top());
    // The invisible range line is not laid out; the bands are centred across the page.
    QCOMPARE(Count(p1, "Диапазон"), 0);
    const double left = Find(p1, "Номер")->Rect.left();
    // The band is centred: the page width minus 758, halved, plus this box's 17 inside the band.
    QCOMPARE(left, (t.Page.Size.width() - 758) / 2 + 17);
}

void TestReportPrepare::widenAndWrap() {
    ReportTemplate t = TemperatureReportTemplate();
    const QString time = QStringLiteral("Протокол температур на 01.02.24 08:30:00");
    t.Memo("meTime").Text = time;
    // Sixty w's with no space cannot be broken between words, so the region memo must break inside
    // the word.
    t.Memo("meRegion").Text = QStringLiteral("Район: ") + QString(60, QLatin1Char('w'));
    t.Memo("meCity").Text = QStringLiteral("Город: Большое Малое Среднее Дальнее Ближнее Верхнее "
                                           "Нижнее Правое Левое");
    const PreparedReport report = prepare(t, {});
    const PreparedPage& page = report.Pages[0];
    const PreparedBox* timeBox = Find(page, time);
    QVERIFY(timeBox);
    QVERIFY(timeBox->Rect.width() > 260); // widened, one line, left edge kept
    // The template's left edge is kept, so widening grows only to the right.
    QCOMPARE(timeBox->Rect.left(), (t.Page.Size.width() - 758) / 2 + 16);
    bool region = false, city = false;
    for (const PreparedBox& box : page.Boxes) {
        if (box.Lines.value(0).startsWith("Район")) {
            region = true;
            QCOMPARE(box.Rect.width(), 340.0); // wraps, never widens
            QVERIFY(box.Lines.size() >= 2);
            // Joining the lines with no separator equals the text without its single space, so the
            // space after the colon is kept on no line.
            QCOMPARE(box.Lines.join(""), t.Memo("meRegion").Text.remove(' '));
        }
        if (box.Lines.value(0).startsWith("Город")) {
            city = true;
            QVERIFY(box.Lines.size() >= 2);
            QCOMPARE(box.Lines.join(' '), t.Memo("meCity").Text); // broken between words
        }
    }
    QVERIFY(region && city);
}

void TestReportPrepare::cellHook() {
    std::vector<ReportRow> rows = Rows(2);
    // Only row 1 has a non-zero sixth TD, so only its TD6 cell becomes "x".
    rows[1].TD[5] = -999;
    QStringList seen;
    const PreparedReport report =
        prepare(TemperatureReportTemplate(), rows,
                [&](const ReportRow& row, const QString& field, ReportCell& cell) {
                    seen << row.No + ":" + field;
                    if (field == "TD6" && row.TD[5]) {
                        cell.Text = "x";
                        cell.Fill = Qt::green;
                    }
                });
    // The hook runs once per field per row: 8 fields times 2 rows.
    QCOMPARE(seen.size(), 2 * 8);
    QVERIFY(seen.contains("010002:TD6"));
    const PreparedBox* x = Find(report.Pages[0], "x");
    QVERIFY(x && x->Fill == QColor(Qt::green));
    // A cell changed by the hook keeps all its frame lines.
    QCOMPARE(x->Frames, unsigned(kFrameAll));
}

// A filled cell, a frame line and dark text pixels at 96 and at 300 DPI land where the box is.
void TestReportPrepare::paintsFillsAndText() {
    std::vector<ReportRow> rows = Rows(1);
    const PreparedReport report =
        prepare(TemperatureReportTemplate(), rows,
                [](const ReportRow&, const QString& field, ReportCell& cell) {
                    if (field == "TD1")
                        cell.Fill = QColor(255, 0, 0);
                });
    const PreparedPage& page = report.Pages[0];
    const PreparedBox* no = Find(page, "010001");
    QVERIFY(no);
    for (double dpi : {96.0, 300.0}) {
        const QImage image = Render(page, report.PageSize, dpi);
        const double s = dpi / 96.0;
        const QRectF cell = no->Rect;
        const QRectF td1 = cell.translated(cell.width() + 89, 0); // fSilNo is 89 wide
        // Sampling 30 units right of the centre hits the fill away from the cell's text; the point
        // is then scaled to pixels.
        QCOMPARE(image.pixelColor((td1.center() + QPointF(30, 0)).toPoint() * s),
                 QColor(255, 0, 0));
        int dark = 0;
        // The cell is scaled to pixels and shrunk by 3 units per side at the current scale. This
        // keeps its frame lines out, so only text can be dark inside.
        const QRect inside = QRectF(cell.topLeft() * s, cell.size() * s)
                                 .toRect()
                                 .adjusted(int(3 * s), int(3 * s), -int(3 * s), -int(3 * s));
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        // More than 10 dark pixels means text was drawn; the DPI is given as the failure message.
        QVERIFY2(dark > 10, qPrintable(QString::number(dpi)));
        QVERIFY(
            qGray(image.pixel((cell.topLeft() * s + QPointF(cell.width() * s / 2, 0)).toPoint())) <
            128); // the top frame
    }
}

// Through QPdfWriter: A4 pages, one per prepared page.
void TestReportPrepare::pdf() {
    // 70 rows take two pages of this template.
    const PreparedReport report = prepare(TemperatureReportTemplate(), Rows(70));
    QCOMPARE(report.Pages.size(), size_t(2));
    QTemporaryDir folder;
    const QString name = folder.filePath("report.pdf");
    {
        // The writer is destroyed at the end of this block, before the file is read, so all its
        // output is on disk.
        QPdfWriter writer(name);
        writer.setTitle(report.Title);
        RenderReport(writer, report);
    }
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    QVERIFY(pdf.startsWith("%PDF"));
    // The three endings tell each page object from the "/Type /Pages" node, whose name shares the
    // prefix.
    QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "),
             2);
    // A4 is 595 by about 841.89 points, so the height may be written as 841 or 842.
    QVERIFY(pdf.contains("/MediaBox [0 0 595"));
    QVERIFY(pdf.contains(" 841") || pdf.contains(" 842"));
}

QTEST_MAIN(TestReportPrepare)
#include "test_report_prepare.moc"
