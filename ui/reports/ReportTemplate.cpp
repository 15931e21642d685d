/*
 * Builds the temperature report's template from fixed design coordinates and provides name and
 * kind lookups on any template. Two local helpers make memos: Memo sets the common text
 * properties, and Column adds the centred, framed style of table captions and cells. Memos refer
 * to their band by the band's name string, so a memo's Band must match a Name in Bands.
 */
#include "ui/reports/ReportTemplate.h"

#include <stdexcept>

namespace {

// Memo rectangles use these same coordinates, so a memo's offset from its band's Top places it;
// e.g. meTime at 206 sits 2 units below PageHeader at 204.
constexpr double kTitleTop = 64, kHeaderTop = 204, kDataTop = 295, kFooterTop = 392;
constexpr double kColumnTop = 255;
// Six temperature columns follow the "Силос" column, which spans 97 to 186, where the first one
// starts.
constexpr double kTdLefts[] = {186, 274, 361, 447, 533, 619};
constexpr double kTdWidth = 88, kRowHeight = 20;

// The name and band arguments are ASCII literals, so they are read as Latin-1.
ReportMemo Memo(const char* name, const char* band, QRectF rect, QString text, double size = 10,
                bool bold = false) {
    ReportMemo memo;
    memo.Name = QString::fromLatin1(name);
    memo.Band = QString::fromLatin1(band);
    memo.Rect = rect;
    memo.Text = std::move(text);
    memo.PointSize = size;
    memo.Bold = bold;
    return memo;
}

// A column caption or cell: centred, framed left, top and bottom (the last column all round).
ReportMemo Column(QString name, const char* band, QRectF rect, bool last, bool bold) {
    // The name is taken as a QString because callers build numbered names with arg().
    ReportMemo memo = Memo("", band, rect, {}, 10, bold);
    memo.Name = std::move(name);
    memo.Frames = last ? kFrameAll : (kFrameLeft | kFrameTop | kFrameBottom);
    memo.Centred = true;
    return memo;
}

} // namespace

// Returns the first memo with that name. The reference stays valid only while Memos is not
// resized.
ReportMemo& ReportTemplate::Memo(const QString& name) {
    for (ReportMemo& memo : Memos) {
        if (memo.Name == name)
            return memo;
    }
    throw std::out_of_range("no memo " + name.toStdString());
}

// Returns the first band of that kind, or null when the template has none.
const ReportBand* ReportTemplate::Band(BandKind kind) const {
    for (const ReportBand& band : Bands) {
        if (band.Kind == kind)
            return &band;
    }
    return nullptr;
}

ReportTemplate TemperatureReportTemplate() {
    ReportTemplate t;
    t.Title = QStringLiteral("Протокол температур");
    t.BandWidth = 758;
    // The data band's height equals kRowHeight, so each row's cells exactly fill one band.
    t.Bands = {{QStringLiteral("Band1"), BandKind::ReportTitle, kTitleTop, 92},
               {QStringLiteral("PageHeader"), BandKind::PageHeader, kHeaderTop, 72},
               {QStringLiteral("MasterData"), BandKind::MasterData, kDataTop, kRowHeight},
               {QStringLiteral("PageFooter1"), BandKind::PageFooter, kFooterTop, 20}};

    auto& m = t.Memos;
    m.push_back(Memo("meRegion", "Band1", {20, 72, 340, 20}, QStringLiteral("Район: ")));
    m.push_back(Memo("meArea", "Band1", {368, 72, 340, 20}, QStringLiteral("Область: ")));
    m.push_back(Memo("meCity", "Band1", {20, 104, 340, 20}, QStringLiteral("Город: ")));
    m.push_back(Memo("meElevator", "Band1", {368, 104, 340, 20}, QStringLiteral("Элеватор: ")));
    // The error notice starts hidden and is drawn red and bold.
    ReportMemo error = Memo("meError", "Band1", {247, 128, 264, 20},
                            QStringLiteral("Аварийные измерения"), 10, true);
    error.Color = Qt::red;
    error.Visible = false;
    m.push_back(error);

    ReportMemo time = Memo("meTime", "PageHeader", {16, 206, 260, 24},
                           QStringLiteral("Протокол температур на"), 16, true);
    time.Widen = true;
    m.push_back(time);
    ReportMemo temp = Memo("meTemp", "PageHeader", {297, 232, 164, 20},
                           QStringLiteral("Диапазон температур"), 12);
    temp.Widen = true;
    temp.Visible = false;
    m.push_back(temp);

    m.push_back(Column(QStringLiteral("lNo"), "PageHeader", {17, kColumnTop, 80, 20}, false, true));
    m.back().Text = QStringLiteral("Номер");
    m.push_back(
        Column(QStringLiteral("lSilNo"), "PageHeader", {97, kColumnTop, 89, 20}, false, true));
    m.back().Text = QStringLiteral("Силос");
    // Only the sixth column (i == 5) gets a right edge, which closes the table on that side.
    for (int i = 0; i < 6; ++i) {
        m.push_back(Column(QStringLiteral("lTD%1").arg(i + 1), "PageHeader",
                           {kTdLefts[i], kColumnTop, kTdWidth, 20}, i == 5, true));
        m.back().Text = QStringLiteral("ТД №%1").arg(i + 1);
    }
    m.push_back(
        Column(QStringLiteral("fNo"), "MasterData", {17, kDataTop, 80, kRowHeight}, false, false));
    // Data cells show the row's field named here instead of Text.
    m.back().Field = QStringLiteral("No");
    m.push_back(Column(QStringLiteral("fSilNo"), "MasterData", {97, kDataTop, 89, kRowHeight},
                       false, false));
    m.back().Field = QStringLiteral("SilNo");
    for (int i = 0; i < 6; ++i) {
        m.push_back(Column(QStringLiteral("fTD%1").arg(i + 1), "MasterData",
                           {kTdLefts[i], kDataTop, kTdWidth, kRowHeight}, i == 5, false));
        m.back().Field = QStringLiteral("TD%1").arg(i + 1);
    }

    // "[PAGE#]" becomes the page number, and Widen lets the memo grow right to fit it.
    ReportMemo page = Memo("Memo6", "PageFooter1", {311, kFooterTop, 136, 20},
                           QStringLiteral("Страница № [PAGE#]"));
    page.Widen = true;
    m.push_back(page);
    return t;
}
