// The hardware-configuration dialog's working copy: spreading, the two count rules, what the
// dual list offers, the air rule, the grid's cells and column width, and writing back.
#include "ui/dialogs/HardCfgRules.h"

#include <QtTest>

namespace {

// "01 02|03 04" : one group per silo body, block numbers as the grid shows them (from 1).
QString Shown(const std::vector<BlockInSiloBin>& silos) {
    QStringList groups;
    for (const BlockInSiloBin& blocks : silos) {
        QStringList texts;
        // Widening to int before adding 1 lets stored block 255 show as "256"; the width of 2 with
        // '0' only pads, so three digits stay whole, and an empty silo body gives an empty group
        // between the bars.
        for (const std::uint8_t block : blocks)
            texts << QStringLiteral("%1").arg(int(block) + 1, 2, 10, QLatin1Char('0'));
        groups << texts.join(' ');
    }
    return groups.join('|');
}

// Only FSilos is set; every other member keeps its default, so a test can start from a placement
// without loading a HardConfig.
HardCfgRules WithSilos(std::vector<BlockInSiloBin> silos) {
    HardCfgRules rules;
    rules.FSilos = std::move(silos);
    return rules;
}

// Cables and sensors start at 4 and 6 so a test can see WriteTo replace them with other counts.
HardConfig Hard(int blocks, std::vector<BlockInSiloBin> silos) {
    HardConfig hard;
    hard.BlockCount = blocks;
    hard.CablesPerBlock = 4;
    hard.SensorsPerCable = 6;
    hard.BlocksInSiloBins = std::move(silos);
    return hard;
}

} // namespace

class TestHardCfgRules : public QObject {
    Q_OBJECT
private slots:
    void spread_data();
    void spread();
    void blockCountEmptiesEverySiloBody();
    void siloCountKeepsTheRemainingSiloBodies();
    void availableLeavesOutEveryPlacedBlock();
    void cells_data();
    void cells();
    void columnWidth_data();
    void columnWidth();
    void clearingTheAirBoxUnsetsAllThree();
    void writeToKeepsFileValues();
    void emptiedSiloBodies();
};

void TestHardCfgRules::spread_data() {
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("siloBins");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QString>("shown");
    // 12 blocks over 5 silo bodies gives 12 div 5 = 2 blocks each; ascending places 01 to 10 and
    // leaves 11 and 12 out, while descending starts from 12 and leaves 02 and 01 out.
    QTest::newRow("12 over 5 up") << 12 << 5 << true << "01 02|03 04|05 06|07 08|09 10";
    QTest::newRow("12 over 5 down") << 12 << 5 << false << "12 11|10 09|08 07|06 05|04 03";
    // With fewer blocks than silo bodies no body gets a block, yet all six empty groups remain.
    QTest::newRow("3 over 6 up") << 3 << 6 << true << "|||||";
    QTest::newRow("3 over 6 down") << 3 << 6 << false << "|||||";
    QTest::newRow("6 over 1 up") << 6 << 1 << true << "01 02 03 04 05 06";
    QTest::newRow("6 over 1 down") << 6 << 1 << false << "06 05 04 03 02 01";
    QTest::newRow("10 over 5 up") << 10 << 5 << true << "01 02|03 04|05 06|07 08|09 10";
    QTest::newRow("10 over 5 down") << 10 << 5 << false << "10 09|08 07|06 05|04 03|02 01";
    // 256 blocks over one silo body checks that the descending count reaches block 01 without
    // wrapping past the stored value 0.
    QTest::newRow("256 over 1 down ends at 01") << 256 << 1 << false << [] {
        QStringList texts;
        for (int block = 256; block >= 1; --block)
            texts << QStringLiteral("%1").arg(block, 2, 10, QLatin1Char('0'));
        return texts.join(' ');
    }();
}

void TestHardCfgRules::spread() {
    QFETCH(int, blocks);
    QFETCH(int, siloBins);
    QFETCH(bool, ascending);
    QFETCH(QString, shown);
    HardCfgRules rules;
    // The call must leave at least one silo body, since the next line writes into FSilos[0].
    rules.BlockCountChanged(siloBins);
    rules.FSilos[0] = {200}; // spreading starts from an empty placement
    if (ascending)
        rules.SpreadAscending(blocks, siloBins);
    else
        rules.SpreadDescending(blocks, siloBins);
    QCOMPARE(Shown(rules.FSilos), shown);
}

void TestHardCfgRules::blockCountEmptiesEverySiloBody() {
    // Changing the block count clears the blocks but keeps the number of silo bodies, here three
    // empty groups.
    HardCfgRules rules = WithSilos({{0, 1}, {2}, {}});
    rules.BlockCountChanged(4);
    QCOMPARE(Shown(rules.FSilos), QString("|||"));
}

void TestHardCfgRules::siloCountKeepsTheRemainingSiloBodies() {
    // Shrinking to 3 drops bodies 4 to 6 with their blocks; growing back to 6 adds empty bodies,
    // not the old contents.
    HardCfgRules rules = WithSilos({{0}, {1}, {2}, {3}, {4}, {5}});
    rules.SiloCountChanged(3);
    rules.SiloCountChanged(6);
    QCOMPARE(Shown(rules.FSilos), QString("01|02|03|||"));
}

void TestHardCfgRules::availableLeavesOutEveryPlacedBlock() {
    // Silo body 2 holds 03 04, silo body 3 holds 05; a block beyond the count is passed over.
    const HardCfgRules rules = WithSilos({{}, {2, 3}, {4, 200}});
    QCOMPARE(rules.Available(8), (std::vector<int>{0, 1, 5, 6, 7}));
    // With no placement, every block below the count is offered, in ascending order.
    QCOMPARE(HardCfgRules().Available(3), (std::vector<int>{0, 1, 2}));
}

void TestHardCfgRules::cells_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("lime");
    // Row 0 numbers the columns from 1; from row 1 down a column lists its silo body's blocks
    // one-based, so {0, 9} gives "01" then "10". Only cells holding a block are lime; rows past a
    // body's blocks and empty bodies give an empty, plain cell.
    QTest::newRow("header 1") << 0 << 0 << "01" << false;
    QTest::newRow("header 12") << 11 << 0 << "12" << false;
    QTest::newRow("block 0") << 0 << 1 << "01" << true;
    QTest::newRow("second block") << 0 << 2 << "10" << true;
    QTest::newRow("block 255") << 1 << 1 << "256" << true;
    QTest::newRow("missing block") << 0 << 3 << "" << false;
    QTest::newRow("empty silo body") << 2 << 1 << "" << false;
}

void TestHardCfgRules::cells() {
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(bool, lime);
    const HardCfgRules rules = WithSilos({{0, 9}, {255}, {}});
    const HardCfgCell cell = rules.Cell(column, row);
    QCOMPARE(cell.Text, text);
    QCOMPARE(cell.Lime, lime);
}

void TestHardCfgRules::columnWidth_data() {
    QTest::addColumn<int>("gridWidth");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("expected");
    // (width - 2 * columns - 14) div columns, never below the width of "99" (here 16).
    QTest::newRow("500 wide, 5 columns") << 500 << 5 << 95;
    // (301 - 6 - 14) div 3 = 281 div 3 = 93.
    QTest::newRow("301 wide, 3 columns") << 301 << 3 << 93;
    // (200 - 64 - 14) div 32 = 3, below the floor, so 16.
    QTest::newRow("narrow: the floor") << 200 << 32 << 16;
    // 10 - 4 - 14 is negative, so the floor of 16 applies.
    QTest::newRow("narrower than the margins") << 10 << 2 << 16;
}

void TestHardCfgRules::columnWidth() {
    QFETCH(int, gridWidth);
    QFETCH(int, columns);
    QFETCH(int, expected);
    QCOMPARE(HardCfgRules::ColumnWidth(gridWidth, columns, 16), expected);
}

void TestHardCfgRules::clearingTheAirBoxUnsetsAllThree() {
    HardCfgRules rules;
    rules.FAirMB = 2;
    rules.FAirDev = 1;
    rules.FAirTIT = 0;
    // Checking the box leaves the three air numbers as they were; only clearing it sets all three
    // to -1.
    rules.AirUsedChanged(true);
    QCOMPARE(std::vector<int>({rules.FAirMB, rules.FAirDev, rules.FAirTIT}),
             std::vector<int>({2, 1, 0}));
    rules.AirUsedChanged(false);
    QCOMPARE(std::vector<int>({rules.FAirMB, rules.FAirDev, rules.FAirTIT}),
             std::vector<int>({-1, -1, -1}));
}

void TestHardCfgRules::writeToKeepsFileValues() {
    // Silo bodies 1 and 2 share block 7 with only 5 blocks, and the air block lies beyond the
    // count: nothing is checked, everything goes back as it was.
    HardConfig hard = Hard(5, {{6}, {6, 0}, {1}});
    HardCfgRules rules;
    rules.SiloCountChanged(3);
    rules.LoadPlacement(hard);
    rules.FAirMB = 9;
    rules.FAirDev = 0;
    rules.FAirTIT = 5;
    // The four numbers land as silo-body count, block count, cables per block and sensors per
    // cable: with 2 silo bodies the third body {1} is cut off, giving "07|07 01", and 3 and 4
    // replace the 4 and 6 from Hard.
    rules.WriteTo(hard, {2, 5, 3, 4});
    QCOMPARE(Shown(hard.BlocksInSiloBins), QString("07|07 01"));
    QCOMPARE(hard.BlockCount, 5);
    QCOMPARE(hard.CablesPerBlock, 3);
    QCOMPARE(hard.SensorsPerCable, 4);
    QCOMPARE(std::vector<int>({hard.AirBlock, hard.AirCable, hard.AirSensor}),
             std::vector<int>({9, 0, 5}));
}

void TestHardCfgRules::emptiedSiloBodies() {
    const HardConfig hard = Hard(6, {{0}, {}, {1, 2}, {3}});
    // Silo body 1 loses its block, 2 had none, 3 keeps, 4 is removed rather than emptied.
    const HardCfgRules rules = WithSilos({{}, {}, {1}});
    // Listed are zero-based silo bodies that held blocks in the file and hold none now; body 1 had
    // none and body 4 is beyond the new count, so only 0 remains.
    QCOMPARE(rules.EmptiedSiloBins(hard), std::vector<int>{0});
    // Every body that had blocks still has some, so nothing is listed.
    QVERIFY(WithSilos({{5}, {}, {1}, {3}}).EmptiedSiloBins(hard).empty());
}

QTEST_APPLESS_MAIN(TestHardCfgRules)
#include "test_hardcfg_rules.moc"
