// The cable grid: its layout rules, slider tick labels and band colours as tables; the marks, the
// key filter and silo-number editing on a real view; the cell's pixels painted into an image.
#include "fakes/TreeFixture.h"
#include "model/tree/SiloBinTree.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"
#include "ui/grids/CableGridDelegate.h"
#include "ui/grids/CableGridRules.h"
#include "ui/grids/CableGridView.h"
#include "ui/grids/SiloBinSlider.h"
#include "ui/models/CableGridModel.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <memory>

namespace {

// Each band gets its own colour constant, so every bandColour row's expected value shows which
// rule chose it. The "short" row expects kKz, "break" expects kX, "Tmax over set point" expects
// kMaxT, and the rate-alarm rows expect kSpeed.
constexpr TColor kKz = 0x000080;
constexpr TColor kX = 0x808080;
constexpr TColor kT1 = 0x00FFFF;
constexpr TColor kT2 = 0x0080FF;
constexpr TColor kT3 = 0x0000C0;
constexpr TColor kMaxT = 0x0000FF;
constexpr TColor kSpeed = 0xFF00FF;

// Builds the band settings from the four thresholds under test and fills in the fixed colours
// above. The bandColour rows vary only tmax and the three set points.
BandColours Colours(int tmax, int t1, int t2, int t3) {
    BandColours c;
    c.Tmax = tmax;
    c.CheckT1 = t1;
    c.CheckT2 = t2;
    c.CheckT3 = t3;
    c.ColorKz = kKz;
    c.ColorX = kX;
    c.ColorCheckT1 = kT1;
    c.ColorCheckT2 = kT2;
    c.ColorCheckT3 = kT3;
    c.ColorMaxT = kMaxT;
    c.ColorSpeed = kSpeed;
    return c;
}

// Turns a TColor into a QRgb through its channel accessors, so pixels read from a QImage can be
// compared with the TColor constants.
QRgb Rgb(TColor c) {
    return qRgb(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

// A shown grid over a tree of `blocks` blocks (one silo body) with 3 cables of 6 sensors.
struct GridFixture {
    // Settings come before the model gets its silo bin, and ResizeGrid runs before show. The
    // constructor then waits until the window is exposed, so visualRect, clicks and keys reach
    // laid-out cells. The sensor count of 6 matches the tree's 6 sensors a cable.
    explicit GridFixture(BlockInSiloBin blocks = {0, 1}) : tree(TreeShape({blocks}, 3, 6)) {
        view.resize(300, 300);
        view.SetSensorsPerCable(6);
        view.SetDrawingEnabled(true);
        // The blocks become the model's rows, and 3 is the cable count, which gives the columns.
        view.Cables().SetSiloBin(&tree.GetSiloBin(0),
                                 std::vector<int>(blocks.begin(), blocks.end()), 3);
        view.SetBeep([this] { ++beeps; });
        QObject::connect(&view, &CableGridView::CellSelected, [this](int c, int r) {
            // The signal's column and row are 1-based, while the model's are 0-based. For example,
            // CellSelected(2, 1) reads DevAt(0, 1). Tests clear devName and then check whether a
            // later action wrote it again.
            devName = QString::fromStdString(DevNameText(view.Cables().DevAt(r - 1, c - 1)));
        });
        view.ResizeGrid();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    // Same 1-based (column, row) order as CellSelected, so Dev(2, 1) is model row 0, column 1.
    TDev& Dev(int c, int r) { return *view.Cables().DevAt(r - 1, c - 1); }
    QPoint CellCentre(int c, int r) {
        return view.visualRect(view.Cables().index(r - 1, c - 1)).center();
    }
    // Binds a checked edit command: silo numbers can be edited.
    void TurnEditingOn() {
        // The action must be checkable and checked when it is bound. editingFollowsTheCommand
        // shows that an unchecked bound action leaves EditAllowed false.
        acEdit.setCheckable(true);
        acEdit.setChecked(true);
        view.BindEditAction(acEdit);
    }

    // Declared before view, so the tree is built first and destroyed last, outliving the view and
    // model that point into it.
    SiloBinTree tree;
    CableGridView view;
    QAction acEdit;
    // Counts calls to the beep callback, so a rejected key can be counted.
    int beeps = 0;
    QString devName;
};

} // namespace

class TestCableGrid : public QObject {
    Q_OBJECT
private slots:
    void geometry_data();
    void geometry();
    void tickLabels_data();
    void tickLabels();
    void bandColour_data();
    void bandColour();
    void keyFilter_data();
    void keyFilter();

    void modelContract();
    void cellsWithoutCable();
    void siloBodyWithoutBlocks();
    void marksByRightClick();
    void rightClickNeitherSelectsNorEdits();

    void editStoresEveryKeystroke();
    void droppedKeyBeeps();
    void editingFollowsTheCommand();

    void bandsPixels();
    void markStripAndSelection();
    void smallFaceFromFiveCharacters();
    void sliderTicks();
};

// Rows give the window size, cable and block counts, and the expected header and cell sizes. In
// "narrow", the header is 24 + 160 % 12 = 28. In "many blocks", every row is at the 40-pixel
// minimum and the header is 24 + 260 % 40 = 44. In "no cables, no blocks", the single column and
// row are 95 each.
void TestCableGrid::geometry_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("cables");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("headerWidth");
    QTest::addColumn<int>("columnWidth");
    QTest::addColumn<int>("headerHeight");
    QTest::addColumn<int>("rowHeight");
    // t = 8 (height of "W" at 6 points), 6 sensors: the minimum row is 8 + 2 + 30 = 40.
    QTest::newRow("300 wide, 12 cables") << 300 << 629 << 12 << 12 << 32 << 21 << 25 << 49;
    QTest::newRow("narrow: 20 wide, scrolls")
        << 200 << 629 << 12 << 12 << 24 + 160 % 12 << 20 << 25 << 49;
    QTest::newRow("one block in 700") << 300 << 700 << 12 << 1 << 32 << 21 << 24 << 660;
    QTest::newRow("many blocks: minimum band")
        << 300 << 300 << 12 << 40 << 32 << 21 << 24 + 260 % 40 << 40;
    QTest::newRow("just above the minimum")
        << 300 << 35 + 5 + 44 * 2 << 12 << 2 << 32 << 21 << 24 << 44;
    QTest::newRow("no cables, no blocks") << 100 << 100 << 0 << 0 << 24 << 95 << 24 << 95;
}

void TestCableGrid::geometry() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, cables);
    QFETCH(int, blocks);
    // The text height 8 and the 6 sensors are passed directly, matching the row comment above, so
    // the result depends on no font.
    const CableGridGeometry g = ComputeCableGridGeometry(width, height, cables, blocks, 8, 6);
    QTEST(g.HeaderWidth, "headerWidth");
    QTEST(g.ColumnWidth, "columnWidth");
    QTEST(g.HeaderHeight, "headerHeight");
    QTEST(g.RowHeight, "rowHeight");
}

// With a maximum of 24, only even values are labelled. With a maximum of 20, every value from 1 to
// 20 is labelled.
void TestCableGrid::tickLabels_data() {
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QList<int>>("labelled");
    QTest::newRow("24: even only") << 24 << QList<int>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24};
    QList<int> all;
    for (int v = 1; v <= 20; ++v)
        all << v;
    QTest::newRow("20: every tick") << 20 << all;
}

void TestCableGrid::tickLabels() {
    QFETCH(int, maximum);
    QList<int> labelled;
    // Collects each value from 1 to the maximum that TickHasLabel accepts, so the whole labelled
    // set is compared at once.
    for (int v = 1; v <= maximum; ++v)
        if (TickHasLabel(v, maximum))
            labelled << v;
    QTEST(labelled, "labelled");
}

// Rows sit on the edges of the rules. -36 is still normal but -36.5 is a short. A reading equal to
// set point 1 or to Tmax stays normal. A set point of 0 is ignored. The rate alarm outranks Tmax.
// In "70 is no break", tmax is 80 so the Tmax rule cannot colour the 70 instead.
void TestCableGrid::bandColour_data() {
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("speed");
    QTest::addColumn<int>("tmax");
    QTest::addColumn<int>("t1");
    QTest::addColumn<int>("t2");
    QTest::addColumn<int>("t3");
    QTest::addColumn<uint>("colour");
    QTest::newRow("never polled") << true << -999.0 << false << 30 << 0 << 0 << 0 << 0x008000u;
    QTest::newRow("failed at 20") << false << 20.0 << false << 30 << 0 << 0 << 0 << 0x000000u;
    QTest::newRow("normal") << true << 20.0 << false << 30 << 0 << 0 << 0 << 0x00FF00u;
    QTest::newRow("-36 is no short") << true << -36.0 << false << 30 << 0 << 0 << 0 << 0x00FF00u;
    QTest::newRow("short") << true << -36.5 << false << 30 << 0 << 0 << 0 << uint(kKz);
    QTest::newRow("70 is no break") << true << 70.0 << false << 80 << 0 << 0 << 0 << 0x00FF00u;
    QTest::newRow("break") << true << 80.0 << false << 30 << 0 << 0 << 0 << uint(kX);
    QTest::newRow("Tmax over set point")
        << true << 35.0 << false << 30 << 25 << 0 << 0 << uint(kMaxT);
    QTest::newRow("set point 2 outranks 1")
        << true << 26.0 << false << 30 << 25 << 20 << 0 << uint(kT2);
    QTest::newRow("set point 3 outranks 2")
        << true << 26.0 << false << 30 << 0 << 20 << 10 << uint(kT3);
    QTest::newRow("exactly set point 1")
        << true << 25.0 << false << 30 << 25 << 0 << 0 << 0x00FF00u;
    QTest::newRow("exactly Tmax") << true << 30.0 << false << 30 << 0 << 0 << 0 << 0x00FF00u;
    QTest::newRow("rate alarm at 10") << true << 10.0 << true << 30 << 0 << 0 << 0 << uint(kSpeed);
    QTest::newRow("rate alarm outranks Tmax")
        << true << 40.0 << true << 30 << 0 << 0 << 0 << uint(kSpeed);
    QTest::newRow("set point 0 is unused")
        << true << 5.0 << false << 30 << 0 << 0 << 0 << 0x00FF00u;
}

void TestCableGrid::bandColour() {
    QFETCH(bool, valid);
    QFETCH(double, value);
    QFETCH(bool, speed);
    QFETCH(int, tmax);
    QFETCH(int, t1);
    QFETCH(int, t2);
    QFETCH(int, t3);
    QFETCH(uint, colour);
    // The colour is compared as a uint, the same type the rows store.
    QCOMPARE(SensorBandColour(Colours(tmax, t1, t2, t3), valid, value, speed), colour);
}

// Only digits, "*", "-", "_", backspace and Enter pass. Letters, including a Cyrillic one, and
// "+", ".", space and "/" are refused.
void TestCableGrid::keyFilter_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("pass");
    QTest::newRow("digits") << "0123456789" << true;
    QTest::newRow("signs") << "*-_" << true;
    QTest::newRow("backspace, Enter") << "\b\r" << true;
    QTest::newRow("letters") << "aZж" << false;
    QTest::newRow("others") << "+. /" << false;
}

void TestCableGrid::keyFilter() {
    QFETCH(QString, keys);
    QFETCH(bool, pass);
    // toUcs4 yields one code point a character, so the Cyrillic letter is tested as a single key.
    for (char32_t key : keys.toUcs4())
        QCOMPARE(SiloNoKeyPasses(key), pass);
}

void TestCableGrid::modelContract() {
    SiloBinTree tree(TreeShape({{0, 4}, {2}}, 3, 6));
    CableGridModel model;
    // The tester is attached before SetSiloBin, so the model's signals during the change are
    // checked as well.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetSiloBin(&tree.GetSiloBin(0), {0, 4}, 3);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.DevAt(1, 2), &tree.GetSiloBin(0).GetDevAt(1, 2));
    // Vertical header row 1 shows 5, one more than its block number 4. Horizontal header column 2
    // shows 3.
    QCOMPARE(model.headerData(1, Qt::Vertical, Qt::DisplayRole).toInt(), 5);
    QCOMPARE(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toInt(), 3);
    QVERIFY(model.setData(model.index(0, 0), "12-3", Qt::EditRole));
    QCOMPARE(model.index(0, 0).data().toString(), "12-3");
    // An empty edit is accepted and reads back as "0". editStoresEveryKeystroke relies on the same
    // rule after three backspaces.
    QVERIFY(model.setData(model.index(0, 0), "", Qt::EditRole));
    QCOMPARE(model.index(0, 0).data().toString(), "0");
    // ClearCables keeps the two rows but leaves no cable behind them, so DevAt gives nullptr.
    model.ClearCables();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.DevAt(0, 0), nullptr);
}

void TestCableGrid::cellsWithoutCable() {
    // Start-up stopped before the silo bodies were built: a shape without cables.
    CableGridModel model;
    // A null silo bin with two blocks and 3 cables still gives a shape, but no cell has a cable.
    // ToggleMark is refused both inside that shape and past its edges.
    model.SetSiloBin(nullptr, {0, 1}, 3);
    for (const auto& [c, r] : {std::pair{1, 1}, {0, 0}, {0, 2}, {3, 0}})
        QVERIFY2(!model.ToggleMark(c, r), qPrintable(QStringLiteral("%1,%2").arg(c).arg(r)));
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, 0), "5", Qt::EditRole));
    QVERIFY(!model.index(0, 0).data().isValid());
    QCOMPARE(QString::fromStdString(DevNameText(model.DevAt(0, 0))), "СИЛОС: ");

    // Drawn empty: a white cell and nothing else.
    CableGridDelegate delegate;
    delegate.SetDrawingEnabled(true);
    QImage image(30, 50, QImage::Format_RGB32);
    // The red fill shows any pixel the delegate fails to paint, because every pixel must end up
    // white.
    image.fill(Qt::red);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));
}

void TestCableGrid::siloBodyWithoutBlocks() {
    // A silo body with no blocks gives zero rows. Selecting (1, 1) still reports a name with no
    // number after the prefix, and leaves no current index.
    GridFixture f(BlockInSiloBin{});
    QCOMPARE(f.view.Cables().rowCount(), 0);
    QVERIFY(!f.view.Cables().ToggleMark(0, 0));
    QVERIFY(!f.view.Cables().ToggleMark(2, 0));
    f.view.SelectCell(1, 1);
    QCOMPARE(f.devName, "СИЛОС: ");
    QVERIFY(!f.view.currentIndex().isValid());
}

void TestCableGrid::marksByRightClick() {
    GridFixture f;
    CableGridView& v = f.view;
    // A cable cell turns its own mark over.
    QTest::mouseClick(v.viewport(), Qt::RightButton, {}, f.CellCentre(2, 1));
    QVERIFY(f.Dev(2, 1).Selected());
    QVERIFY(!f.Dev(1, 1).Selected());

    // Row header of row 2, whose first cable is unmarked: the whole row becomes marked.
    QHeaderView* rows = v.verticalHeader();
    // Clicks 3 pixels into the second row section. The first cable of the row decides whether the
    // whole row gets marked or unmarked.
    QTest::mouseClick(rows->viewport(), Qt::RightButton, {},
                      QPoint(rows->width() / 2, rows->sectionViewportPosition(1) + 3));
    for (int c = 1; c <= 3; ++c)
        QVERIFY(f.Dev(c, 2).Selected());

    // Column header of column 2, whose first cable is marked: the column becomes unmarked.
    QHeaderView* columns = v.horizontalHeader();
    QTest::mouseClick(columns->viewport(), Qt::RightButton, {},
                      QPoint(columns->sectionViewportPosition(1) + 3, columns->height() / 2));
    QVERIFY(!f.Dev(2, 1).Selected());
    QVERIFY(!f.Dev(2, 2).Selected());
    QVERIFY(f.Dev(1, 2).Selected());

    // Corner while cable (1, 1) is marked: every cable becomes unmarked.
    f.Dev(1, 1).SetSelected(true);
    // The table's corner button is the only QAbstractButton child the view has.
    auto* corner = v.findChild<QAbstractButton*>();
    QVERIFY(corner);
    QTest::mouseClick(corner, Qt::RightButton, {}, corner->rect().center());
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c)
            QVERIFY(!f.Dev(c, r).Selected());

    // Below the last row: no cell, no change.
    const QRect last = v.visualRect(v.Cables().index(1, 2));
    // There must be room below the last row, or the click would land on a cell and prove nothing.
    QVERIFY(last.bottom() + 5 < v.viewport()->height());
    QTest::mouseClick(v.viewport(), Qt::RightButton, {}, QPoint(last.left(), last.bottom() + 5));
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c)
            QVERIFY(!f.Dev(c, r).Selected());
}

void TestCableGrid::rightClickNeitherSelectsNorEdits() {
    GridFixture f;
    f.TurnEditingOn();
    f.view.SelectCell(1, 1);
    // SelectCell fills devName, so it is cleared here. An empty name afterwards shows that the
    // right clicks selected no cell.
    f.devName.clear();
    QTest::mouseClick(f.view.viewport(), Qt::RightButton, {}, f.CellCentre(3, 2));
    QTest::mouseDClick(f.view.viewport(), Qt::RightButton, {}, f.CellCentre(3, 2));
    QCOMPARE(f.view.currentIndex(), f.view.Cables().index(0, 0));
    QVERIFY(!f.view.IsEditing());
    QVERIFY(f.devName.isEmpty());
    // A left click on a header selects nothing either.
    QTest::mouseClick(f.view.verticalHeader()->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(f.view.currentIndex(), f.view.Cables().index(0, 0));
}

void TestCableGrid::editStoresEveryKeystroke() {
    GridFixture f;
    f.TurnEditingOn();
    f.view.SelectCell(2, 1);
    const QModelIndex cell = f.view.Cables().index(0, 1);
    f.view.edit(cell);
    QLineEdit* editor = f.view.Painter().OpenEditor();
    QVERIFY(editor);
    // The editor opens on the stored number 0, and selectAll makes the typed text replace it.
    QCOMPARE(editor->text(), "0");
    editor->selectAll();
    QTest::keyClicks(editor, "007");
    // The name and the device's number change on each keystroke, while the same editor stays open
    // with its cursor at the end.
    QCOMPARE(f.devName, "СИЛОС: 007");
    QCOMPARE(f.Dev(2, 1).SiloNo().IntValue(), (3 << 28) | 7);
    QVERIFY(f.view.IsEditing());
    QCOMPARE(f.view.Painter().OpenEditor(), editor);
    QCOMPARE(editor->text(), "007");
    QCOMPARE(editor->cursorPosition(), 3);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Backspace);
    // Three backspaces empty the editor. The empty text is stored and shown as "0", as in
    // modelContract.
    QCOMPARE(f.devName, "СИЛОС: 0");
    QTest::keyClicks(editor, "12-3");
    QCOMPARE(f.devName, "СИЛОС: 12-3");
    QCOMPARE(QString::fromStdString(f.Dev(2, 1).SiloNo().TextValue()), "12-3");
}

void TestCableGrid::droppedKeyBeeps() {
    GridFixture f;
    f.TurnEditingOn();
    f.view.SelectCell(1, 1);
    f.view.edit(f.view.currentIndex());
    QLineEdit* editor = f.view.Painter().OpenEditor();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "5");
    // The refused letter beeps once and leaves both the editor text and the stored number at "5".
    QTest::keyClick(editor, 'a');
    QCOMPARE(f.beeps, 1);
    QCOMPARE(editor->text(), "5");
    QCOMPARE(f.devName, "СИЛОС: 5");
    // On the grid itself as well, and a letter opens no editor.
    QTest::keyClick(f.view.Painter().OpenEditor(), Qt::Key_Escape);
    // Once Escape has closed the editor, a letter typed on the view beeps again and opens no
    // editor.
    QTest::keyClick(&f.view, 'x');
    QCOMPARE(f.beeps, 2);
    QVERIFY(!f.view.IsEditing());
}

void TestCableGrid::editingFollowsTheCommand() {
    GridFixture f;
    QAction acEdit;
    acEdit.setCheckable(true);
    f.view.BindEditAction(acEdit);
    const QModelIndex cell = f.view.Cables().index(0, 0);
    f.view.setCurrentIndex(cell);
    QVERIFY(!f.view.EditAllowed());
    // QAbstractItemView::edit prints this warning when it is refused. Ignoring it stops the
    // message from failing the test.
    QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
    f.view.edit(cell);
    QVERIFY(!f.view.IsEditing());

    acEdit.setChecked(true);
    QVERIFY(f.view.EditAllowed());
    f.view.edit(cell);
    QVERIFY(f.view.IsEditing());

    // A user who is not an administrator logs in: the command is disabled, its check stays,
    // the open editor closes and no cell opens again.
    acEdit.setEnabled(false);
    QVERIFY(acEdit.isChecked());
    QVERIFY(!f.view.IsEditing());
    // Runs pending deferred deletions, so the closed editor is really gone before OpenEditor is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f.view.Painter().OpenEditor());
    QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
    f.view.edit(cell);
    QTest::keyClick(&f.view, '5');
    QVERIFY(!f.view.IsEditing());
    // Neither edit nor a typed '5' opened an editor, so the number is still 0.
    QCOMPARE(f.Dev(1, 1).SiloNo().IntValue(), 0);

    acEdit.setEnabled(true);
    QVERIFY(f.view.EditAllowed());
}

void TestCableGrid::bandsPixels() {
    SiloBinTree tree(TreeShape({{0}}, 1, 6));
    TDev& dev = tree.GetSiloBin(0).GetDevAt(0, 0);
    // Only sensor 0 gets a valid reading. The others have none.
    dev.GetTIT(0)->AddValue(true, 20.0, 46369.5, DefaultRules()); // sensor 0: lime
    CableGridModel model;
    model.SetSiloBin(&tree.GetSiloBin(0), {0}, 1);
    CableGridDelegate delegate;
    delegate.SetDrawingEnabled(true);
    delegate.SetSensorsPerCable(6);
    delegate.SetBandColours(Colours(30, 0, 0, 0));
    delegate.SetLineColour(Qt::gray);
    const int t = delegate.TextHeight();
    QVERIFY(t > 4);

    // R = the cell less 1 pixel a side; the band area from R.top + t to R.bottom is 40 high.
    QImage image(30, 42 + t, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();

    const int top = 1 + t;
    const QRgb lines = QColor(Qt::gray).rgb();
    for (int k = 0; k < 6; ++k) {
        // Sensor 0 is the bottom band, k == 5, so only that band shows the normal colour. The
        // other five show the no-data colour.
        const QRgb fill = k == 5 ? Rgb(kBandNormal) : Rgb(kBandNoData);
        // Outline on the band's first and last rows, fill between: 6 rows a band.
        QCOMPARE(image.pixel(10, top + 6 * k), lines);
        for (int y = top + 6 * k + 1; y < top + 6 * k + 5; ++y)
            QCOMPARE(image.pixel(10, y), fill);
        QCOMPARE(image.pixel(10, top + 6 * k + 5), lines);
        QCOMPARE(image.pixel(1, top + 6 * k + 2), lines);  // R.left
        QCOMPARE(image.pixel(28, top + 6 * k + 2), lines); // R.right - 1
    }
    // The remainder of 40 - 36 stays unpainted (the white background).
    for (int y = top + 36; y < top + 40; ++y)
        QCOMPARE(image.pixel(10, y), qRgb(255, 255, 255));
    // Nothing is painted before the window is first shown.
    delegate.SetDrawingEnabled(false);
    image.fill(Qt::red);
    painter.begin(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    QCOMPARE(image.pixel(10, top + 2), qRgb(255, 0, 0));
}

void TestCableGrid::markStripAndSelection() {
    SiloBinTree tree(TreeShape({{0}}, 1, 6));
    TDev& dev = tree.GetSiloBin(0).GetDevAt(0, 0);
    dev.SetSelected(true);
    dev.SetSiloNo(PackSiloNo("88"));
    CableGridModel model;
    model.SetSiloBin(&tree.GetSiloBin(0), {0}, 1);
    CableGridDelegate delegate;
    delegate.SetDrawingEnabled(true);
    delegate.SetSensorsPerCable(6);
    delegate.SetLineColour(Qt::gray);
    const int t = delegate.TextHeight();
    QImage image(40, 42 + t, QImage::Format_RGB32);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    // The selected state sets the colours of the text area above the bands.
    option.state |= QStyle::State_Selected;
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();

    const int top = 1 + t;
    // The strip: 5 pixels from R.left, outlined; the bands go on to its right.
    QCOMPARE(image.pixel(1, top + 10), QColor(Qt::gray).rgb());
    for (int x = 2; x <= 4; ++x)
        QCOMPARE(image.pixel(x, top + 10), Rgb(kMarkStrip));
    QCOMPARE(image.pixel(5, top + 10), QColor(Qt::gray).rgb());
    QCOMPARE(image.pixel(8, top + 10), Rgb(kBandNoData));

    // White text on blue: the text's extent is blue with white glyph pixels in it.
    int blue = 0;
    int white = 0;
    for (int y = 1; y < top; ++y)
        for (int x = 1; x < 39; ++x) {
            const QColor c = image.pixelColor(x, y);
            blue += c == QColor(0, 0, 255);
            white += c.red() > 200 && c.green() > 200 && c.blue() > 200;
        }
    QVERIFY(blue > 0);
    QVERIFY(white > 0);
}

void TestCableGrid::smallFaceFromFiveCharacters() {
    CableGridDelegate delegate;
    // Four characters keep the normal face. Five switch to a condensed, bold, 6-point face.
    QCOMPARE(delegate.SiloNoFont("1234").family(), "Liberation Sans");
    QCOMPARE(delegate.SiloNoFont("12345").family(), "DejaVu Sans Condensed");
    QCOMPARE(delegate.SiloNoFont("12345").pointSize(), 6);
    QVERIFY(delegate.SiloNoFont("12345").bold());
    // The faces are installed, not stood in for.
    QCOMPARE(QFontInfo(delegate.SiloNoFont("1234")).family(), "Liberation Sans");
    QCOMPARE(QFontInfo(delegate.SiloNoFont("12345")).family(), "DejaVu Sans Condensed");
}

void TestCableGrid::sliderTicks() {
    SiloBinSlider slider;
    slider.resize(300, SiloBinSlider::kHeight);
    slider.setRange(1, 24);
    QImage image(slider.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // The tick of 1 and of 24 stand at the ends, in order.
    QVERIFY(slider.TickPoint(1).x() < slider.TickPoint(2).x());
    QVERIFY(slider.TickPoint(23).x() < slider.TickPoint(24).x());
    QPainter painter(&image);
    painter.setPen(Qt::black);
    const QPoint p(50, 40);
    // Value 3 with a maximum of 24 is odd and above 20, so tickLabels says it gets no label.
    slider.DrawTick(painter, p, 3);
    painter.end();
    // An odd value above a maximum of 20: the 20-pixel line, no number.
    QCOMPARE(image.pixel(50, 21), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(50, 19), qRgb(255, 255, 255));
    int dark = 0;
    // The area just below p, where a number would be written, must contain no dark pixel.
    for (int y = 41; y < 49; ++y)
        for (int x = 40; x < 60; ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    QCOMPARE(dark, 0);
}

int main(int argc, char** argv) {
    // Set before QApplication is created, so font sizes in pixels, and with them TextHeight and
    // the pixel checks, do not depend on the machine's screen.
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    TestCableGrid test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_cable_grid.moc"
