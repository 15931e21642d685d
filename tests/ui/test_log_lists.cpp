// The log receiver and the two message lists: where a line goes, trimming, clearing, drawing and
// a "debug" log that cannot be written.
#include "PostedLines.h"
#include "UiFixture.h"

#include "model/base/Cp1251.h"
#include "model/base/DateTime.h"
#include "model/log/LogFile.h"
#include "ui/FMain.h"
#include "ui/grids/LogListDelegate.h"
#include "ui/models/LogListModel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QtTest>

namespace {

QString DebugLogPath() {
    // The debug log lives in the log folder under a fixed name; failedWrite turns that name into a
    // folder, which is why init removes both a folder and a file.
    return QDir(QString::fromStdString(LogFolder())).filePath(QStringLiteral("debug.log"));
}

QString DebugLogText() {
    QFile file(DebugLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The log is stored in CP1251, so it is converted before Cyrillic text is compared with UTF-8
    // literals; a log that cannot be opened reads as empty and fails any endsWith check.
    return QString::fromStdString(Cp1251ToUtf8(file.readAll().toStdString()));
}

std::unique_ptr<TfmMain> NewWindow(bool debug) {
    // The first argument takes the program's place; a "debug" argument makes the message list
    // lbMsg receive lines.
    QStringList arguments{QStringLiteral("kelvo")};
    if (debug)
        arguments << QStringLiteral("debug");
    return std::make_unique<ScriptedMain>(arguments);
}

} // namespace

class TestLogLists : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void routing_data();
    void routing();
    void trimming();
    void errorListKeepsEverything();
    void doubleClickEmptiesOneList();
    void doubleClickBelowTheLines_data();
    void doubleClickBelowTheLines();
    void longLineScrollsAtOnce();
    void lineHeights();
    void drawing_data();
    void drawing();
    void failedWrite();
};

void TestLogLists::initTestCase() {
    // A fixed clock makes every line's timestamp known in advance, with milliseconds padded to
    // three digits.
    SetClockForTesting([] { return EncodeDateTime(2026, 12, 13, 8, 5, 3, 7); });
}

void TestLogLists::cleanupTestCase() {
    SetClockForTesting({});
}

void TestLogLists::init() {
    QDir(DebugLogPath()).removeRecursively();
    QFile::remove(DebugLogPath());
}

void TestLogLists::routing_data() {
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("showErr");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("toMsg");
    QTest::addColumn<bool>("toErr");
    // Every line reaches the "debug" log; lbMsg only under "debug"; lbErr only errors while
    // acShowErr is checked.
    for (int kind = 1; kind <= 4; ++kind) {
        const QByteArray k = QByteArray::number(kind);
        QTest::newRow("plain, kind " + k) << false << false << kind << false << false;
        QTest::newRow("showErr, kind " + k) << false << true << kind << false << (kind == 4);
        QTest::newRow("debug, kind " + k) << true << false << kind << true << false;
        QTest::newRow("both, kind " + k) << true << true << kind << true << (kind == 4);
    }
}

void TestLogLists::routing() {
    QFETCH(bool, debug);
    QFETCH(bool, showErr);
    QFETCH(int, kind);
    QFETCH(bool, toMsg);
    QFETCH(bool, toErr);
    auto window = NewWindow(debug);
    window->acShowErr->setChecked(showErr);
    window->WMLogMessage("строка журнала", kind);

    // The log file gets each line whatever the flags, ending in CR LF, while the lists hold the
    // same timestamp and text without the line end.
    QVERIFY(DebugLogText().endsWith(QStringLiteral(" : строка журнала\r\n")));
    QCOMPARE(window->MsgModel().Count(), toMsg ? 1 : 0);
    QCOMPARE(window->ErrModel().Count(), toErr ? 1 : 0);
    const QString expected = QStringLiteral("13.12.2026 08:05:03.007 : строка журнала");
    if (toMsg) {
        QCOMPARE(window->MsgModel().TextAt(0), expected);
        QCOMPARE(window->MsgModel().KindAt(0), kind);
    }
    if (toErr)
        QCOMPARE(window->ErrModel().TextAt(0), expected);
}

void TestLogLists::trimming() {
    auto window = NewWindow(true);
    // An empty writer keeps the thousand lines off disk; only the lists are under test.
    window->SetDebugWriterForTesting([](const std::string&) {});
    LogListModel& model = window->MsgModel();
    // The tester watches every insert and removal the model signals while lines are prepended and
    // trimmed.
    QAbstractItemModelTester tester(&model);
    for (int i = 1; i <= 1000; ++i)
        window->WMLogMessage("line " + std::to_string(i), 1);
    QCOMPARE(model.Count(), 1000);
    QVERIFY(model.TextAt(0).endsWith(QStringLiteral("line 1000")));
    QVERIFY(model.TextAt(999).endsWith(QStringLiteral("line 1")));

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    window->WMLogMessage("line 1001", 1);
    QCOMPARE(model.Count(), 500);
    QCOMPARE(removed.count(), 1); // one change, not one per line
    QVERIFY(model.TextAt(0).endsWith(QStringLiteral("line 1001")));
    QVERIFY(model.TextAt(499).endsWith(QStringLiteral("line 502")));
}

void TestLogLists::errorListKeepsEverything() {
    auto window = NewWindow(false);
    window->SetDebugWriterForTesting([](const std::string&) {});
    window->acShowErr->setChecked(true);
    // Unlike lbMsg, the error list keeps all 1500 lines, newest first.
    for (int i = 1; i <= 1500; ++i)
        window->WMLogMessage("error " + std::to_string(i), 4);
    QCOMPARE(window->ErrModel().Count(), 1500);
    QVERIFY(window->ErrModel().TextAt(0).endsWith(QStringLiteral("error 1500")));
}

void TestLogLists::doubleClickEmptiesOneList() {
    auto window = NewWindow(true);
    window->SetDebugWriterForTesting([](const std::string&) {});
    window->acShowErr->setChecked(true);
    window->WMLogMessage("сбой", 4);
    // lbErr is shown only on an idle turn after its first line.
    fixture::RunIdle();
    QVERIFY(window->lbErr->isVisibleTo(window.get()));

    // Only the clicked list is emptied; the message list keeps its line.
    window->lbMsgDblClick(*window->lbErr);
    QCOMPARE(window->ErrModel().Count(), 0);
    QCOMPARE(window->MsgModel().Count(), 1);
    QVERIFY(window->lbErr->isVisibleTo(window.get())); // until the next idle turn
    fixture::RunIdle();
    QVERIFY(!window->lbErr->isVisibleTo(window.get()));

    window->lbMsgDblClick(*window->lbMsg);
    QCOMPARE(window->MsgModel().Count(), 0);
}

void TestLogLists::doubleClickBelowTheLines_data() {
    QTest::addColumn<bool>("errorList");
    QTest::newRow("lbErr") << true;
    QTest::newRow("lbMsg") << false;
}

// A double click anywhere in a list clears it: on a line or in the empty part below the last one.
void TestLogLists::doubleClickBelowTheLines() {
    QFETCH(bool, errorList);
    auto window = NewWindow(true);
    window->SetDebugWriterForTesting([](const std::string&) {});
    window->acShowErr->setChecked(true);
    window->resize(800, 600);
    window->show();
    // Only for the lbMsg case is acDebug triggered before the window is exposed; the test then
    // requires lbMsg to be visible.
    if (!errorList)
        window->acDebug->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->WMLogMessage("первая", 4);
    window->WMLogMessage("вторая", 4);
    fixture::RunIdle();
    QListView* list = errorList ? window->lbErr : window->lbMsg;
    LogListModel& model = errorList ? window->ErrModel() : window->MsgModel();
    QVERIFY(list->isVisible());
    const QRect last = list->visualRect(model.index(model.Count() - 1));
    // Four pixels above the viewport's bottom; the next two checks make sure the point lies below
    // the last line and hits no row, so the click lands in the empty area.
    const QPoint below(10, list->viewport()->height() - 4);
    QVERIFY(below.y() > last.bottom());
    QVERIFY(!list->indexAt(below).isValid());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(model.Count(), 0);

    // After a clear, a new line is clicked on directly, so clearing also works from a row.
    window->WMLogMessage("третья", 4);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(model.index(0)).center());
    QCOMPARE(model.Count(), 0);
}

// A single line wider than the list (a save error with a long path) can be scrolled into view
// as soon as it is drawn, without waiting for another line.
void TestLogLists::longLineScrollsAtOnce() {
    auto window = NewWindow(false);
    window->SetDebugWriterForTesting([](const std::string&) {});
    window->acShowErr->setChecked(true);
    window->resize(600, 400);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The 200 'x' characters make one line far wider than a 600-pixel window.
    window->WMLogMessage("Ошибка записи файла /var/lib/kelvo/" + std::string(200, 'x') + ".dat", 4);
    fixture::RunIdle();
    QVERIFY(window->lbErr->isVisible());
    // The scroll range follows the widest line the delegate has drawn, so the check waits until
    // the line has been painted.
    QTRY_VERIFY(window->lbErr->horizontalScrollBar()->maximum() > 0);
    QVERIFY(window->lbErr->horizontalScrollBar()->isVisible());
}

// Both lists draw lines 13 pixels high; the error list in Fixedsys of 11 pixels, the debug list
// of 13.
void TestLogLists::lineHeights() {
    auto window = NewWindow(true);
    window->SetDebugWriterForTesting([](const std::string&) {});
    window->acShowErr->setChecked(true);
    window->resize(800, 600);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (int i = 0; i < 3; ++i)
        window->WMLogMessage("строка " + std::to_string(i), 4);
    fixture::RunIdle();
    for (QListView* list : {window->lbErr, window->lbMsg}) {
        QCOMPARE(list->visualRect(list->model()->index(0, 0)).height(), 13);
        QCOMPARE(list->visualRect(list->model()->index(1, 0)).top(),
                 list->visualRect(list->model()->index(0, 0)).top() + 13);
    }
    QCOMPARE(window->lbErr->font().pixelSize(), 11);
    QCOMPARE(window->lbMsg->font().pixelSize(), 13);
}

void TestLogLists::drawing_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    // Distinct palette colours let each row tell which colour the delegate picked.
    const QColor base(Qt::white), highlight(0xFF, 0xFF, 0x00);
    const QColor normal(Qt::black), highlighted(0xFF, 0x00, 0xFF);
    // Kinds 2, 3 and 4 keep their own text colour even when selected; kind 1 and an unknown kind
    // use the palette's Text or HighlightedText, and a selected row is filled with Highlight.
    QTest::newRow("trace selected") << 2 << true << QColor(0x00, 0x00, 0xFF) << highlight;
    QTest::newRow("data selected") << 1 << true << highlighted << highlight;
    QTest::newRow("data") << 1 << false << normal << base;
    QTest::newRow("received") << 3 << false << QColor(0x00, 0x80, 0x00) << base;
    QTest::newRow("error selected") << 4 << true << QColor(0xFF, 0x00, 0x00) << highlight;
    QTest::newRow("unknown kind") << 9 << false << normal << base;
}

void TestLogLists::drawing() {
    QFETCH(int, kind);
    QFETCH(bool, selected);
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    LogListModel model;
    model.Prepend(QStringLiteral("ЖЖЖЖ 12:00 ####"), kind);
    int widest = 0;
    // The delegate is given the int and raises it to the width of the widest line it draws.
    LogListDelegate delegate(widest);

    QImage image(200, LogListDelegate::kLineHeight, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    if (selected)
        option.state |= QStyle::State_Selected;
    option.palette.setColor(QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Text, Qt::black);
    option.palette.setColor(QPalette::Highlight, QColor(0xFF, 0xFF, 0x00));
    option.palette.setColor(QPalette::HighlightedText, QColor(0xFF, 0x00, 0xFF));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(13);
    // Without antialiasing the glyph pixels take the text colour exactly, so they can be counted
    // by equality.
    font.setStyleStrategy(QFont::NoAntialias);
    option.font = font;
    option.fontMetrics = QFontMetrics(font);
    {
        // The painter ends with this block, so the image is complete before its pixels are read.
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0));
    }
    // Both a far corner and the first pixel carry the background, so the whole rectangle is filled
    // before the text.
    QCOMPARE(image.pixelColor(199, 6), background);
    QCOMPARE(image.pixelColor(0, 0), background);
    int textPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 2; ++x)
            QCOMPARE(image.pixelColor(x, y), background); // the text starts 2 pixels in
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            textPixels += image.pixelColor(x, y) == text;
    // More than 20 pixels of exactly the text colour show the line was drawn in that colour.
    QVERIFY2(textPixels > 20, qPrintable(QString::number(textPixels)));
    QVERIFY(widest > 2);
}

// Tests run as root, which ignores file modes: a folder named "debug.log" makes the write fail.
void TestLogLists::failedWrite() {
    // Captures lines posted while the test runs, so it can check that none was posted.
    PostedLines posted;
    auto window = NewWindow(true);
    window->acShowErr->setChecked(false);
    QVERIFY(QDir().mkpath(DebugLogPath()));

    // The first failed write still puts the line in lbMsg and adds one kind-4 error line to lbErr,
    // even though acShowErr is unchecked.
    window->WMLogMessage("первая", 1);
    QCOMPARE(window->MsgModel().Count(), 1);
    QCOMPARE(window->ErrModel().Count(), 1);
    QCOMPARE(window->ErrModel().KindAt(0), 4);
    QVERIFY(window->ErrModel().TextAt(0).startsWith(QStringLiteral("13.12.2026 08:05:03.007 : ")));
    // Further failures are not reported again: the error list stays at one line, and these kind-4
    // lines do not reach it because acShowErr is off.
    for (int i = 0; i < 50; ++i)
        window->WMLogMessage("ещё", 4);
    QCOMPARE(window->ErrModel().Count(), 1);
    QCOMPARE(window->MsgModel().Count(), 51);

    // Once the folder is gone the write succeeds and adds no error line.
    QVERIFY(QDir(DebugLogPath()).removeRecursively());
    window->WMLogMessage("удачная", 1);
    QCOMPARE(window->ErrModel().Count(), 1);
    QVERIFY(DebugLogText().endsWith(QStringLiteral(" : удачная\r\n")));
    QVERIFY(QFile::remove(DebugLogPath()));
    QVERIFY(QDir().mkpath(DebugLogPath()));
    // After a successful write, a new failure is reported again, bringing the error list to two
    // lines.
    window->WMLogMessage("снова сбой", 1);
    QCOMPARE(window->ErrModel().Count(), 2);
    QVERIFY(posted.Take().empty()); // a failure is never posted as a new line
}

QTEST_MAIN(TestLogLists)
#include "test_log_lists.moc"
