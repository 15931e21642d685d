// The hardware-configuration dialog driven through its controls: opening, the count spins, the
// placement grid with its menu and dual list, the outside-air page and closing.
#include "PostedLines.h"
#include "UiFixture.h"
#include "model/base/DateTime.h"
#include "model/tree/ReadingRules.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"
#include "ui/dialogs/DualListDialog.h"
#include "ui/dialogs/FHardCfg.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

namespace {

// Builds the configuration each test starts from: the given numbers of silo bodies and blocks, 4
// cables per block and 6 sensors per cable, with the outside-air block, cable and sensor all at
// -1, which the air tests expect back after unticking. Placement entries fill the first silo
// bodies in order; any later bodies keep what SetSiloBinCount left there.
HardConfig Hard(int silos, int blocks, std::vector<BlockInSiloBin> placement = {}) {
    HardConfig hard;
    hard.SetSiloBinCount(silos);
    hard.SetBlockCount(blocks);
    hard.SetCablesPerBlock(4);
    hard.SetSensorsPerCable(6);
    hard.AirBlock = -1;
    hard.AirCable = -1;
    hard.AirSensor = -1;
    // Indexes BlocksInSiloBins directly, so a placement must not have more entries than there are
    // silo bodies.
    for (size_t i = 0; i < placement.size(); ++i)
        hard.BlocksInSiloBins[i] = placement[i];
    return hard;
}

// "01 02|03 04": one group per silo body, block numbers from 1.
QString Shown(const std::vector<BlockInSiloBin>& silos) {
    // Blocks are stored from 0 and shown through BlockText. For example, {{0, 1}, {}, {5}} gives
    // "01 02||06", and an empty body gives an empty group, so three empty bodies give "||".
    QStringList groups;
    for (const BlockInSiloBin& blocks : silos) {
        QStringList texts;
        for (const std::uint8_t block : blocks)
            texts << HardCfgRules::BlockText(block);
        groups << texts.join(' ');
    }
    return groups.join('|');
}

// Both overloads list block, cable and sensor in the same order, so a saved configuration and the
// dialog's working rules compare as equal vectors.
std::vector<int> Air(const HardConfig& hard) {
    return {hard.AirBlock, hard.AirCable, hard.AirSensor};
}

std::vector<int> Air(const HardCfgRules& rules) {
    return {rules.FAirMB, rules.FAirDev, rules.FAirTIT};
}

// The operator types `text` over the spin's value and presses Enter.
void Type(QSpinBox& spin, const QString& text) {
    // Focus first so the key clicks reach the spin. Select all so the typed text replaces the old
    // value instead of joining it. Return then commits the value.
    spin.setFocus();
    spin.selectAll();
    QTest::keyClicks(&spin, text);
    QTest::keyClick(&spin, Qt::Key_Return);
}

// The operator picks entry `index` of a drop-down list with the keyboard.
void Choose(QComboBox& list, int index) {
    // Home first, so that `index` counts from the first entry whatever was current. Each Down
    // moves one entry, so index 2 lands on the third entry.
    QTest::keyClick(&list, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(&list, Qt::Key_Down);
}

// The placement page shown, with the grid laid out.
void ShowPlacement(TfmHardCfg& dialog) {
    dialog.show();
    dialog.PageControl1->setCurrentWidget(dialog.taPlacement);
    // Waits for the window to be exposed, so that the grid has real geometry before cell
    // rectangles are read from it.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
}

// The outside-air page shown.
void ShowAir(TfmHardCfg& dialog) {
    dialog.show();
    // Does not wait for exposure: the tests that use it only read the drop-down lists and the
    // check box.
    dialog.PageControl1->setCurrentWidget(dialog.taAir);
}

QPoint CellCentre(const TfmHardCfg& dialog, int column, int row) {
    // The helper takes the column first, but the model's index takes the row first.
    return dialog.grSiloBins->visualRect(dialog.GridModel->index(row, column)).center();
}

void DoubleClick(TfmHardCfg& dialog, QPoint point) {
    // A press and release before the double click, as a real double click delivers them, so the
    // view sees a first click on the cell before the second.
    QTest::mousePress(dialog.grSiloBins->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(dialog.grSiloBins->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(dialog.grSiloBins->viewport(), Qt::LeftButton, {}, point);
}

} // namespace

// Each slot drives the dialog with a fresh ScriptedPrompts. That object answers the dialogs and
// questions queued for it and records every box that is shown.
class TestHardCfg : public QObject {
    Q_OBJECT
private slots:
    void init();

    void opensOnTheWorkingCopy();
    void pageCaptionsShownInFull();
    void blockCountEmptiesEverySiloBody();
    void siloCountKeepsTheRemainingSiloBodies();
    void typingTenOverSixKeepsThePlacement();
    void spreadAndClearFromTheMenu();
    void dualListOffersOnlyFreeBlocks();
    void dualListCancelChangesNothing();
    void doubleClickOffTheCellsOpensNothing();
    void gridCells();
    void columnWidthFollowsTheGrid();
    void untickingUnsetsTheAirSensor();
    void tickingWithOnlyTheBlockLeavesItUnset();
    void airListsComeFromTheSpins();
    void storedAirBlockBeyondTheCount();
    void closingWithoutSaveChangesNothing_data();
    void closingWithoutSaveChangesNothing();
    void saveWritesEverythingAndApplies();
    void fileValuesGoBackUnchanged();
    void emptyingASiloBodyAsksFirst_data();
    void emptyingASiloBodyAsksFirst();
    void emptyingQuestionNamesTheSiloBodies_data();
    void emptyingQuestionNamesTheSiloBodies();
    void commandAppliesOnlyAfterSave_data();
    void commandAppliesOnlyAfterSave();
    void commandNeedsAnAdministrator();
    void saveOnTheMainWindow_data();
    void saveOnTheMainWindow();

private:
    // Recreated before every test function and every data row, so handlers, answers and recorded
    // boxes left over from one test cannot reach the next.
    std::unique_ptr<ScriptedPrompts> m_script;
    ScriptedPrompts& Script() { return *m_script; }
};

void TestHardCfg::init() {
    m_script = std::make_unique<ScriptedPrompts>();
}

void TestHardCfg::opensOnTheWorkingCopy() {
    HardConfig hard = Hard(3, 8, {{0, 1}, {}, {5}});
    hard.AirBlock = 1;
    hard.AirCable = 2;
    hard.AirSensor = 3;
    TfmHardCfg dialog(Script(), hard);
    QCOMPARE(dialog.edSilCount->value(), 3);
    QCOMPARE(dialog.edBinCount->value(), 8);
    QCOMPARE(dialog.edDevCount->value(), 4);
    QCOMPARE(dialog.edTITCount->value(), 6);
    // The dialog opens on the hardware page, not on the page with the placement grid.
    QCOMPARE(dialog.PageControl1->currentWidget(), dialog.taHard);
    QCOMPARE(Shown(dialog.Rules().FSilos), QString("01 02||06"));
    QCOMPARE(Air(dialog.Rules()), (std::vector<int>{1, 2, 3}));
    QVERIFY(dialog.chUseAirTemp->isChecked());
    QCOMPARE(dialog.GridModel->columnCount(), 3);
    // One column per silo body and one row per block, plus the heading row of silo numbers: 8
    // blocks give 9 rows.
    QCOMPARE(dialog.GridModel->rowCount(), 9);
    // Nothing is selected on opening, so no cell or column is chosen before the operator clicks.
    QVERIFY(dialog.grSiloBins->selectionModel()->selectedIndexes().isEmpty());
    QVERIFY(Script().unexpected.isEmpty());
}

void TestHardCfg::pageCaptionsShownInFull() {
    HardConfig hard = Hard(3, 8);
    TfmHardCfg dialog(Script(), hard);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QTabBar& tabs = *dialog.PageControl1->tabBar();
    // Every tab must lie inside the bar and be at least as wide as its caption in the bar's font,
    // so no caption is clipped or scrolled away.
    for (int page = 0; page < tabs.count(); ++page) {
        const QRect rect = tabs.tabRect(page);
        QVERIFY2(rect.left() >= 0 && rect.right() < tabs.width(), qPrintable(tabs.tabText(page)));
        QVERIFY(rect.width() >= tabs.fontMetrics().horizontalAdvance(tabs.tabText(page)));
    }
}

void TestHardCfg::blockCountEmptiesEverySiloBody() {
    HardConfig hard = Hard(3, 12, {{0, 1}, {2}, {3}});
    TfmHardCfg dialog(Script(), hard);
    // Up then down brings the count back to 12, but each change of the block count empties every
    // silo body. That is why all three groups end up empty while the grid still has 12 + 1 rows.
    dialog.edBinCount->stepUp();
    dialog.edBinCount->stepDown();
    QCOMPARE(dialog.edBinCount->value(), 12);
    QCOMPARE(Shown(dialog.Rules().FSilos), QString("||"));
    QCOMPARE(dialog.GridModel->rowCount(), 13);
}

void TestHardCfg::siloCountKeepsTheRemainingSiloBodies() {
    HardConfig hard = Hard(6, 8, {{0}, {1}, {2}, {3}, {4}, {5}});
    TfmHardCfg dialog(Script(), hard);
    // Shrinking to 3 drops bodies 4 to 6. Growing back to 6 adds empty bodies, so only the first
    // three keep their blocks.
    dialog.edSilCount->setValue(3);
    QCOMPARE(dialog.GridModel->columnCount(), 3);
    dialog.edSilCount->setValue(6);
    QCOMPARE(Shown(dialog.Rules().FSilos), QString("01|02|03|||"));
    QCOMPARE(dialog.GridModel->columnCount(), 6);
}

void TestHardCfg::typingTenOverSixKeepsThePlacement() {
    HardConfig hard = Hard(6, 8, {{0}, {1}, {2}, {3}, {4}, {5}});
    TfmHardCfg dialog(Script(), hard);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The keystrokes pass through "1" on the way to "10". The expected text requires that bodies 2
    // to 6 survive that step and four empty bodies are added.
    Type(*dialog.edSilCount, "10");
    QCOMPARE(dialog.edSilCount->value(), 10);
    QCOMPARE(Shown(dialog.Rules().FSilos), QString("01|02|03|04|05|06||||"));
}

void TestHardCfg::spreadAndClearFromTheMenu() {
    HardConfig hard = Hard(5, 12);
    TfmHardCfg dialog(Script(), hard);
    const QList<QAction*> menu = dialog.grSiloBins->actions();
    // The grid's context menu is its action list, in this order: spread, spread in reverse, a
    // separator, then clear.
    QCOMPARE(menu.size(), 4);
    QCOMPARE(menu[0], dialog.N1);
    QCOMPARE(menu[1], dialog.N3);
    QVERIFY(menu[2]->isSeparator());
    QCOMPARE(menu[3], dialog.N2);
    QCOMPARE(dialog.grSiloBins->contextMenuPolicy(), Qt::ActionsContextMenu);

    dialog.N1->trigger();
    // Spreading puts two blocks in each body in order: 5 bodies take blocks 01 to 10, and 11 and
    // 12 stay unplaced.
    QCOMPARE(Shown(dialog.Rules().FSilos), QString("01 02|03 04|05 06|07 08|09 10"));
    // Row 2 of column 4 is the second block of the fifth body.
    QCOMPARE(dialog.GridModel->index(2, 4).data().toString(), QString("10"));
    dialog.N3->trigger();
    // The reverse spread starts from the highest block, so the first body gets 12 and 11.
    QCOMPARE(Shown(dialog.Rules().FSilos), QString("12 11|10 09|08 07|06 05|04 03"));
    dialog.N2->trigger();
    QCOMPARE(Shown(dialog.Rules().FSilos), QString("||||"));
    QCOMPARE(dialog.GridModel->index(1, 0).data().toString(), QString());
}

void TestHardCfg::dualListOffersOnlyFreeBlocks() {
    HardConfig hard = Hard(3, 8, {{}, {2, 3}, {4}});
    TfmHardCfg dialog(Script(), hard);
    ShowPlacement(dialog);
    // The handler returns Rejected as soon as the offer differs from what is expected, so a wrong
    // offer shows up as an unchanged placement below. Blocks 2, 3 and 4 sit in other bodies, so
    // only 0, 1, 5, 6 and 7 are offered.
    Script().dialogs.push_back([](QDialog& shown) {
        auto& list = dynamic_cast<TDualListDialog&>(shown);
        if (list.windowTitle() != QStringLiteral("Местные блоки в силкорпусе №3") ||
            list.Available() != std::vector<int>{0, 1, 5, 6, 7} ||
            list.Placed() != std::vector<int>{4} || list.lsPlaced->item(0)->text() != "05")
            return int(QDialog::Rejected);
        // The operator moves 01, then 07, with the arrow button.
        for (const char* text : {"01", "07"}) {
            // Clears the selection so that each press of the button moves only the one block just
            // selected.
            list.lsAvailable->clearSelection();
            list.lsAvailable->findItems(QString::fromLatin1(text), Qt::MatchExactly)
                .first()
                ->setSelected(true);
            list.btPlace->click();
        }
        list.accept();
        return list.result();
    });
    // Column 2 is the third body, the one named in the list's title.
    DoubleClick(dialog, CellCentre(dialog, 2, 1));
    // The queue is empty only if the double click opened the list exactly once.
    QVERIFY(Script().dialogs.empty());
    // Blocks moved in are added after the block already placed, in the order they were moved.
    QCOMPARE(Shown(dialog.Rules().FSilos), QString("|03 04|05 01 07"));
    // Row 3 of column 2 holds the third block of the third body, which is the last one moved.
    QCOMPARE(dialog.GridModel->index(3, 2).data().toString(), QString("07"));
    QVERIFY(Script().unexpected.isEmpty());
}

void TestHardCfg::dualListCancelChangesNothing() {
    HardConfig hard = Hard(2, 4, {{1}, {}});
    TfmHardCfg dialog(Script(), hard);
    ShowPlacement(dialog);
    Script().dialogs.push_back([](QDialog& shown) {
        auto& list = dynamic_cast<TDualListDialog&>(shown);
        // Moves made inside the list before Cancel must all be thrown away, both the additions and
        // the removal.
        list.Place({0, 2});
        list.Unplace({1});
        list.btCancel->click();
        return list.result();
    });
    DoubleClick(dialog, CellCentre(dialog, 0, 3)); // an empty cell chooses its column too
    QVERIFY(Script().dialogs.empty());
    // Stored block 1 shows as "02", so the first body is unchanged.
    QCOMPARE(Shown(dialog.Rules().FSilos), QString("02|"));
}

void TestHardCfg::doubleClickOffTheCellsOpensNothing() {
    HardConfig hard = Hard(2, 3, {{0}, {1}});
    TfmHardCfg dialog(Script(), hard);
    ShowPlacement(dialog);
    // Below the last row (4 rows of 15 pixels): after a press on a cell, the press here forgets
    // the chosen column.
    QTest::mousePress(dialog.grSiloBins->viewport(), Qt::LeftButton, {}, CellCentre(dialog, 0, 1));
    // A single press on a cell is already enough to record its column.
    QVERIFY(dialog.Rules().ChosenColumn.has_value());
    const QPoint below(CellCentre(dialog, 0, 1).x(), 4 * 15 + 20);
    // Guards the test's own assumption that this point misses every cell.
    QVERIFY(!dialog.grSiloBins->indexAt(below).isValid());
    DoubleClick(dialog, below);
    // The double click below the rows clears the chosen column and opens no list, which is why no
    // prompt goes unanswered.
    QVERIFY(!dialog.Rules().ChosenColumn.has_value());
    QVERIFY(Script().unexpected.isEmpty());
    QCOMPARE(Shown(dialog.Rules().FSilos), QString("01|02"));
}

void TestHardCfg::gridCells() {
    HardConfig hard = Hard(12, 4, {{0, 3}});
    TfmHardCfg dialog(Script(), hard);
    const HardCfgGridModel& model = *dialog.GridModel;
    // Row 0 carries the silo body numbers from "01"; the placed blocks start at row 1.
    QCOMPARE(model.index(0, 0).data().toString(), QString("01"));
    QCOMPARE(model.index(0, 11).data().toString(), QString("12"));
    QCOMPARE(model.index(1, 0).data().toString(), QString("01"));
    // An occupied cell is painted pure green, while empty cells and empty columns take the
    // palette's button colour.
    QCOMPARE(model.index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 0));
    // Stored block 3 shows as "04".
    QCOMPARE(model.index(2, 0).data().toString(), QString("04"));
    const QColor face = QApplication::palette().color(QPalette::Button);
    QCOMPARE(model.index(3, 0).data().toString(), QString());
    QCOMPARE(model.index(3, 0).data(Qt::BackgroundRole).value<QColor>(), face);
    QCOMPARE(model.index(1, 1).data(Qt::BackgroundRole).value<QColor>(), face);
    // Rows are 15 pixels high in a bold font 11 pixels high, which the off-the-cells test relies
    // on for its 4 × 15.
    QCOMPARE(dialog.grSiloBins->rowHeight(1), 15);
    QVERIFY(dialog.grSiloBins->font().bold());
    QCOMPARE(dialog.grSiloBins->font().pixelSize(), 11);
}

void TestHardCfg::columnWidthFollowsTheGrid() {
    HardConfig hard = Hard(4, 4);
    TfmHardCfg dialog(Script(), hard);
    ShowPlacement(dialog);
    const int width99 = QFontMetrics(dialog.grSiloBins->font()).horizontalAdvance("99");
    const auto expected = [&](int columns) {
        // Each column gets the grid width, less 2 pixels per column and 14 more, divided by the
        // column count, but never less than the width of "99". For example, a grid 600 wide with 4
        // columns gives (600 − 8 − 14) / 4 = 144.
        return std::max((dialog.grSiloBins->width() - 2 * columns - 14) / columns, width99);
    };
    QCOMPARE(dialog.grSiloBins->columnWidth(0), expected(4));
    QVERIFY(dialog.grSiloBins->columnWidth(0) > width99);
    dialog.resize(dialog.width() + 200, dialog.height());
    // QTRY because the new column widths arrive only once the resize has been laid out.
    QTRY_COMPARE(dialog.grSiloBins->columnWidth(3), expected(4));
    dialog.edSilCount->setValue(32);
    // Changing the body count recomputes the widths at once, without waiting.
    QCOMPARE(dialog.grSiloBins->columnWidth(31), expected(32));
    // Too narrow for 32 columns of "99": the floor holds. (The dialog itself never gets this
    // narrow: its tab bar shows all three captions.)
    dialog.grSiloBins->setFixedWidth(300);
    // Waits until the grid is too narrow for 32 columns of "99" with their 2 pixels each plus 14,
    // so that the formula falls below the floor.
    QTRY_VERIFY(dialog.grSiloBins->width() < 32 * (width99 + 2) + 14);
    QCOMPARE(dialog.grSiloBins->columnWidth(31), width99);
}

void TestHardCfg::untickingUnsetsTheAirSensor() {
    HardConfig hard = Hard(1, 4);
    hard.AirBlock = 1;
    hard.AirCable = 2;
    hard.AirSensor = 3;
    TfmHardCfg dialog(Script(), hard);
    ShowAir(dialog);
    // Stored block 1 selects list entry 1. Sensor 3 shows as "№ 4" because the entries count from
    // 1.
    QCOMPARE(dialog.cbAirMB->currentIndex(), 1);
    QCOMPARE(dialog.cbAirTIT->currentText(), QStringLiteral("№ 4"));
    dialog.chUseAirTemp->click();
    QVERIFY(!dialog.cbAirMB->isEnabled());
    // Unticking disables the lists and clears their selection. Saving then writes -1 to all three
    // values.
    QCOMPARE(dialog.cbAirDev->currentIndex(), -1);
    dialog.JvBitBtn1->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(Air(hard), (std::vector<int>{-1, -1, -1}));
}

void TestHardCfg::tickingWithOnlyTheBlockLeavesItUnset() {
    HardConfig hard = Hard(1, 4);
    TfmHardCfg dialog(Script(), hard);
    ShowAir(dialog);
    QVERIFY(!dialog.cbAirMB->isEnabled());
    dialog.chUseAirTemp->click();
    QVERIFY(dialog.cbAirMB->isEnabled());
    // Ticking alone sets nothing: all three stay -1 until entries are chosen.
    QCOMPARE(Air(dialog.Rules()), (std::vector<int>{-1, -1, -1}));
    Choose(*dialog.cbAirMB, 2);
    QCOMPARE(dialog.cbAirMB->currentText(), QStringLiteral("№ 3"));
    dialog.JvBitBtn1->click();
    QCOMPARE(Air(hard), (std::vector<int>{2, -1, -1}));
    // A block without a cable and a sensor is saved as it is, but it does not count as an air
    // sensor.
    QVERIFY(!hard.HasAirSensor());
}

void TestHardCfg::airListsComeFromTheSpins() {
    HardConfig hard = Hard(1, 5);
    TfmHardCfg dialog(Script(), hard);
    dialog.show();
    dialog.edBinCount->setValue(7);
    dialog.edDevCount->setValue(3);
    dialog.edTITCount->setValue(2);
    dialog.PageControl1->setCurrentWidget(dialog.taAir);
    // The lists are built from the spins at the moment of the page switch, so 7 entries appear,
    // not the 5 stored blocks.
    QCOMPARE(dialog.cbAirMB->count(), 7);
    QCOMPARE(dialog.cbAirMB->itemText(6), QStringLiteral("№ 7"));
    QCOMPARE(dialog.cbAirDev->count(), 3);
    QCOMPARE(dialog.cbAirTIT->count(), 2);
    // Back and forth: the lists are built anew, not added to.
    dialog.PageControl1->setCurrentWidget(dialog.taHard);
    dialog.PageControl1->setCurrentWidget(dialog.taAir);
    QCOMPARE(dialog.cbAirMB->count(), 7);
}

void TestHardCfg::storedAirBlockBeyondTheCount() {
    HardConfig hard = Hard(1, 5);
    hard.AirBlock = 9;
    hard.AirCable = 0;
    hard.AirSensor = 1;
    TfmHardCfg dialog(Script(), hard);
    ShowAir(dialog);
    // Stored block 9 has no entry among 5 blocks, so nothing is selected. Saving still writes back
    // the stored 9, together with the cable and sensor as they were.
    QCOMPARE(dialog.cbAirMB->currentIndex(), -1);
    QCOMPARE(dialog.cbAirDev->currentIndex(), 0);
    QCOMPARE(dialog.cbAirTIT->currentIndex(), 1);
    dialog.JvBitBtn1->click();
    QCOMPARE(Air(hard), (std::vector<int>{9, 0, 1}));
}

void TestHardCfg::closingWithoutSaveChangesNothing_data() {
    QTest::addColumn<int>("how");
    // 0 closes with the window's close box; 1 presses Esc.
    QTest::newRow("close box") << 0;
    QTest::newRow("Esc") << 1;
}

void TestHardCfg::closingWithoutSaveChangesNothing() {
    QFETCH(int, how);
    HardConfig hard = Hard(3, 6, {{0}, {1}, {2}});
    int applied = 0;
    Script().dialogs.push_back([how](QDialog& shown) {
        auto& dialog = dynamic_cast<TfmHardCfg&>(shown);
        dialog.show();
        dialog.edSilCount->setValue(2);
        dialog.edDevCount->setValue(9);
        dialog.N2->trigger();
        if (how == 0)
            dialog.close();
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
        return dialog.result();
    });
    // ExecuteHardCfg shows the dialog through the script and runs the callback only on save. The
    // handler changes counts and clears the placement, yet the configuration must stay as it was.
    ExecuteHardCfg(Script(), hard, [&] { ++applied; });
    QCOMPARE(applied, 0);
    QCOMPARE(hard.SiloBinCount(), 3);
    QCOMPARE(hard.CablesPerBlock, 4);
    QCOMPARE(Shown(hard.BlocksInSiloBins), QString("01|02|03"));
    QVERIFY(Script().unexpected.isEmpty());
}

void TestHardCfg::saveWritesEverythingAndApplies() {
    HardConfig hard = Hard(2, 6, {{0}, {1}});
    int applied = 0;
    Script().dialogs.push_back([](QDialog& shown) {
        auto& dialog = dynamic_cast<TfmHardCfg&>(shown);
        dialog.show();
        dialog.edSilCount->setValue(3);
        dialog.edBinCount->setValue(7);
        dialog.edDevCount->setValue(12);
        dialog.edTITCount->setValue(1);
        // The spread uses the counts just set: 3 bodies take blocks 01 to 06, and block 07 stays
        // unplaced.
        dialog.N1->trigger();
        dialog.PageControl1->setCurrentWidget(dialog.taAir);
        dialog.chUseAirTemp->click();
        // Entry 6 of 7 blocks, entry 11 of 12 cables and entry 0 of 1 sensor give the saved air
        // values {6, 11, 0}.
        Choose(*dialog.cbAirMB, 6);
        Choose(*dialog.cbAirDev, 11);
        Choose(*dialog.cbAirTIT, 0);
        dialog.JvBitBtn1->click();
        return dialog.result();
    });
    ExecuteHardCfg(Script(), hard, [&] { ++applied; });
    QCOMPARE(applied, 1);
    QCOMPARE(hard.SiloBinCount(), 3);
    QCOMPARE(hard.BlockCount, 7);
    QCOMPARE(hard.CablesPerBlock, 12);
    QCOMPARE(hard.SensorsPerCable, 1);
    QCOMPARE(Air(hard), (std::vector<int>{6, 11, 0}));
    QCOMPARE(Shown(hard.BlocksInSiloBins), QString("01 02|03 04|05 06"));
    QVERIFY(Script().unexpected.isEmpty());

    // Unchanged, "Сохранить" still applies: the main window decides whether to rebuild.
    Script().dialogs.push_back([](QDialog& shown) {
        shown.accept();
        return shown.result();
    });
    ExecuteHardCfg(Script(), hard, [&] { ++applied; });
    QCOMPARE(applied, 2);
    QCOMPARE(Shown(hard.BlocksInSiloBins), QString("01 02|03 04|05 06"));
    // Saving with nothing changed asks no question.
    QVERIFY(Script().boxes.empty());
}

void TestHardCfg::fileValuesGoBackUnchanged() {
    // Silo bodies 1 and 2 both hold block 7, with only 5 blocks.
    HardConfig hard = Hard(2, 5, {{6}, {6, 1}});
    TfmHardCfg dialog(Script(), hard);
    // The grid shows stored numbers as they are, even a block shared by two bodies and beyond the
    // count of 5.
    QCOMPARE(dialog.GridModel->index(1, 0).data().toString(), QString("07"));
    QCOMPARE(dialog.GridModel->index(1, 1).data().toString(), QString("07"));
    dialog.JvBitBtn1->click();
    // Saving without edits writes the same lists back and asks nothing.
    QCOMPARE(Shown(hard.BlocksInSiloBins), QString("07|07 02"));
    QVERIFY(Script().boxes.empty());
}

void TestHardCfg::emptyingASiloBodyAsksFirst_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestHardCfg::emptyingASiloBodyAsksFirst() {
    QFETCH(bool, answer);
    HardConfig hard = Hard(3, 6, {{0}, {}, {1, 2}});
    TfmHardCfg dialog(Script(), hard);
    dialog.show();
    // Lowering the count from 6 to 5 empties every body. Only bodies 1 and 3 had blocks, so the
    // question names those two.
    dialog.edBinCount->setValue(5);
    Script().answers.push_back(answer);
    dialog.JvBitBtn1->click();
    QCOMPARE(Script().boxes.size(), size_t(1));
    QVERIFY(Script().boxes[0].question);
    QVERIFY(Script().boxes[0].text.contains(QStringLiteral("№ 1, 3")));
    // Yes saves and closes the dialog; No leaves the dialog open and the configuration untouched.
    QCOMPARE(dialog.isVisible(), !answer);
    QCOMPARE(hard.BlockCount, answer ? 5 : 6);
    QCOMPARE(Shown(hard.BlocksInSiloBins), answer ? QString("||") : QString("01||02 03"));
}

void TestHardCfg::emptyingQuestionNamesTheSiloBodies_data() {
    QTest::addColumn<int>("third"); // blocks of silo body 3
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << 0
                         << "Силкорпус № 1 останется без местных блоков: номера силосов и "
                            "калибровки его термоподвесок будут потеряны.\nСохранить "
                            "конфигурацию?";
    QTest::newRow("two") << 2
                         << "Силкорпуса № 1, 3 останутся без местных блоков: номера силосов и "
                            "калибровки их термоподвесок будут потеряны.\nСохранить "
                            "конфигурацию?";
}

// Cleared from the menu: only silo bodies that had blocks are named.
void TestHardCfg::emptyingQuestionNamesTheSiloBodies() {
    QFETCH(int, third);
    QFETCH(QString, text);
    BlockInSiloBin last;
    // Body 3 gets stored blocks 1 to `third`. With 0 it is empty, so only body 1 is named and the
    // singular wording is expected.
    for (int block = 1; block <= third; ++block)
        last.push_back(std::uint8_t(block));
    HardConfig hard = Hard(3, 6, {{0}, {}, last});
    TfmHardCfg dialog(Script(), hard);
    dialog.N2->trigger();
    Script().answers.push_back(false);
    dialog.JvBitBtn1->click();
    QCOMPARE(Script().Texts(), QStringList{text});
    // The question carries a warning icon.
    QCOMPARE(Script().boxes[0].icon, PromptIcon::Warning);
}

// A started main window with Admin (administrator) and Oper, logged in as `login`.
static std::unique_ptr<TestMain> Started(const QString& login, const QString& password) {
    // Starts each window from an empty program folder and default parameters, with a configuration
    // holding both users.
    fixture::ClearProgramFolder();
    Params = Parameters{};
    fixture::WriteConfigWithUsers(
        {{"Admin", UserCode(true, kAdminPassword.toStdString())}, {"Oper", "0"}}, kToday);
    auto window = std::make_unique<TestMain>();
    // The login answer is queued before Startup, which asks for it. A start-up that does not
    // finish stops the run, since nothing after it could work.
    window->Script().dialogs = {script::Login(login, password)};
    if (!window->Startup())
        qFatal("the start-up did not finish");
    // Forgets the start-up events, so only those caused by the command are compared.
    window->events.clear();
    return window;
}

void TestHardCfg::commandAppliesOnlyAfterSave_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("Сохранить") << true;
    QTest::newRow("close box") << false;
}

void TestHardCfg::commandAppliesOnlyAfterSave() {
    QFETCH(bool, save);
    PostedLines lines;
    // The clock is pinned to kToday for the command and released afterwards.
    SetClockForTesting([] { return kToday; });
    auto window = Started("Admin", kAdminPassword);
    const int cables = Params.Hard.CablesPerBlock;
    window->Script().dialogs.push_back([save](QDialog& shown) {
        auto& dialog = dynamic_cast<TfmHardCfg&>(shown);
        // Toggles between 1 and 2, so the new value always differs from the stored one whatever
        // that was.
        dialog.edDevCount->setValue(dialog.edDevCount->value() == 1 ? 2 : 1);
        if (save)
            dialog.JvBitBtn1->click();
        else
            dialog.close();
        return dialog.result();
    });
    window->acHardCnfg->trigger();
    SetClockForTesting({});
    QVERIFY(window->Script().unexpected.isEmpty());
    // Only a save adds ApplyHardConfig after the dialog event.
    const std::vector<std::string> expected =
        save ? std::vector<std::string>{"dialog:TfmHardCfg", "ApplyHardConfig"}
             : std::vector<std::string>{"dialog:TfmHardCfg"};
    QCOMPARE(window->events, expected);
    // The parameters change only when the dialog is saved.
    QCOMPARE(Params.Hard.CablesPerBlock != cables, save);
}

void TestHardCfg::commandNeedsAnAdministrator() {
    PostedLines lines;
    SetClockForTesting([] { return kToday; });
    auto window = Started("Oper", "");
    window->acHardCnfg->trigger();
    // The handler is also called directly, to show that it refuses a non-administrator by itself
    // and not only through the disabled action.
    window->acHardCnfgExecute(); // reached by code, the handler checks the rule itself
    SetClockForTesting({});
    QVERIFY(window->events.empty());
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestHardCfg::saveOnTheMainWindow_data() {
    QTest::addColumn<int>("sensors");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("questions");
    // With 6 sensors, the count Hard sets, nothing changes: the sensor object and its values stay,
    // and nothing is asked.
    QTest::newRow("unchanged") << 6 << true << 0;
    // The main window asks once whether to save the unsaved measurements (No here); the dialog
    // asks nothing of its own.
    QTest::newRow("sensors per cable changed") << 5 << false << 1;
}

// "Сохранить" on the real main window with unsaved measurements in memory.
void TestHardCfg::saveOnTheMainWindow() {
    QFETCH(int, sensors);
    QFETCH(bool, kept);
    QFETCH(int, questions);
    fixture::ClearProgramFolder();
    Params.SetDefaults();
    Params.Hard = Hard(2, 3, {{0}, {1, 2}});
    PlainMain window;
    // Builds the silo tree from the parameters, so a sensor exists to receive a reading.
    window.ApplyHardConfig();
    const ReadingRules rules = ReadingRulesOf(Params);
    TTIT* sensor = window.SiloBins().GetSiloBin(1).GetDevAt(1, 2).GetTIT(0);
    // One value and one archive point make unsaved measurements in memory, and SetModified marks
    // them as unsaved.
    sensor->AddValue(true, 12.5, kToday, rules);
    sensor->AddArchPoint(kToday, rules);
    window.SetModified();

    // The answer to the main window's three-way question about the unsaved measurements.
    window.Script().threeWay.push_back(PromptAnswer::No);
    window.Script().dialogs.push_back([sensors](QDialog& shown) {
        auto& dialog = dynamic_cast<TfmHardCfg&>(shown);
        dialog.edTITCount->setValue(sensors);
        dialog.JvBitBtn1->click();
        return dialog.result();
    });
    window.acHardCnfgExecute();
    QCOMPARE(int(window.Script().boxes.size()), questions);
    QCOMPARE(Params.Hard.SensorsPerCable, sensors);
    const TTIT* now = window.SiloBins().GetSiloBin(1).GetDevAt(1, 2).GetTIT(0);
    // A changed sensor count rebuilds the tree, so the archive is gone. With no change the archive
    // stays, together with the very same sensor object and its value.
    QCOMPARE(now->Arch().size(), size_t(kept ? 1 : 0));
    if (kept) {
        QCOMPARE(now, sensor);
        QCOMPARE(now->Value(), 12.5);
    }
    // The window stays modified in both rows.
    QVERIFY(window.Modified());
    QVERIFY(window.Script().dialogs.empty());
}

// Creates the application and runs every slot, each one after init.
QTEST_MAIN(TestHardCfg)
#include "test_hardcfg.moc"
