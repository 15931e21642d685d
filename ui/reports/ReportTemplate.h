#pragma once

#include <QColor>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

// A banded report template. Units are 1/96 inch throughout; a memo's rectangle is given as
// designed, in the coordinates its band's Top also uses, so only its position relative to the
// band matters on the page.
enum class BandKind { ReportTitle, PageHeader, MasterData, PageFooter };

struct ReportBand {
    QString Name;
    BandKind Kind = BandKind::MasterData;
    double Top = 0;
    double Height = 0;
};

enum ReportFrame : unsigned {
    kFrameLeft = 1,
    kFrameTop = 2,
    kFrameRight = 4,
    kFrameBottom = 8,
    kFrameAll = 15,
};

struct ReportMemo {
    QString Name;
    QString Band;
    QRectF Rect;
    QString Text;  // "[PAGE#]" stands for the page number
    QString Field; // on the data band: the row's field shown instead of Text
    QString Family = QStringLiteral("Arial"); // a Windows family, mapped by ui/Fonts.h
    double PointSize = 10;
    bool Bold = false;
    QColor Color = Qt::black;
    unsigned Frames = 0; // ReportFrame bits
    bool Centred = false;
    bool Widen = false; // grows to the right to fit its longest line; the others wrap and clip
    bool Visible = true;
};

// The page: its size and our margins (top and bottom are kept free; the bands are centred
// across the whole width).
struct ReportPage {
    QSizeF Size{793.7, 1122.5};      // A4 portrait, 210 × 297 mm
    QMarginsF Margins{0, 38, 0, 38}; // about 10 mm above and below
};

struct ReportTemplate {
    QString Title;
    double BandWidth = 0;
    ReportPage Page;
    std::vector<ReportBand> Bands;
    std::vector<ReportMemo> Memos;

    ReportMemo& Memo(const QString& name); // std::out_of_range for an unknown name
    const ReportBand* Band(BandKind kind) const;
};

// The temperature-state report ("Протокол температур"): the elevator's particulars in the title,
// the time, range and column captions in the page header, one row per cable, the page number in
// the footer.
ReportTemplate TemperatureReportTemplate();
