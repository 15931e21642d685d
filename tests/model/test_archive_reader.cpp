// The archive reader decodes long runs of points straight from its buffer. Here it reads cut,
// damaged and foreign data files side by side with a plain reader that takes every value on its
// own, and both must leave the same trees (every sensor's points, averaged points and readings)
// and fail with the same text.
#include "fakes/LargeElevator.h"
#include "fakes/PlainArchiveReader.h"
#include "fakes/TreeFixture.h"
#include "model/base/KelvoError.h"
#include "model/files/DataFile.h"
#include "model/stream/TreeStreams.h"
#include "model/stream/TypedReader.h"
#include "model/stream/TypedWriter.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"
#include "stream/StreamTestSupport.h"

#include <QBuffer>
#include <QtTest>

#include <cstring>
#include <functional>
#include <string>

Q_DECLARE_METATYPE(ElevatorSize)

namespace {

// --- running both ------------------------------------------------------------------------------

using Loader = std::function<void(SiloBinTree&, TypedReader&, const ReadingRules&)>;

// The program's reader, without a tally of left-out points.
void Fast(SiloBinTree& tree, TypedReader& reader, const ReadingRules& rules) {
    LoadArchives(tree, reader, rules);
}

// Points every sensor held before the read, so that a sensor the read does not reach shows it.
void Prefill(SiloBinTree& tree, const ReadingRules& rules) {
    int n = 0;
    for (TSiloBin* siloBin : tree)
        for (int d = 0; d < siloBin->DevCount(); ++d)
            for (int j = 0; j < siloBin->GetDev(d).TITCount(); ++j, ++n) {
                TTIT& tit = *siloBin->GetDev(d).GetTIT(j);
                tit.LoadArch({{1.0 + n, 30000.0}, {2.0, 30000.5}}, rules);
                tit.AddValue(true, 4.5, 30001.0, rules);
            }
}

struct Outcome {
    std::string error; // empty when the read was complete
    qint64 position = 0;
};

Outcome Load(SiloBinTree& tree, const QByteArray& bytes, const ReadingRules& rules,
             const Loader& load) {
    QByteArray copy = bytes;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    Outcome outcome;
    {
        TypedReader reader(device);
        try {
            load(tree, reader, rules);
        } catch (const Exception& e) {
            outcome.error = e.Message();
        }
    }
    outcome.position = device.pos();
    return outcome;
}

bool SamePoints(std::span<const ArchPoint> a, std::span<const ArchPoint> b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

// The first sensor whose content differs, as "silo body/cable/sensor"; empty when none does.
QString FirstDifference(const SiloBinTree& a, const SiloBinTree& b) {
    for (int s = 0; s < a.Count(); ++s) {
        const TSiloBin& x = a.GetSiloBin(s);
        const TSiloBin& y = b.GetSiloBin(s);
        for (int d = 0; d < x.DevCount(); ++d)
            for (int j = 0; j < x.GetDev(d).TITCount(); ++j) {
                const TTIT& p = *x.GetDev(d).GetTIT(j);
                const TTIT& q = *y.GetDev(d).GetTIT(j);
                if (!SamePoints(p.Arch(), q.Arch()) || !SamePoints(p.Avg(), q.Avg()) ||
                    p.Values() != q.Values())
                    return QStringLiteral("%1/%2/%3").arg(s + 1).arg(d + 1).arg(j + 1);
            }
    }
    return {};
}

// Reads `bytes` through both readers into fresh, prefilled trees of `hard` and compares.
void Compare(const HardConfig& hard, const QByteArray& bytes, const ReadingRules& rules,
             const QString& what) {
    SiloBinTree fast(hard);
    SiloBinTree stepwise(hard);
    Prefill(fast, rules);
    Prefill(stepwise, rules);
    const Outcome a = Load(fast, bytes, rules, Fast);
    const Outcome b = Load(stepwise, bytes, rules, &plain::LoadArchives);
    if (a.error != b.error)
        QFAIL(qPrintable(
            QStringLiteral("%1: error \"%2\", the plain reader's \"%3\"")
                .arg(what, QString::fromStdString(a.error), QString::fromStdString(b.error))));
    if (a.position != b.position)
        QFAIL(qPrintable(QStringLiteral("%1: stops at %2, the plain reader at %3")
                             .arg(what)
                             .arg(a.position)
                             .arg(b.position)));
    const QString differs = FirstDifference(fast, stepwise);
    if (!differs.isEmpty())
        QFAIL(qPrintable(QStringLiteral("%1: sensor %2 differs").arg(what, differs)));
}

QByteArray DataFileOf(const SiloBinTree& tree) {
    return Written([&](TypedWriter& writer) { SaveArchives(tree, writer); });
}

QByteArray ElevatorFile(const ElevatorSize& size) {
    SiloBinTree tree(ElevatorShape(size));
    FillElevator(tree, size, DefaultRules());
    return DataFileOf(tree);
}

// One silo body of one cable and one sensor whose points come in every form a file written
// elsewhere may use: times as date-times or integers of each size, values as doubles or
// integers, runs of the usual form between them.
QByteArray ForeignFormsFile(int points) {
    return Written([points](TypedWriter& writer) {
        writer.WriteInteger(1);
        writer.WriteInteger(1);
        writer.WriteInteger(points);
        for (int i = 0; i < points; ++i) {
            const double time = 45000.0 + i;
            switch (i % 11) {
            case 3:
                writer.WriteInteger(std::int64_t(time)); // tag 4
                writer.WriteDouble(12.5);
                break;
            case 5:
                writer.WriteDate(time);
                writer.WriteInteger(-7); // tag 2
                break;
            case 6:
                writer.WriteDate(time);
                writer.WriteInteger(-700); // tag 3
                break;
            case 7:
                writer.WriteInteger(std::int64_t(time) + 5000000000LL); // tag 19
                writer.WriteInteger(100000);                            // tag 4
                break;
            default:
                writer.WriteDate(time - (i % 4) * 0.5); // not in time order
                writer.WriteDouble(i * 0.25);
            }
        }
    });
}

// One sensor whose points run across the reader's block of 1 MiB.
constexpr int kLongArchive = 70000;

ElevatorSize OneSensor(int points) {
    return ElevatorSize{1, 1, 1, 1, points, 1};
}

} // namespace

class TestArchiveReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cutFiles_data();
    void cutFiles();
    void damagedFiles_data();
    void damagedFiles();
    void wholeFileReadsBack();
};

void TestArchiveReader::initTestCase() {
    SetSpeedTraceWriterForTesting([](const std::string&) {});
}

void TestArchiveReader::cutFiles_data() {
    // A file cut short after every byte (or, for a long one, around the reader's block ends),
    // read into the tree it was written for and into trees with fewer and more of everything.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ElevatorSize>("treeSize");
    QTest::addColumn<int>("avgPeriod");
    QTest::addColumn<QList<int>>("cuts"); // empty: every length

    const QByteArray small = ElevatorFile(kSmallElevator);
    QTest::newRow("as written") << small << kSmallElevator << 0 << QList<int>();
    QTest::newRow("as written, averaged over 3 hours")
        << small << kSmallElevator << 180 << QList<int>();
    QTest::newRow("fewer silo bodies, cables, sensors configured")
        << small << ElevatorSize{1, 1, 1, 2, 1, 1} << 0 << QList<int>();
    QTest::newRow("more silo bodies, cables, sensors configured")
        << small << ElevatorSize{3, 2, 3, 4, 1, 1} << 0 << QList<int>();
    QTest::newRow("foreign forms") << ForeignFormsFile(60) << OneSensor(1) << 0 << QList<int>();

    const QByteArray longer = ElevatorFile(OneSensor(kLongArchive));
    QList<int> cuts{int(longer.size()), int(longer.size()) - 1};
    for (int block = 1; block * 1048576 < longer.size(); ++block)
        for (int d = -20; d <= 20; ++d)
            cuts << block * 1048576 + d;
    QTest::newRow("points across the reader's block") << longer << OneSensor(1) << 0 << cuts;
}

void TestArchiveReader::cutFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(ElevatorSize, treeSize);
    QFETCH(int, avgPeriod);
    QFETCH(QList<int>, cuts);
    ReadingRules rules = DefaultRules();
    rules.AvgPeriod = avgPeriod;
    if (cuts.isEmpty())
        for (int n = 0; n <= bytes.size(); ++n)
            cuts << n;
    const HardConfig hard = ElevatorShape(treeSize);
    for (const int n : cuts) {
        Compare(hard, bytes.left(n), rules, QStringLiteral("cut after %1 bytes").arg(n));
        if (QTest::currentTestFailed())
            return;
    }
}

void TestArchiveReader::damagedFiles_data() {
    // One byte of the file replaced, at every position, by each of the tags that the reader
    // treats differently: a one-byte integer, a four-byte integer, an eight-byte integer, the
    // extended float, a date-time, a double, and a tag that no value has.
    QTest::addColumn<int>("byte");
    for (const int byte : {0x02, 0x04, 0x13, 0x05, 0x11, 0x15, 0x7F, 0xFF})
        QTest::addRow("byte %02X", byte) << byte;
}

void TestArchiveReader::damagedFiles() {
    QFETCH(int, byte);
    const ElevatorSize size{1, 1, 2, 2, 1, 3};
    const QByteArray bytes = ElevatorFile(size);
    const HardConfig hard = ElevatorShape(size);
    const ReadingRules rules = DefaultRules();
    for (int at = 0; at < bytes.size(); ++at) {
        QByteArray damaged = bytes;
        damaged[at] = char(byte);
        Compare(hard, damaged, rules, QStringLiteral("byte %1 changed").arg(at));
        if (QTest::currentTestFailed())
            return;
    }
}

void TestArchiveReader::wholeFileReadsBack() {
    // The file of a filled tree reads back into a fresh tree as it was, and writes the same
    // bytes again.
    const ReadingRules rules = DefaultRules();
    SiloBinTree original(ElevatorShape(kSmallElevator));
    FillElevator(original, kSmallElevator, rules);
    const QByteArray bytes = DataFileOf(original);
    SiloBinTree back(ElevatorShape(kSmallElevator));
    const Outcome outcome = Load(back, bytes, rules, Fast);
    QCOMPARE(QString::fromStdString(outcome.error), QString());
    QCOMPARE(outcome.position, qint64(bytes.size()));
    QCOMPARE(FirstDifference(back, original), QString());
    QCOMPARE(DataFileOf(back), bytes);
}

QTEST_APPLESS_MAIN(TestArchiveReader)
#include "test_archive_reader.moc"
