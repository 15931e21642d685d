// Replays every committed input of one fuzz target through the target itself, in the sanitized
// test build: the seed corpus (fuzz/corpus/<target>) and every input that once made the target
// fail (fuzz/regressions/<target>). An input that fails again crashes or aborts this test.
// The executable is built once per target (KELVO_FUZZ_TARGET) with that target's source.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

QDir InputDir(const char* kind) {
    return QDir(QStringLiteral(KELVO_FUZZ_DIR "/%1/" KELVO_FUZZ_TARGET).arg(kind));
}

} // namespace

class TestFuzzReplay : public QObject {
    Q_OBJECT
private slots:
    void seedCorpusPresent();
    void replay_data();
    void replay();
};

void TestFuzzReplay::seedCorpusPresent() {
    QVERIFY2(!InputDir("corpus").entryList(QDir::Files).isEmpty(),
             "every fuzz target keeps a seed corpus");
}

void TestFuzzReplay::replay_data() {
    QTest::addColumn<QString>("path");
    for (const char* kind : {"corpus", "regressions"}) {
        const QDir dir = InputDir(kind);
        for (const QFileInfo& file : dir.entryInfoList(QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(QString(kind) + '/' + file.fileName())) << file.filePath();
    }
}

void TestFuzzReplay::replay() {
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray bytes = file.readAll();
    QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                    std::size_t(bytes.size())),
             0);
}

QTEST_APPLESS_MAIN(TestFuzzReplay)
#include "test_fuzz_replay.moc"
