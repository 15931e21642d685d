/*
 * Tests two parts of the logging module: BytesToHex, which writes each byte as a space and two
 * upper-case hex digits, and the log sink, which receives what PostLog posts from any thread until
 * SetLogSink replaces it and hands back the sink it displaced.
 */
#include "model/log/Log.h"

#include <QtTest>

#include <mutex>
#include <thread>
#include <vector>

class TestLog : public QObject {
    Q_OBJECT
private slots:
    void bytesToHex_data();
    void bytesToHex();
    void sinkReceivesLinesFromThreads();
};

void TestLog::bytesToHex_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    // A single low byte is padded to two digits, so 5 becomes " 05" and not " 5".
    QTest::newRow("one byte gets a leading zero") << QByteArray("\x05", 1) << " 05";
    QTest::newRow("upper case, in order") << QByteArray("\xA0\x26\x0F", 3) << " A0 26 0F";
    QTest::newRow("extremes") << QByteArray("\x00\xFF\x10", 3) << " 00 FF 10";
}

void TestLog::bytesToHex() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    DynByteArray frame(bytes.begin(), bytes.end());
    QCOMPARE(QString::fromStdString(BytesToHex(frame)), text);
}

void TestLog::sinkReceivesLinesFromThreads() {
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> lines;
    // Four threads call the sink at once, so the mutex keeps the appends to the vector from
    // racing.
    LogSink previous = SetLogSink([&](const std::string& text, int kind) {
        std::lock_guard lock(mutex);
        lines.emplace_back(text, kind);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) {
                PostLog("line " + std::to_string(t), lkTrace + (t % 2));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    SetLogSink(previous);
    PostLog("after", lkError); // goes to the previous sink (the console), not into `lines`

    QCOMPARE(lines.size(), std::size_t(400));
    for (const auto& [text, kind] : lines) {
        int t = text.back() - '0';
        QCOMPARE(kind, lkTrace + (t % 2));
    }
}

QTEST_APPLESS_MAIN(TestLog)
#include "test_log.moc"
