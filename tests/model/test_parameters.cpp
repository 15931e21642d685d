/*
 * Checks the parameter model. It covers the values SetDefaults gives, how HardConfig keeps or
 * drops per-body block lists as the silo body count changes, the limits and messages of its count
 * setters, and its index checks. It also covers packing typed silo numbers into Int32 variants and
 * printing them back, the air sensor test, and which fields IsComplete needs. Every slot builds
 * its own Parameters or HardConfig, so no state passes between slots. Each `_data` slot feeds rows
 * to the slot of the same name.
 */
#include "model/Parameters.h"
#include "model/script/PSExpress.h"

#include <QtTest>

class TestParameters : public QObject {
    Q_OBJECT
private slots:
    void defaults();
    void siloBinCount();
    void countLimits_data();
    void countLimits();
    void siloBinBlocksIndex();
    void siloNoToStr_data();
    void siloNoToStr();
    void packSiloNo_data();
    void packSiloNo();
    void airSensor();
    void isComplete();
};

void TestParameters::defaults() {
    Parameters p;
    // A non-zero AvgPeriod is set before SetDefaults so that the last check of this slot shows
    // SetDefaults puts it back to 0 rather than leaving it as it was.
    p.AvgPeriod = 60;
    p.SetDefaults();
    QCOMPARE(p.DataFile, std::string());
    QCOMPARE(p.DBAutoExport, false);
    QCOMPARE(p.Hard.AirBlock, -1);
    QCOMPARE(p.Hard.AirCable, -1);
    QCOMPARE(p.Hard.AirSensor, -1);
    QCOMPARE(p.Hard.BlockCount, 12);
    QCOMPARE(p.Hard.CablesPerBlock, 12);
    QCOMPARE(p.Hard.Period, 2400);
    // By default there are six silo bodies and none of them has blocks assigned yet.
    QCOMPARE(p.Hard.SiloBinCount(), 6);
    for (int i = 0; i < 6; ++i) {
        QVERIFY(p.Hard.SiloBinBlocks(i).empty());
    }
    QCOMPARE(p.Hard.SensorsPerCable, 6);
    QCOMPARE(p.ControllerMode, 0);
    QCOMPARE(p.Resistor, 100);
    QCOMPARE(p.U1k, 1.0);
    QCOMPARE(p.U2k, 1.0);
    QCOMPARE(p.PollsPerMeasure, 1);
    QCOMPARE(p.PauseOn, 1000);
    QCOMPARE(p.PauseOff, 4000);
    QCOMPARE(p.PauseRequest, 0);
    QCOMPARE(p.SelectTimeout, 1000);
    QCOMPARE(p.DataTimeout, 700);
    QCOMPARE(p.ArchClearTimeout, 10);
    QCOMPARE(p.ArchSilosPerRequest, 5);
    QCOMPARE(p.ArchAddress, 0);
    QCOMPARE(p.Tmax, 30);
    QCOMPARE(p.CheckT1 + p.CheckT2 + p.CheckT3, 0);
    QCOMPARE(p.UseCheckSpeed, false);
    QCOMPARE(p.CheckSpeed, 0.5);
    QCOMPARE(p.ColorMaxT, TColor(0x0000FF));
    QCOMPARE(p.ColorCheckT1 | p.ColorCheckT2 | p.ColorCheckT3, TColor(0));
    QCOMPARE(p.ColorX, TColor(0x808080));
    QCOMPARE(p.ColorKz, TColor(0x000080));
    QCOMPARE(p.ColorSpeed, TColor(0x0000FF));
    QCOMPARE(p.Decimals, 3);
    QVERIFY(p.Requisites.District.empty() && p.Requisites.City.empty() &&
            p.Requisites.Elevator.empty() && p.Requisites.Region.empty());
    QCOMPARE(p.AxisMin, 0.0);
    QCOMPARE(p.AxisMax, 0.0);
    for (const SeriesParam& line : p.Lines) {
        QCOMPARE(line.LineWidth, 1);
        QCOMPARE(line.Color, TColor(0x00FF00));
        QCOMPARE(line.ShowPoints, false);
        QCOMPARE(line.PointStyle, 0);
    }
    QCOMPARE(p.ProcedureText, DefaultProcedureText());
    // The default procedure text uses CRLF line ends, so code that splits or compares it must
    // expect "\r\n".
    QVERIFY(p.ProcedureText.find("\r\n") != std::string::npos);
    QCOMPARE(p.AvgPeriod, 0);
}

void TestParameters::siloBinCount() {
    HardConfig hard;
    hard.SetSiloBinCount(6);
    for (int i = 0; i < 6; ++i) {
        hard.SiloBinBlocks(i) = {std::uint8_t(i), std::uint8_t(i + 10)};
    }
    // Shrinking to 3 keeps the first three lists: body 2 still holds {2, 12}. Growing back to 6
    // gives bodies 3 to 5 empty lists, not the ones dropped, while body 0 keeps {0, 10}.
    hard.SetSiloBinCount(3);
    QCOMPARE(hard.SiloBinCount(), 3);
    QCOMPARE(hard.SiloBinBlocks(2), (BlockInSiloBin{2, 12}));
    hard.SetSiloBinCount(6);
    QCOMPARE(hard.SiloBinBlocks(0), (BlockInSiloBin{0, 10}));
    QVERIFY(hard.SiloBinBlocks(3).empty());
    QVERIFY(hard.SiloBinBlocks(5).empty());
}

void TestParameters::countLimits_data() {
    QTest::addColumn<QString>("setter");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("error"); // empty: accepted
    // Each expected text is compared character for character with Exception::Message, so it must
    // match the setter's wording exactly. An empty text marks a count that must be accepted.
    const QString cables = "Термоподвесок может быть от 1 до 12";
    const QString sensors = "Дтчиков в термоподвеске может быть от 1 до 6";
    const QString bins = "Силкорпусов может быть от 1 до 32";
    const QString blocks = "Локальных блоков может быть от 1 до 256";
    QTest::newRow("cables 12") << "cables" << 12 << "";
    QTest::newRow("cables 13") << "cables" << 13 << cables;
    QTest::newRow("cables 0") << "cables" << 0 << cables;
    QTest::newRow("sensors 1") << "sensors" << 1 << "";
    QTest::newRow("sensors 7") << "sensors" << 7 << sensors;
    QTest::newRow("bins 32") << "bins" << 32 << "";
    QTest::newRow("bins 33") << "bins" << 33 << bins;
    QTest::newRow("bins 0") << "bins" << 0 << bins;
    QTest::newRow("blocks 256") << "blocks" << 256 << "";
    QTest::newRow("blocks 257") << "blocks" << 257 << blocks;
    QTest::newRow("blocks 0") << "blocks" << 0 << blocks;
    QTest::newRow("blocks -1") << "blocks" << -1 << blocks;
}

void TestParameters::countLimits() {
    QFETCH(QString, setter);
    QFETCH(int, count);
    QFETCH(QString, error);
    Parameters p;
    p.SetDefaults();
    const HardConfig before = p.Hard;
    // Reads back the value the named setter governs. Any setter other than the first three falls
    // through to BlockCount.
    auto field = [&](const HardConfig& h) {
        if (setter == "cables") return h.CablesPerBlock;
        if (setter == "sensors") return h.SensorsPerCable;
        if (setter == "bins") return h.SiloBinCount();
        return h.BlockCount;
    };
    try {
        if (setter == "cables") p.Hard.SetCablesPerBlock(count);
        if (setter == "sensors") p.Hard.SetSensorsPerCable(count);
        if (setter == "bins") p.Hard.SetSiloBinCount(count);
        if (setter == "blocks") p.Hard.SetBlockCount(count);
        // Reaching this line means the setter did not throw, which is a failure when the row
        // expects an error.
        QVERIFY2(error.isEmpty(), "accepted a count outside the limits");
        QCOMPARE(field(p.Hard), count);
    } catch (const Exception& e) {
        // A rejected count must raise the expected message and leave the field as it was before
        // the call. For example, "bins 33" keeps the default count of 6.
        QCOMPARE(QString::fromStdString(e.Message()), error);
        QCOMPARE(field(p.Hard), field(before));
    }
}

void TestParameters::siloBinBlocksIndex() {
    HardConfig hard;
    hard.SetSiloBinCount(2);
    // Valid indices run from 0 to count - 1. With two bodies, 2 and -1 are both out of range and
    // throw ERangeError.
    QVERIFY_THROWS_EXCEPTION(ERangeError, hard.SiloBinBlocks(2));
    QVERIFY_THROWS_EXCEPTION(ERangeError, hard.SiloBinBlocks(-1));
}

void TestParameters::siloNoToStr_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<QString>("text");
    // The top four bits of the Int32 hold the number of digits to print and the low 28 bits hold
    // the number. So 0x30000007 prints 7 padded to three digits, "007". A top nibble of 0, as in
    // 12, prints the number with no padding.
    QTest::newRow("three digits") << int(VarType::Int32) << 0x30000007LL << "007";
    QTest::newRow("one digit zero") << int(VarType::Int32) << 0x10000000LL << "0";
    QTest::newRow("plain zero") << int(VarType::Int32) << 0LL << "0";
    QTest::newRow("no count") << int(VarType::Int32) << 12LL << "12";
    QTest::newRow("fifteen digits") << int(VarType::Int32) << qlonglong(0xF0000000u | 42)
                                    << "000000000000042";
    QTest::newRow("16-bit") << int(VarType::Int16) << 25LL << "25";
    QTest::newRow("8-bit") << int(VarType::Int8) << 5LL << "5";
    // The digit count is read the same way from unsigned 32-bit and 64-bit values: 0x20000003
    // gives "03" for both.
    QTest::newRow("unsigned 32-bit") << int(VarType::UInt32) << qlonglong(0x20000003u) << "03";
    QTest::newRow("64-bit") << int(VarType::Int64) << 0x20000003LL << "03";
}

void TestParameters::siloNoToStr() {
    QFETCH(int, kind);
    QFETCH(qlonglong, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(SiloNoToStr(Variant::Int(VarType(kind), value))), text);
}

void TestParameters::packSiloNo_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("packed");
    QTest::addColumn<qlonglong>("value");
    // Empty text still packs to Int32 0. That value prints as "0", so the slot below skips the
    // round-trip check for it.
    QTest::newRow("empty") << "" << true << 0LL;
    QTest::newRow("zero") << "0" << true << 0x10000000LL;
    QTest::newRow("leading zeros") << "007" << true << 0x30000007LL;
    // 268435455 is 0x0FFFFFF, the largest value that fits in 28 bits. With nine digits it packs to
    // 0x9FFFFFFF, and subtracting 2^32 gives the negative value a signed Int32 holds. 268435456
    // needs 29 bits and stays as text.
    QTest::newRow("largest") << "268435455" << true << 0x9FFFFFFFLL - 0x100000000LL;
    QTest::newRow("too large") << "268435456" << false << 0LL;
    // Sixteen digits cannot be counted in four bits, whose largest value is 15, so the text stays
    // a string. Fifteen digits still pack, giving 0xF0000001.
    QTest::newRow("sixteen digits") << "0000000000000001" << false << 0LL;
    QTest::newRow("fifteen digits") << "000000000000001" << true << 0xF0000001LL - 0x100000000LL;
    QTest::newRow("dash") << "12-3" << false << 0LL;
    QTest::newRow("negative") << "-5" << false << 0LL;
    QTest::newRow("blank") << " 12" << false << 0LL;
    QTest::newRow("letters") << "12а" << false << 0LL;
}

void TestParameters::packSiloNo() {
    QFETCH(QString, typed);
    QFETCH(bool, packed);
    QFETCH(qlonglong, value);
    const std::string text = typed.toStdString();
    // Text that packs must come back from SiloNoToStr exactly as typed. Text that does not pack,
    // such as blanks, signs, dashes or letters, is kept as a String variant and printed unchanged.
    Variant v = PackSiloNo(text);
    if (packed) {
        QCOMPARE(v.Type(), VarType::Int32);
        QCOMPARE(qlonglong(v.IntValue()), value);
        if (!text.empty()) {
            QCOMPARE(SiloNoToStr(v), text); // what was typed comes back
        }
    } else {
        QCOMPARE(v.Type(), VarType::String);
        QCOMPARE(SiloNoToStr(v), text);
    }
}

void TestParameters::airSensor() {
    HardConfig hard;
    hard.AirBlock = hard.AirCable = hard.AirSensor = 0;
    QVERIFY(hard.HasAirSensor());
    // Each pass sets one of the three indices to -1 on a copy. A single missing index is enough
    // for HasAirSensor to report no air sensor.
    for (int i = 0; i < 3; ++i) {
        HardConfig h = hard;
        (i == 0 ? h.AirBlock : i == 1 ? h.AirCable : h.AirSensor) = -1;
        QVERIFY(!h.HasAirSensor());
    }
}

void TestParameters::isComplete() {
    Parameters p;
    p.SetDefaults();
    p.Requisites = {"Район", "Город", "Элеватор", "Область"};
    p.SetDataFile("/tmp/a.dat");
    QVERIFY(p.IsComplete());
    std::string* fields[] = {&p.Requisites.District, &p.Requisites.City, &p.Requisites.Elevator,
                             &p.Requisites.Region, &p.DataFile};
    // Each field is cleared in turn and then restored, so every failure of IsComplete is caused by
    // that one empty field alone.
    for (std::string* f : fields) {
        std::string keep = *f;
        f->clear();
        QVERIFY(!p.IsComplete());
        *f = keep;
    }
    // SiloNoToStr of the empty and the null value, and of a text.
    QCOMPARE(SiloNoToStr(Variant()), std::string());
    QCOMPARE(SiloNoToStr(Variant::Null()), std::string());
    QCOMPARE(SiloNoToStr(Variant::Text("12-3")), std::string("12-3"));
}

QTEST_APPLESS_MAIN(TestParameters)
#include "test_parameters.moc"
