/*
 * Tests WriteLogFile, which appends one line to name.log in a given folder: a timestamp prefix
 * from the clock, " : ", the text in code page 1251, then CR LF. Before it writes, a file larger
 * than 1024000 bytes is moved to name0.log, replacing any older generation. Failures, including a
 * lock held by another process, throw ELogFileError with a Russian message that names the path.
 * init fixes the clock, so every expected prefix is known text, and cleanup clears the clock
 * again. WriteLog takes its folder from a settable provider or, without one, from KELVO_HOME.
 */
#include "model/log/LogFile.h"

#include "model/base/DateTime.h"
#include "fakes/HeldLock.h"
#include "fakes/PlantedLink.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A missing or unreadable file gives an empty array, so comparing with an empty array also checks
// that the file does not exist.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the file to exactly these bytes, so a log of a known size can be planted before a write.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// "05.03.2026 07:08:09.045 : " is 26 bytes, then the text, then CR LF.
constexpr int kPrefixBytes = 26;

} // namespace

class TestLogFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lineFormatAndBytes();
    void rotationBoundary_data();
    void rotationBoundary();
    void crossingLineStaysThenNextCallRotates();
    void failedRotationKeepsEveryLine();
    void twoThreadsLoseAndMixNothing();
    void logHeldByAnotherProcess();
    void failures_data();
    void failures();
    void plantedLinks_data();
    void plantedLinks();
    void writeLogUsesLogFolder();

private:
    QString Path(const QString& file) const { return m_dir->filePath(file); }
    // The folder in the local 8-bit encoding, the form that WriteLogFile takes.
    std::string Folder() const { return QFile::encodeName(m_dir->path()).toStdString(); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLogFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Every line written while this clock is set starts with the same 26-byte prefix.
    SetClockForTesting([] { return EncodeDateTime(2026, 3, 5, 7, 8, 9, 45); });
}

void TestLogFile::cleanup() {
    // Cleared here so that the fixed clock does not carry over into the next test.
    SetClockForTesting({});
    m_dir.reset();
}

void TestLogFile::lineFormatAndBytes() {
    WriteLogFile(Folder(), "Error", "Ошибка связи");
    // The clock is changed between the two calls, so each line carries the time of its own call.
    SetClockForTesting([] { return EncodeDateTime(2026, 12, 31, 23, 59, 59, 999); });
    WriteLogFile(Folder(), "Error", "Ok");

    // Code page 1251 from the published table: О CE, ш F8, и E8, б E1, к EA, а E0, с F1, в E2,
    // я FF, з E7.
    QByteArray expected =
        "05.03.2026 07:08:09.045 : \xCE\xF8\xE8\xE1\xEA\xE0 \xF1\xE2\xFF\xE7\xE8\r\n"
        "31.12.2026 23:59:59.999 : Ok\r\n";
    QCOMPARE(ReadAll(Path("Error.log")), expected);
    QVERIFY(!QFile::exists(Path("Error0.log")));
}

// The decision uses the size before the write. 1024000 bytes is kept and gets the line appended;
// 1024001 is moved to speed0.log, replacing whatever was there.
void TestLogFile::rotationBoundary_data() {
    QTest::addColumn<int>("initialSize");
    QTest::addColumn<bool>("olderExists");
    QTest::addColumn<bool>("rotated");
    QTest::newRow("exactly the limit stays") << 1024000 << true << false;
    QTest::newRow("one byte above moves") << 1024001 << false << true;
    QTest::newRow("older generation replaced") << 1024001 << true << true;
    QTest::newRow("small log") << 10 << false << false;
}

void TestLogFile::rotationBoundary() {
    QFETCH(int, initialSize);
    QFETCH(bool, olderExists);
    QFETCH(bool, rotated);
    const QByteArray old(initialSize, 'x');
    WriteBytes(Path("speed.log"), old);
    if (olderExists) {
        WriteBytes(Path("speed0.log"), "older generation\r\n");
    }

    WriteLogFile(Folder(), "speed", "line");
    const QByteArray line = "05.03.2026 07:08:09.045 : line\r\n";

    if (rotated) {
        QCOMPARE(ReadAll(Path("speed0.log")), old);
        QCOMPARE(ReadAll(Path("speed.log")), line);
    } else {
        QCOMPARE(ReadAll(Path("speed.log")), old + line);
        QCOMPARE(ReadAll(Path("speed0.log")),
                 olderExists ? QByteArray("older generation\r\n") : QByteArray());
    }
}

void TestLogFile::crossingLineStaysThenNextCallRotates() {
    // The 36-byte line (26 of prefix, 8 of text, CR LF) takes the file to 1024026 bytes, past the
    // limit. It is still appended, because the size is only checked before a write, so the next
    // call moves the whole file.
    const QByteArray old(1023990, 'x');
    WriteBytes(Path("debug.log"), old);
    const QByteArray line = "05.03.2026 07:08:09.045 : crossing\r\n";
    WriteLogFile(Folder(), "debug", "crossing");
    QVERIFY(!QFile::exists(Path("debug0.log")));
    WriteLogFile(Folder(), "debug", "next");
    QCOMPARE(ReadAll(Path("debug0.log")), old + line);
    QCOMPARE(ReadAll(Path("debug.log")), QByteArray("05.03.2026 07:08:09.045 : next\r\n"));
}

void TestLogFile::failedRotationKeepsEveryLine() {
    // The older name is taken by a folder with something in it: the move cannot replace it.
    QVERIFY(QDir(m_dir->path()).mkpath("debug0.log/keep"));
    const QByteArray old(1024001, 'x');
    WriteBytes(Path("debug.log"), old);

    // The move fails, yet the line is still appended to the current file, which keeps growing past
    // the limit.
    WriteLogFile(Folder(), "debug", "still written");
    QCOMPARE(ReadAll(Path("debug.log")), old + "05.03.2026 07:08:09.045 : still written\r\n");
    QVERIFY(QFileInfo(Path("debug0.log")).isDir());
}

void TestLogFile::twoThreadsLoseAndMixNothing() {
    // Start just below the limit, so that a rotation happens while both threads write.
    const int initialSize = 1024000 - 100;
    WriteBytes(Path("Error.log"), QByteArray(initialSize, 'x'));
    constexpr int kLines = 1000;
    auto writer = [this](char thread) {
        for (int i = 0; i < kLines; ++i) {
            WriteLogFile(Folder(), "Error", std::string(1, thread) + " " + std::to_string(i));
        }
    };
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    a.join();
    b.join();

    // Exactly one rotation must have happened. The padding, then the lines in the older file, then
    // those in the current file must hold every line once.
    QByteArray older = ReadAll(Path("Error0.log"));
    QVERIFY(older.size() > 1024000);
    QVERIFY(older.startsWith(QByteArray(initialSize, 'x')));
    QByteArray all = older.mid(initialSize) + ReadAll(Path("Error.log"));
    QVERIFY(all.endsWith("\r\n"));
    all.chop(1); // the final LF, so that every line keeps its CR
    const QList<QByteArray> lines = all.split('\n');
    QCOMPARE(lines.size(), 2 * kLines);

    // A whole line must match, so bytes of two writes mixed together fail here. For each thread
    // the numbers must rise by one from 0.
    static const QRegularExpression pattern("^05\\.03\\.2026 07:08:09\\.045 : ([AB]) (\\d+)\\r$");
    int next[2] = {0, 0};
    for (const QByteArray& line : lines) {
        QRegularExpressionMatch match = pattern.match(QString::fromLatin1(line));
        QVERIFY2(match.hasMatch(), line.constData());
        int thread = match.captured(1) == "A" ? 0 : 1;
        QCOMPARE(match.captured(2).toInt(), next[thread]); // in order, none missing
        ++next[thread];
    }
    QCOMPARE(next[0], kLines);
    QCOMPARE(next[1], kLines);
}

void TestLogFile::logHeldByAnotherProcess() {
    const QByteArray old(1024001, 'x'); // would be rotated if the call went ahead
    WriteBytes(Path("Error.log"), old);
    const QByteArray path = QFile::encodeName(Path("Error.log"));

    // The other copy of the program: it holds the log while it writes.
    HeldLock other(path.toStdString());
    QVERIFY(other.Start());

    // The call throws instead of waiting. The unchanged file and the absent Error0.log show that
    // it neither wrote nor rotated.
    bool failed = false;
    try {
        WriteLogFile(Folder(), "Error", "blocked");
    } catch (const ELogFileError& e) {
        failed = true;
        QVERIFY2(e.Message().find(path.toStdString()) != std::string::npos, e.what());
    }
    QVERIFY(failed);
    QCOMPARE(ReadAll(Path("Error.log")), old);
    QVERIFY(!QFile::exists(Path("Error0.log")));

    // The older file comes into being only now that the lock is released, which shows that the
    // blocked call skipped the rotation as well.
    other.Release();

    // Once the other process lets go, the log is written (and rotated) as usual.
    WriteLogFile(Folder(), "Error", "after");
    QCOMPARE(ReadAll(Path("Error0.log")), old);
    QCOMPARE(ReadAll(Path("Error.log")), QByteArray("05.03.2026 07:08:09.045 : after\r\n"));
}

void TestLogFile::failures_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");
    // An empty reason matches any text, because contains with an empty string is true, so this row
    // checks only the message and the path.
    QTest::newRow("missing folder") << "missing"
                                    << "Не удаётся создать файл"
                                    << "";
    QTest::newRow("log name taken by a folder") << "taken"
                                                << "Не удаётся открыть файл"
                                                << "не обычный файл, а папка";
    // Opened for writing, a FIFO without a reader would wait for one for ever.
    QTest::newRow("log name taken by a FIFO") << "fifo"
                                              << "Не удаётся открыть файл"
                                              << "не обычный файл, а именованный канал";
}

// Every failure is one Russian line that names the log.
void TestLogFile::failures() {
    QFETCH(QString, folder);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    // All three folders are built in every row, and the row's folder column picks which one
    // WriteLogFile is aimed at.
    QVERIFY(QDir(m_dir->path()).mkpath("taken/Error.log"));
    QVERIFY(QDir(m_dir->path()).mkpath("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(Path("fifo/Error.log")).constData(), 0666), 0);
    const std::string where = QFile::encodeName(Path(folder)).toStdString();
    try {
        WriteLogFile(where, "Error", "text");
        QFAIL("no error raised");
    } catch (const ELogFileError& e) {
        const QString text = QString::fromStdString(e.Message());
        // The message text, a space, then the full log path in double quotes.
        const QString named = QString("%1 \"%2/Error.log\"").arg(message, Path(folder));
        QVERIFY2(text.startsWith(named) && text.contains(reason), e.what());
    }
}

void TestLogFile::plantedLinks_data() {
    // The rows come from the shared fakes, as they do for the program's other files.
    AddPlantedLinkRows();
}

// A log that is a symbolic link gets its line only through a link that the program's other files
// would be written through; any other fails naming the link, and the file it leads to stays as
// it was.
void TestLogFile::plantedLinks() {
    PlantedLink link;
    // PlantLink returns false for rows that need a link or folder owned by another user.
    if (!PlantLink(m_dir->path(), "Error.log", "older\r\n", link))
        QSKIP("the row needs a link or folder given to another user, which only root can do");
    const std::string folder = QFile::encodeName(QFileInfo(link.Given).path()).toStdString();
    QString message;
    try {
        WriteLogFile(folder, "Error", "line");
    } catch (const ELogFileError& e) {
        message = QString::fromStdString(e.Message());
    }
    QVERIFY(QFileInfo(link.Planted).isSymLink());
    // Followed marks a link that the program's other files would also be written through, so the
    // line is appended to the target and nothing is thrown.
    if (link.Followed) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(ReadAll(link.Target), QByteArray("older\r\n05.03.2026 07:08:09.045 : line\r\n"));
        return;
    }
    QVERIFY2(message.contains(QString("символическая ссылка \"%1\"").arg(link.Planted)),
             qPrintable(message));
    // In the refused case the target must keep both its content and its 0644 mode.
    QCOMPARE(ReadAll(link.Target), QByteArray("older\r\n"));
    QCOMPARE(ModeOfFile(link.Target), mode_t(0644));
}

void TestLogFile::writeLogUsesLogFolder() {
    const std::string folder = Folder();
    // The previous provider is restored right after the call, so the test's folder applies to this
    // one write only.
    LogFolderProvider previous = SetLogFolderProvider([folder] { return folder; });
    WriteLog("speed", "rate");
    SetLogFolderProvider(previous);
    QCOMPARE(ReadAll(Path("speed.log")), QByteArray("05.03.2026 07:08:09.045 : rate\r\n"));

    // Without a provider the folder is KELVO_HOME.
    const QString sub = Path("home");
    QVERIFY(QDir().mkpath(sub));
    qputenv("KELVO_HOME", QFile::encodeName(sub));
    WriteLog("speed", "home");
    qunsetenv("KELVO_HOME");
    // Only the size is compared: 26 bytes of prefix, 4 of "home" and 2 of CR LF, 32 in all.
    QCOMPARE(ReadAll(sub + "/speed.log").size(), kPrefixBytes + 4 + 2);
}

QTEST_APPLESS_MAIN(TestLogFile)
#include "test_logfile.moc"
