/*
 * Checks how the calibration coefficients and archive points of a TSiloBin tree travel through a
 * TypedWriter/TypedReader byte stream. Each test builds a tree with TreeShape and either saves it
 * through Written (SaveCoeffs, SaveArchive) or writes a stream by hand. It then loads the stream
 * back (LoadCoeffs, LoadArchive) and checks the tree. ReadThenMarker shows that a load consumed
 * exactly its own part, including surplus cables or sensors. Streams with missing parts must leave
 * the remaining values as they were, and cut or damaged streams must raise "Stream read error"
 * while keeping what had been read.
 */
#include "StreamTestSupport.h"

#include "model/stream/StreamErrors.h"
#include "model/stream/TreeStreams.h"

#include <QBuffer>
#include <QtTest>

#include <functional>

namespace {

// Reads with `read`, then expects the marker 77 right after what it read.
void ReadThenMarker(const QByteArray& bytes, const std::function<void(TypedReader&)>& read) {
    // QBuffer needs a non-const QByteArray, so it reads from a copy.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TypedReader reader(buffer);
    read(reader);
    // If the load read too little or too much, for example leaving surplus cables unread, the next
    // integer would not be 77; AtEnd then shows nothing follows it.
    QCOMPARE(reader.ReadInteger(), 77);
    QVERIFY(reader.AtEnd());
}

} // namespace

class TestTreeStreams : public QObject {
    Q_OBJECT
private slots:
    void coefficientExample();
    void newCableSiloNumber();
    void coeffCables_data();
    void coeffCables();
    void coeffSensors_data();
    void coeffSensors();
    void coeffsCutShort_data();
    void coeffsCutShort();
    void foreignSiloNumbersWriteBack_data();
    void foreignSiloNumbersWriteBack();
    void archiveBytes();
    void archiveCablesAndSensors_data();
    void archiveCablesAndSensors();
    void archiveFirstPointAtTimeZero();
    void damagedArchive_data();
    void damagedArchive();

private:
    // Passed to every archive load, so all tests apply the same reading rules.
    const ReadingRules m_rules = DefaultRules();
};

void TestTreeStreams::coefficientExample() {
    // One cable whose silo number was typed "12" (packed 0x2000000C), one sensor DT 0, K 1, R0 0.
    const HardConfig hard = TreeShape({{0}}, 1, 1);
    TSiloBin siloBin(1, hard);
    siloBin.GetDev(0).SetSiloNo(Variant::Int32(0x2000000C));
    const QByteArray expected = Hex("02 01  04 0C 00 00 20  02 01"
                                    "05 00 00 00 00 00 00 00 00 00 00"
                                    "05 00 00 00 00 00 00 00 80 FF 3F"
                                    "05 00 00 00 00 00 00 00 00 00 00");
    QCOMPARE(Written([&](TypedWriter& w) { SaveCoeffs(siloBin, w); }), expected);

    TSiloBin back(1, hard);
    // The preset values differ from those in the stream, so the checks below prove that LoadCoeffs
    // overwrote them.
    back.GetDev(0).GetTIT(0)->SetCalibration(1.5, 2.0, 100.0);
    // The two appended bytes are the marker that ReadThenMarker reads back as the integer 77.
    ReadThenMarker(expected + Hex("02 4D"), [&](TypedReader& r) { LoadCoeffs(back, r); });
    QVERIFY(back.GetDev(0).SiloNo() == Variant::Int32(0x2000000C));
    const TTIT& tit = *back.GetDev(0).GetTIT(0);
    QCOMPARE(tit.DT(), 0.0);
    QCOMPARE(tit.K(), 1.0);
    QCOMPARE(tit.R0(), 0.0);
}

void TestTreeStreams::newCableSiloNumber() {
    const HardConfig hard = TreeShape({{0}}, 1, 1);
    TSiloBin siloBin(1, hard);
    // A cable whose silo number was never set still writes a silo number, and its bytes begin the
    // stream this way.
    QVERIFY(Written([&](TypedWriter& w) {
                SaveCoeffs(siloBin.GetDev(0), w);
            }).startsWith(Hex("02 00 02 01")));
    // Read back as an 8-bit signed 0, written again as 02 00.
    TSiloBin back(1, hard);
    const QByteArray bytes = Written([&](TypedWriter& w) { SaveCoeffs(siloBin, w); });
    ReadThenMarker(bytes + Hex("02 4D"), [&](TypedReader& r) { LoadCoeffs(back, r); });
    // After the round trip the unset number has become an Int8 variant.
    QCOMPARE(int(back.GetDev(0).SiloNo().Type()), int(VarType::Int8));
    // Saving the loaded tree reproduces the first stream byte for byte.
    QCOMPARE(Written([&](TypedWriter& w) { SaveCoeffs(back, w); }), bytes);
}

void TestTreeStreams::coeffCables_data() {
    QTest::addColumn<int>("streamCables");
    QTest::newRow("14 into 12") << 14;
    QTest::newRow("10 into 12") << 10;
    QTest::newRow("0 into 12") << 0;
}

void TestTreeStreams::coeffCables() {
    QFETCH(int, streamCables);
    // The tree always has 12 cables with one sensor each; the stream's cable count is what varies.
    const HardConfig hard = TreeShape({{0}}, 12, 1);
    TSiloBin siloBin(1, hard);
    // Silo number 5 and calibration 9 mark the cables that the stream must not touch.
    for (int i = 0; i < 12; ++i) {
        siloBin.GetDev(i).SetSiloNo(Variant::Int32(5));
        siloBin.GetDev(i).GetTIT(0)->SetCalibration(9, 9, 9);
    }
    const QByteArray bytes = Written([&](TypedWriter& w) {
        w.WriteInteger(streamCables);
        for (int i = 0; i < streamCables; ++i) {
            // Cable i gets silo number 100000 + i, then one sensor with DT i, K 1, R0 50.
            w.WriteVariant(Variant::Int32(100000 + i));
            w.WriteInteger(1);
            w.WriteFloat(i);
            w.WriteFloat(1.0);
            w.WriteFloat(50.0);
        }
        w.WriteInteger(77);
    });
    // With 14 cables, the two extra cables must be read and dropped for the marker to be found.
    // With 10 or 0, cables from streamCables up keep silo number 5 and DT 9.
    ReadThenMarker(bytes, [&](TypedReader& r) { LoadCoeffs(siloBin, r); });
    for (int i = 0; i < 12; ++i) {
        const TDev& dev = siloBin.GetDev(i);
        if (i < streamCables) {
            QVERIFY(dev.SiloNo() == Variant::Int32(100000 + i));
            QCOMPARE(dev.GetTIT(0)->DT(), double(i));
            QCOMPARE(dev.GetTIT(0)->R0(), 50.0);
        } else {
            QVERIFY(dev.SiloNo() == Variant::Int32(5));
            QCOMPARE(dev.GetTIT(0)->DT(), 9.0);
        }
    }
}

void TestTreeStreams::coeffSensors_data() {
    QTest::addColumn<int>("streamSensors");
    QTest::newRow("8 into 6") << 8;
    QTest::newRow("4 into 6") << 4;
}

void TestTreeStreams::coeffSensors() {
    QFETCH(int, streamSensors);
    // One cable with six sensors; the stream carries 8 or 4 sensors for it.
    const HardConfig hard = TreeShape({{0}}, 1, 6);
    TSiloBin siloBin(1, hard);
    TDev& dev = siloBin.GetDev(0);
    for (int j = 0; j < 6; ++j) {
        dev.GetTIT(j)->SetCalibration(9, 9, 9);
    }
    const QByteArray bytes = Written([&](TypedWriter& w) {
        // A text silo number must come back as the same text variant.
        w.WriteVariant(Variant::Text("12-3"));
        w.WriteInteger(streamSensors);
        for (int j = 0; j < streamSensors; ++j) {
            w.WriteFloat(j * 0.5);
            w.WriteFloat(1.0 + j);
            w.WriteFloat(100.0 + j);
        }
        w.WriteInteger(77);
    });
    // Sensors beyond the tree's six must be read past; with 4 in the stream, sensors 4 and 5 keep
    // K 9.
    ReadThenMarker(bytes, [&](TypedReader& r) { LoadCoeffs(dev, r); });
    QVERIFY(dev.SiloNo() == Variant::Text("12-3"));
    for (int j = 0; j < 6; ++j) {
        const TTIT& tit = *dev.GetTIT(j);
        if (j < streamSensors) {
            QCOMPARE(tit.DT(), j * 0.5);
            QCOMPARE(tit.K(), 1.0 + j);
            QCOMPARE(tit.R0(), 100.0 + j);
        } else {
            QCOMPARE(tit.K(), 9.0);
        }
    }
}

void TestTreeStreams::coeffsCutShort_data() {
    // A stream for one sensor that ends after 0, 1, 2 or 3 of its values (DT 1,5, K 2, R0 100),
    // or inside the second.
    QTest::addColumn<int>("valuesWhole");
    QTest::addColumn<bool>("cutInsideValue");
    QTest::newRow("none") << 0 << false;
    QTest::newRow("DT") << 1 << false;
    QTest::newRow("DT, cut inside K") << 1 << true;
    QTest::newRow("DT and K") << 2 << false;
    QTest::newRow("all three") << 3 << false;
}

// The values read before the end stay, the others keep what the sensor had; the read fails with
// "Stream read error" unless all three came.
void TestTreeStreams::coeffsCutShort() {
    QFETCH(int, valuesWhole);
    QFETCH(bool, cutInsideValue);
    const HardConfig hard = TreeShape({{0}}, 1, 1);
    TSiloBin siloBin(1, hard);
    TTIT& tit = *siloBin.GetDev(0).GetTIT(0);
    tit.SetCalibration(9, 9, 9);
    const double values[] = {1.5, 2.0, 100.0};
    // One cable with silo number 7 and one sensor, followed by only the first valuesWhole of its
    // three values.
    QByteArray bytes = Written([&](TypedWriter& w) {
        w.WriteInteger(1);
        w.WriteVariant(Variant::Int32(7));
        w.WriteInteger(1);
        for (int i = 0; i < valuesWhole; ++i)
            w.WriteFloat(values[i]);
    });
    // Adds the start of one more value, too short to complete it.
    if (cutInsideValue)
        bytes += Hex("05 00 00 00");
    const QString error = ReadError(bytes, [&](TypedReader& r) { LoadCoeffs(siloBin, r); });
    // Example: with valuesWhole 1, the read fails, DT becomes 1.5, and K and R0 keep 9.
    QCOMPARE(error, valuesWhole == 3 ? QString() : QString("Stream read error"));
    QCOMPARE(tit.DT(), valuesWhole > 0 ? 1.5 : 9.0);
    QCOMPARE(tit.K(), valuesWhole > 1 ? 2.0 : 9.0);
    QCOMPARE(tit.R0(), valuesWhole > 2 ? 100.0 : 9.0);
}

void TestTreeStreams::foreignSiloNumbersWriteBack_data() {
    // Silo numbers of kinds our program never writes itself: each is saved as it came, so a later
    // save of the calibration file cannot fail.
    QTest::addColumn<QByteArray>("siloNo");
    QTest::newRow("byte array") << Hex("0A 03 00 00 00 01 02 03");
    QTest::newRow("null") << Hex("00");
    QTest::newRow("empty") << Hex("0D");
    QTest::newRow("int64") << Hex("13 00 00 00 00 01 00 00 00");
    QTest::newRow("currency") << Hex("10 98 3A 00 00 00 00 00 00");
    QTest::newRow("wide text") << Hex("12 02 00 00 00 01 04 36 04");
    QTest::newRow("true") << Hex("09");
}

void TestTreeStreams::foreignSiloNumbersWriteBack() {
    QFETCH(QByteArray, siloNo);
    const HardConfig hard = TreeShape({{0}}, 1, 1);
    // Each foreign silo number is followed by the same one-sensor block as in coefficientExample.
    const QByteArray bytes = Hex("02 01") + siloNo +
                             Hex("02 01"
                                 "05 00 00 00 00 00 00 00 00 00 00"
                                 "05 00 00 00 00 00 00 00 80 FF 3F"
                                 "05 00 00 00 00 00 00 00 00 00 00");
    TSiloBin siloBin(1, hard);
    ReadThenMarker(bytes + Hex("02 4D"), [&](TypedReader& r) { LoadCoeffs(siloBin, r); });
    // Saving must give back the exact bytes that were read, silo number included.
    QCOMPARE(Written([&](TypedWriter& w) { SaveCoeffs(siloBin, w); }), bytes);
}

void TestTreeStreams::archiveBytes() {
    const HardConfig hard = TreeShape({{0}}, 1, 1);
    TSiloBin siloBin(1, hard);
    // A single point whose time is kNoData and whose value is 1.25.
    siloBin.GetDev(0).GetTIT(0)->LoadArch({{kNoData, 1.25}}, m_rules);
    const QByteArray expected = Hex("02 01  02 01  02 01"
                                    "11 00 00 00 00 00 00 F4 3F"
                                    "15 00 00 00 00 00 38 8F C0");
    // SaveArchive must produce exactly the byte table above for that point.
    QCOMPARE(Written([&](TypedWriter& w) { SaveArchive(siloBin, w); }), expected);
}

void TestTreeStreams::archiveCablesAndSensors_data() {
    QTest::addColumn<int>("streamCables");
    QTest::addColumn<int>("streamSensors");
    // The tree has 2 cables of 6 sensors; 3 and 8 exceed that, while 1 and 4 fall short.
    QTest::newRow("surplus cables and sensors") << 3 << 8;
    QTest::newRow("missing cables and sensors") << 1 << 4;
}

void TestTreeStreams::archiveCablesAndSensors() {
    QFETCH(int, streamCables);
    QFETCH(int, streamSensors);
    const HardConfig hard = TreeShape({{0}}, 2, 6);
    TSiloBin siloBin(1, hard);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 6; ++j) {
            // Two points per sensor beforehand, so sensors the stream does not reach can be told
            // apart.
            siloBin.GetDev(i).GetTIT(j)->LoadArch({{-1.0, 1.0}, {-2.0, 2.0}}, m_rules);
        }
    }
    // Sensor j of cable i gets i + 1 points of value 10 i + j, the times falling.
    const QByteArray bytes = Written([&](TypedWriter& w) {
        w.WriteInteger(streamCables);
        for (int i = 0; i < streamCables; ++i) {
            w.WriteInteger(streamSensors);
            for (int j = 0; j < streamSensors; ++j) {
                w.WriteInteger(i + 1);
                for (int p = i; p >= 0; --p) {
                    // Times are written from 45000 + i down to 45000, so the checks below show
                    // that loading puts the earliest point first.
                    w.WriteDate(45000.0 + p);
                    w.WriteDouble(10.0 * i + j);
                }
            }
        }
        w.WriteInteger(77);
    });
    ReadThenMarker(bytes, [&](TypedReader& r) { LoadArchive(siloBin, r, m_rules); });
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 6; ++j) {
            const TTIT& tit = *siloBin.GetDev(i).GetTIT(j);
            if (i < streamCables && j < streamSensors) {
                // Sensors the stream reached hold only the stream's points, and they are averaged
                // over all of them.
                QCOMPARE(tit.ArchCount(), i + 1);
                QCOMPARE(tit.Arch()[0].Time, 45000.0);
                QCOMPARE(tit.Arch()[0].Value, 10.0 * i + j);
                QCOMPARE(tit.AvgCount(), i + 1);
            } else {
                // Sensors the stream did not reach keep both points they had.
                QCOMPARE(tit.ArchCount(), 2);
                QCOMPARE(tit.Arch()[1].Value, -2.0);
            }
        }
    }
}

void TestTreeStreams::archiveFirstPointAtTimeZero() {
    const HardConfig hard = TreeShape({{0}}, 1, 1);
    TSiloBin siloBin(1, hard);
    // Three points written at times 0, 3 and 2, with no sensor or cable counts, since LoadArchive
    // here reads into one sensor.
    const QByteArray bytes = Written([&](TypedWriter& w) {
        w.WriteInteger(3);
        w.WriteDate(0.0);
        w.WriteDouble(5.0);
        w.WriteDate(3.0);
        w.WriteDouble(1.0);
        w.WriteDate(2.0);
        w.WriteDouble(2.0);
        w.WriteInteger(77);
    });
    TTIT& tit = *siloBin.GetDev(0).GetTIT(0);
    ReadThenMarker(bytes, [&](TypedReader& r) { LoadArchive(tit, r, m_rules); });
    QCOMPARE(tit.ArchCount(), 3);
    // The time-0 point stays first with value 5, and the other two follow in time order, 2 and
    // then 3.
    QCOMPARE(tit.Arch()[0].Value, 5.0);
    QCOMPARE(tit.Arch()[1].Time, 2.0);
    QCOMPARE(tit.Arch()[2].Time, 3.0);
}

void TestTreeStreams::damagedArchive_data() {
    // A stream cut short or with a damaged count: the read fails with "Stream read error" (and
    // quickly: no reservation for two thousand million points); the sensor being read ends with
    // the points read so far, sorted and averaged.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pointsRead");
    // Two points in the stream's own encoding, written latest first.
    const QByteArray twoPoints = Hex("11 00 00 00 00 00 00 08 40  15 00 00 00 00 00 00 F0 3F"
                                     "11 00 00 00 00 00 00 F0 3F  15 00 00 00 00 00 00 00 40");
    // The count claims far more points than follow; the read must fail when the bytes run out
    // after two points.
    QTest::newRow("damaged point count") << Hex("02 01 02 01 04 FF FF FF 7F") + twoPoints << 2;
    // A count of three points where the third is cut after a few bytes.
    QTest::newRow("cut inside a point")
        << Hex("02 01 02 01 02 03") + twoPoints + Hex("11 00 00") << 2;
    QTest::newRow("damaged cable count") << Hex("04 FF FF FF 7F 02 01 02 02") + twoPoints << 2;
    // The sensor count is damaged before any point comes, so no point is read.
    QTest::newRow("damaged sensor count") << Hex("02 01 04 FF FF FF 7F 02 00 02 00") << 0;
}

void TestTreeStreams::damagedArchive() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, pointsRead);
    const HardConfig hard = TreeShape({{0}}, 1, 1);
    TSiloBin siloBin(1, hard);
    TTIT& tit = *siloBin.GetDev(0).GetTIT(0);
    // Three earlier points, so the checks show they are replaced even when the read fails.
    tit.LoadArch({{7.0, 7.0}, {8.0, 8.0}, {9.0, 9.0}}, m_rules);
    QCOMPARE(ReadError(bytes, [&](TypedReader& r) { LoadArchive(siloBin, r, m_rules); }),
             QString("Stream read error"));
    // Example: in the "damaged sensor count" row, none of the three earlier points remain and no
    // new ones were read, so both counts are 0.
    QCOMPARE(tit.ArchCount(), pointsRead);
    QCOMPARE(tit.AvgCount(), pointsRead);
    if (pointsRead == 2) {
        // The two points read come back sorted: time 1 is first, with value 2.
        QCOMPARE(tit.Arch()[0].Time, 1.0);
        QCOMPARE(tit.Arch()[0].Value, 2.0);
        QCOMPARE(tit.Arch()[1].Time, 3.0);
    }
}

// Builds main without creating any application object.
QTEST_APPLESS_MAIN(TestTreeStreams)
#include "test_tree_streams.moc"
