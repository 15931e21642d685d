// The archive export and import commands with their progress window and worker, and the table
// dialog with its connection dialog, on SQLite and on the PostgreSQL test server.
#include "PostedLines.h"
#include "UiFixture.h"
#include "fakes/FakePostgres.h"
#include "fakes/StallingProxy.h"
#include "fakes/TreeFixture.h"
#include "model/base/SystemClose.h"
#include "model/database/ArchiveDatabase.h"
#include "model/database/WorkerThreads.h"
#include "model/tree/ModelLock.h"
#include "ui/dialogs/ConnectionDialog.h"
#include "ui/dialogs/FSelectTable.h"
#include "ui/jobs/DatabaseCalls.h"
#include "ui/jobs/FProgress.h"
#include "ui/jobs/MainThreadWait.h"
#include "stream/StreamTestSupport.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <bit>
#include <climits>
#include <optional>
#include <thread>

namespace {

// Qt's warnings of a connection removed while in use or used from another thread fail a test.
QStringList g_sqlWarnings;
QtMessageHandler g_previousHandler = nullptr;

void CatchSqlWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains("still in use") || text.contains("calling thread") ||
        text.contains("different thread"))
        g_sqlWarnings << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

class ExportMain : public ScriptedMain {
public:
    ExportMain() { SetProgressReportInterval(std::chrono::milliseconds(0)); }
    using TfmMain::acExportExecute;
    int reselected = 0;

protected:
    void ReselectCurrentCell() override { ++reselected; }
};

// Runs the progress window as the operator sees it: shown modally until the worker's end closes
// it; `onValue` may act on the window as the bar moves.
ScriptedPrompts::DialogScript RunProgress(std::function<void(TfmProgress&, int)> onValue = {},
                                          ProgressBarState* first = nullptr) {
    return [=](QDialog& dialog) {
        auto& progress = dynamic_cast<TfmProgress&>(dialog);
        if (first)
            *first = {progress.pbProcess->maximum(), progress.pbProcess->value()};
        if (onValue)
            QObject::connect(progress.pbProcess, &QProgressBar::valueChanged, &progress,
                             [&progress, onValue](int value) { onValue(progress, value); });
        return dialog.exec();
    };
}

// Every sensor of every silo body: points at these days, valued by silo body and sensor; times
// and values that use every bit of the double, and -999.
void Fill(SiloBinTree& tree, int points) {
    const ReadingRules rules = DefaultRules();
    for (TSiloBin* siloBin : tree)
        for (int i = 0; i < siloBin->DevCount(); ++i)
            for (int j = 0; j < siloBin->GetDev(i).TITCount(); ++j) {
                std::vector<ArchPoint> arch;
                for (int k = 0; k < points; ++k)
                    arch.push_back({k == 1 ? kNoData : siloBin->No() + j / 3.0 + k * 0.1,
                                    46000.123456789012 + k / 86400000.0 * 7});
                siloBin->GetDev(i).GetTIT(j)->LoadArch(std::move(arch), rules);
            }
}

std::vector<std::uint64_t> Bits(const SiloBinTree& tree) {
    std::vector<std::uint64_t> bits;
    for (TSiloBin* siloBin : tree)
        for (int i = 0; i < siloBin->DevCount(); ++i)
            for (int j = 0; j < siloBin->GetDev(i).TITCount(); ++j)
                for (const ArchPoint& point : siloBin->GetDev(i).GetTIT(j)->Arch()) {
                    bits.push_back(std::bit_cast<std::uint64_t>(point.Time));
                    bits.push_back(std::bit_cast<std::uint64_t>(point.Value));
                }
    return bits;
}

// The commands' database and table: a new archive table `table` made in `connection`.
void UseNewTable(const std::string& connection, const std::string& table) {
    Params.DBConnection = connection;
    Params.DBTable = table;
    ArchiveDatabase db(connection);
    db.CreateArchiveTable(table);
}

// Short time-outs for the tests: 2 s to connect (the least PostgreSQL takes), 1 s per statement.
const DbTimeouts kShortTimeouts{std::chrono::seconds(2), std::chrono::milliseconds(1000)};
constexpr std::chrono::milliseconds kShortCommand{1000};

// Counts the turns of the main thread's event loop while it lives: a timer every 10 ms.
class LoopTicks {
public:
    LoopTicks() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
        m_timer.start(10);
        m_clock.start();
    }
    int Ticks() const { return m_ticks; }
    qint64 ElapsedMs() const { return m_clock.elapsed(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_ticks = 0;
};

// The test server's connection string with its port replaced by `port`; empty without a server.
std::string ThroughPort(int port) {
    QString why;
    const std::string connection = PostgresConnection(why);
    if (connection.empty())
        return {};
    DbConnectionSettings settings = ParseConnectionString(connection);
    settings.port = port;
    return MakeConnectionString(settings);
}

int TestServerPort() {
    return qEnvironmentVariableIntValue("KELVO_PG_PORT");
}

// Every line on one physical line, without the empty state code "()" at its end.
void VerifyOneLine(const std::vector<std::pair<int, std::string>>& lines) {
    for (const auto& [kind, text] : lines) {
        QVERIFY2(text.find('\n') == std::string::npos && text.find('\r') == std::string::npos,
                 text.c_str());
        QVERIFY2(!QString::fromStdString(text).endsWith("()"), text.c_str());
    }
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void scaleProgress_data();
    void scaleProgress();
    void exportImport_data() { AddBackends(); }
    void exportImport();
    void emptyArchive();
    void stopAfterFirstRow_data() { AddBackends(); }
    void stopAfterFirstRow();
    void windowClosedWhileWorkerRuns();
    void stuckWorkerIsLeftBehind();
    void systemCloseBoundsEveryWorkerWait();
    void exportFailure();
    void importFailures();
    void importStoppedBeforeAnyChange_data();
    void importStoppedBeforeAnyChange();
    void systemCloseDuringImportSaves();
    void dialogWithoutConnection();
    void createTableRule();
    void createOddTable_data() { AddBackends(); }
    void createOddTable();
    void connectionDialogCancelAndTyped();
    void connectionDialogFileAndTest();
    void selExportDBTakesFieldsOnOk();
    void noPasswordInLogs();
    void typedPasswordTaken();
    void silentServer_data();
    void silentServer();
    void stalledStatement_data();
    void stalledStatement();
    void closeDuringStalledExport();
    void workerGivenUpWhileConnecting();
    void workerGivenUpInsideItsRows();
    void lateAnswerIsTimeout_data();
    void lateAnswerIsTimeout();
    void dialogClosedWhileWaiting_data();
    void dialogClosedWhileWaiting();
    void dialogClosedDuringItsFirstConnection();
    void importBarMovesWhileReading();

private:
    std::unique_ptr<ExportMain> Window(int points);
    QString SqliteFile() const { return m_dir->filePath("archive.db"); }
    // The SQLite table "archive" as the export of the window returned, of `points` points per
    // sensor.
    std::unique_ptr<ExportMain> ExportToSqlite(int points);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PostedLines> m_lines;
};

void TestExport::initTestCase() {
    g_previousHandler = qInstallMessageHandler(CatchSqlWarnings);
}

void TestExport::init() {
    fixture::ClearProgramFolder();
    Params = Parameters{};
    Params.SetDefaults();
    m_dir = std::make_unique<QTemporaryDir>();
    CreateSqliteDatabase(SqliteFile());
    m_lines = std::make_unique<PostedLines>();
    g_sqlWarnings.clear();
}

void TestExport::cleanup() {
    ResetSystemCloseForTesting(); // a close the test began ends with it
    QCOMPARE(g_sqlWarnings, QStringList());
    m_lines.reset();
    m_dir.reset();
}

std::unique_ptr<ExportMain> TestExport::ExportToSqlite(int points) {
    UseNewTable("driver=sqlite;database=" + SqliteFile().toStdString(), "archive");
    auto source = Window(points);
    source->Script().dialogs.push_back(RunProgress());
    source->acExportExecute();
    return source;
}

std::unique_ptr<ExportMain> TestExport::Window(int points) {
    auto window = std::make_unique<ExportMain>();
    window->SiloBins().Rebuild(TreeShape({{0, 1}, {2}}, 2, 3));
    Fill(window->SiloBins(), points);
    return window;
}

void TestExport::scaleProgress_data() {
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::newRow("nothing to do: empty, not busy") << qint64(0) << qint64(0) << 1 << 0;
    QTest::newRow("half") << qint64(5) << qint64(10) << 10 << 5;
    QTest::newRow("beyond the total") << qint64(12) << qint64(10) << 10 << 10;
    QTest::newRow("negative") << qint64(-1) << qint64(10) << 10 << 0;
    QTest::newRow("INT_MAX fits") << qint64(INT_MAX) << qint64(INT_MAX) << INT_MAX << INT_MAX;
    QTest::newRow("INT_MAX + 1 halves") << qint64(3) << qint64(INT_MAX) + 1 << 1073741824 << 1;
    QTest::newRow("six billion") << qint64(3000000000) << qint64(6000000000) << 2000000000
                                 << 1000000000;
}

void TestExport::scaleProgress() {
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QCOMPARE(ScaleProgress(done, total), (ProgressBarState{maximum, value}));
}

void TestExport::exportImport() {
    // Every point to the table and back bit for bit into a window that held other points; a
    // second export doubles the rows. The import refreshes the views and marks the data unsaved.
    QFETCH(QString, backend);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    UseNewTable(connection, OddTableName());
    auto source = Window(3);
    ProgressBarState first;
    source->Script().dialogs.push_back(RunProgress({}, &first));
    source->acExportExecute();
    QCOMPARE(first, (ProgressBarState{54, 0})); // 2 silo bodies x 3 cables x 3 sensors x 3
    auto target = Window(5);
    target->Script().dialogs.push_back(RunProgress());
    target->acImportExecute();
    QVERIFY(target->Modified());
    QCOMPARE(target->reselected, 1);
    QCOMPARE(Bits(target->SiloBins()), Bits(source->SiloBins()));
    source->Script().dialogs.push_back(RunProgress());
    source->acExportExecute();
    {
        ArchiveDatabase db(connection);
        QCOMPARE(db.CountRows(Params.DBTable), qint64(108));
    }
    QCOMPARE(source->Script().Texts(), QStringList());
    QCOMPARE(target->Script().Texts(), QStringList());
    QVERIFY(m_lines->Take().empty());
}

void TestExport::emptyArchive() {
    // Nothing to export: the bar is empty (not Qt's busy bar) and the window closes at once.
    UseNewTable("driver=sqlite;database=" + SqliteFile().toStdString(), "archive");
    auto window = Window(0);
    ProgressBarState first{-1, -1};
    window->Script().dialogs.push_back(RunProgress({}, &first));
    window->acExportExecute();
    QCOMPARE(first, (ProgressBarState{1, 0}));
    QCOMPARE(window->Script().Texts(), QStringList());
    QCOMPARE(window->Script().unexpected, QStringList());
}

void TestExport::stopAfterFirstRow() {
    // The operator closes the window when the bar shows the first row: that row is in the table,
    // one more at most, and the stop is no error.
    QFETCH(QString, backend);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    UseNewTable(connection, OddTableName());
    auto window = Window(3);
    window->Script().dialogs.push_back(RunProgress([](TfmProgress& progress, int value) {
        if (value >= 1)
            progress.BitBtn1->click();
    }));
    window->acExportExecute();
    ArchiveDatabase db(connection);
    const qint64 rows = db.CountRows(Params.DBTable);
    QVERIFY2(rows >= 1 && rows <= 2, qPrintable(QString::number(rows)));
    QCOMPARE(window->Script().Texts(), QStringList());
    QVERIFY(m_lines->Take().empty());
}

void TestExport::windowClosedWhileWorkerRuns() {
    // The close box while the worker runs: the command returns only after the worker has ended,
    // and the worker's last steps after the window has gone are still served (no dead lock).
    ScriptedPrompts prompts;
    prompts.dialogs.push_back(RunProgress([](TfmProgress& progress, int value) {
        if (value >= 3)
            progress.close();
    }));
    std::atomic<int> lateSteps{0};
    const ProgressOutcome outcome = RunWithProgress(
        prompts, nullptr, QStringLiteral("x"), 1000,
        [&](RowProgress& progress) {
            try {
                for (;;)
                    progress.Step();
            } catch (const EAbort&) {
                for (int i = 0; i < 3; ++i) {
                    progress.ReportNow();
                    ++lateSteps;
                }
                throw;
            }
        },
        {}, std::chrono::milliseconds(0));
    QVERIFY(outcome.Started);
    QVERIFY(outcome.Stopped);
    QVERIFY(!outcome.Error);
    QCOMPARE(lateSteps.load(), 3);
}

void TestExport::stuckWorkerIsLeftBehind() {
    // A worker stuck where no cancel reaches (a driver deaf to it) does not hold the command
    // past the stop wait: the outcome is a stop, and the worker ends later on its own state.
    ScriptedPrompts prompts;
    prompts.dialogs.push_back(RunProgress([](TfmProgress& progress, int value) {
        if (value >= 1)
            progress.close();
    }));
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer clock;
    clock.start();
    const ProgressOutcome outcome = RunWithProgress(
        prompts, nullptr, QStringLiteral("x"), 10,
        [release, ended](RowProgress& progress) {
            try {
                progress.Step(); // the operator stops at the first row
            } catch (const EAbort&) {
            }
            while (!*release) // a driver's wait that looks at no stop
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            *ended = true;
            progress.ReportNow(); // after the command has returned: reaches nothing
        },
        {}, std::chrono::milliseconds(0), std::chrono::milliseconds(300));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(outcome.Started);
    QVERIFY(outcome.Stopped);
    QVERIFY(!outcome.Error);
    QVERIFY(!*ended);
    *release = true;
    QTRY_VERIFY(*ended);
}

void TestExport::systemCloseBoundsEveryWorkerWait() {
    // A worker stuck where no cancel reaches, and a close that the system asks for while the
    // main thread waits for it: that wait ends at the close's bound, not at its own time-out,
    // and so does every later wait (the end of the program), which finds the bound passed.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<std::atomic<bool>>(false);
    const auto ending = qScopeGuard([release] { *release = true; });
    std::thread([release, held] {
        const WorkerTicket ticket;
        *held = true;
        while (!*release) // a driver's wait that looks at no stop
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }).detach();
    while (!*held)
        std::this_thread::yield();
    QElapsedTimer clock;
    clock.start();
    // Served inside the wait below, as a signal's request to close is.
    QTimer::singleShot(0, [] { BeginSystemClose(); });
    QVERIFY(!ServeEventsUntil([] { return false; }, std::chrono::minutes(1)));
    QVERIFY(!WaitForWorkerThreads(std::chrono::minutes(1)));
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    *release = true;
    ResetSystemCloseForTesting();
    QVERIFY(WaitForWorkerThreads(std::chrono::seconds(30)));
}

void TestExport::exportFailure() {
    // A table that does not exist: one error line and one box after the worker, not one per row.
    Params.DBConnection = "driver=sqlite;database=" + SqliteFile().toStdString();
    Params.DBTable = "нет такой";
    auto window = Window(3);
    window->Script().dialogs.push_back(RunProgress());
    window->acExportExecute();
    const auto lines = m_lines->Take();
    QCOMPARE(lines.size(), std::size_t(1));
    QCOMPARE(lines[0].first, int(lkError));
    QCOMPARE(window->Script().boxes.size(), std::size_t(1));
    QCOMPARE(window->Script().boxes[0].icon, PromptIcon::Error);
    QVERIFY(window->Script().boxes[0].text.startsWith("Экспорт архивных данных не выполнен"));
}

void TestExport::importFailures() {
    // The count, in the worker under the window, fails (no table): line and box, nothing changes
    // and nothing is refreshed. The count works but the table lacks a column: the worker fails
    // before any sensor changes; line and box.
    Params.DBConnection = "driver=sqlite;database=" + SqliteFile().toStdString();
    Params.DBTable = "нет такой";
    auto window = Window(2);
    const auto before = Bits(window->SiloBins());
    window->Script().dialogs.push_back(RunProgress());
    window->acImportExecute();
    QCOMPARE(window->Script().unexpected, QStringList());
    QCOMPARE(window->Script().boxes.size(), std::size_t(1));
    QCOMPARE(m_lines->Take().size(), std::size_t(1));
    QCOMPARE(Bits(window->SiloBins()), before);
    QCOMPARE(window->reselected, 0);
    QVERIFY(!window->Modified());

    {
        ArchiveDatabase db(Params.DBConnection);
        db.Exec(QStringLiteral("CREATE TABLE t (\"SilosNo\" INTEGER, \"DevAddr\" INTEGER, "
                               "\"DevNo\" INTEGER, \"TIT\" INTEGER, \"FixTime\" REAL)"));
        db.Exec(QStringLiteral("INSERT INTO t VALUES (1, 1, 1, 1, 5.0)"));
    }
    Params.DBTable = "t";
    window->Script().boxes.clear();
    window->Script().dialogs.push_back(RunProgress());
    window->acImportExecute();
    QCOMPARE(Bits(window->SiloBins()), before);
    QCOMPARE(window->Script().boxes.size(), std::size_t(1));
    QVERIFY(window->Script().boxes[0].text.contains("Val"));
    QCOMPARE(m_lines->Take().size(), std::size_t(1));
    QCOMPARE(window->reselected, 1);
    QVERIFY(!window->Modified()); // no sensor changed: no needless rewrite of the data file
}

void TestExport::importStoppedBeforeAnyChange_data() {
    QTest::addColumn<int>("stopAt"); // the bar's value at "Прервать операцию"
    QTest::newRow("while the table is read") << 1;
    // The 54 rows read, then one given to the first sensor: its list is not yet committed.
    QTest::newRow("inside the first sensor") << 55;
}

void TestExport::importStoppedBeforeAnyChange() {
    // "Прервать операцию" before any sensor has its rows: once the window has closed the work
    // changes no sensor, so the points stay as they were and the data stays saved.
    QFETCH(int, stopAt);
    ExportToSqlite(3);
    auto target = Window(2);
    const auto before = Bits(target->SiloBins());
    target->Script().dialogs.push_back(RunProgress([stopAt](TfmProgress& progress, int value) {
        if (value >= stopAt && progress.isVisible())
            progress.BitBtn1->click();
    }));
    target->acImportExecute();
    QCOMPARE(Bits(target->SiloBins()), before);
    QVERIFY(!target->Modified());
    QCOMPARE(target->Script().Texts(), QStringList());
}

void TestExport::systemCloseDuringImportSaves() {
    // The system asks the program to end while the import hands the table's rows to the sensors:
    // its close runs before the command has ended, and finds the sensors that took rows unsaved.
    ExportToSqlite(3);
    auto target = Window(2);
    Params.DataFile = (m_dir->path() + "/import.dat").toStdString();
    target->Script().dialogs.push_back(RunProgress([&target](TfmProgress& progress, int value) {
        // The 54 rows read, then the first sensor's three given and in.
        if (value < 60 || !progress.isVisible())
            return;
        target->RequestClose(); // cancels the progress window
        // The close itself, as the first turn of any event loop runs it for a started window.
        QVERIFY(target->close());
    }));
    target->acImportExecute();
    QVERIFY(QFile::exists(QString::fromStdString(Params.DataFile)));
    QVERIFY(!target->Modified());
    QCOMPARE(target->Script().Texts(), QStringList());
}

void TestExport::dialogWithoutConnection() {
    // No connection string: the message at once, an empty list, the table name kept.
    ScriptedPrompts prompts;
    TfmSelectTable dialog(nullptr, prompts, "", "archive", true);
    dialog.show();
    QCOMPARE(prompts.Texts(), QStringList{"Не установлена связь с БД"});
    QCOMPARE(dialog.cbTable->count(), 0);
    QCOMPARE(dialog.Table(), QString("archive"));
    QVERIFY(!dialog.Connected());
    QVERIFY(!dialog.Button1->isEnabled());
    // Entering the table list without a connection says so again.
    dialog.cbTableEnter();
    QCOMPARE(prompts.Texts().size(), 2);
    QVERIFY(dialog.chAutoExport->isChecked());
}

void TestExport::createTableRule() {
    // "Создать новую": only with a connection, a name, and no listed table chosen.
    const std::string connection = "driver=sqlite;database=" + SqliteFile().toStdString();
    {
        ArchiveDatabase db(connection);
        db.CreateArchiveTable("listed");
    }
    ScriptedPrompts prompts;
    TfmSelectTable dialog(nullptr, prompts, connection, "listed", false);
    dialog.show();
    QCOMPARE(dialog.cbTable->count(), 1);
    QCOMPARE(dialog.cbTable->currentIndex(), 0);
    QVERIFY(!dialog.Button1->isEnabled());
    dialog.cbTable->setEditText("");
    QVERIFY(!dialog.Button1->isEnabled());
    dialog.cbTable->setEditText("new one");
    QVERIFY(dialog.Button1->isEnabled());
    dialog.edDBPath->setText("driver=sqlite;database=" + m_dir->filePath("missing.db"));
    dialog.edDBPathExit();
    QVERIFY(!dialog.Connected());
    QVERIFY(!dialog.Button1->isEnabled());
    QVERIFY(!QFile::exists(m_dir->filePath("missing.db")));
}

void TestExport::createOddTable() {
    // A name that bare SQL would run as a second statement is created as one name; the table t
    // that it names survives. Own types: four integers, two floats, all not null.
    QFETCH(QString, backend);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    const QString odd = QStringLiteral("archive \"x\"; DROP TABLE t --") +
                        QString::number(QRandomGenerator::global()->generate(), 16);
    const std::string t = "t" + std::to_string(QRandomGenerator::global()->generate());
    {
        ArchiveDatabase db(connection);
        db.Exec(QStringLiteral("CREATE TABLE %1 (a INTEGER)").arg(db.Quote(t)));
    }
    ScriptedPrompts prompts;
    TfmSelectTable dialog(nullptr, prompts, connection, "", false);
    dialog.show();
    dialog.cbTable->setEditText(odd);
    QVERIFY(dialog.Button1->isEnabled());
    dialog.Button1->click();
    QCOMPARE(dialog.Table(), odd);
    QVERIFY(dialog.cbTable->currentIndex() >= 0);
    QVERIFY(!dialog.Button1->isEnabled());
    QCOMPARE(prompts.Texts(), QStringList());
    ArchiveDatabase db(connection);
    const auto names = db.TableNames();
    QVERIFY(std::find(names.begin(), names.end(), odd.toStdString()) != names.end());
    QVERIFY(std::find(names.begin(), names.end(), t) != names.end());
    // Integer and 8-byte float columns, every one not null, no index.
    QSqlQuery info(db.Database());
    QStringList types;
    if (backend == "sqlite") {
        QVERIFY(info.exec(QStringLiteral("SELECT type, \"notnull\" FROM pragma_table_info(%1)")
                              .arg(QStringLiteral("'%1'").arg(QString(odd).replace("'", "''")))));
        while (info.next())
            types << info.value(0).toString() + (info.value(1).toInt() ? " not null" : "");
        QVERIFY(
            info.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")));
    } else {
        QVERIFY(info.prepare(QStringLiteral("SELECT data_type, is_nullable FROM "
                                            "information_schema.columns WHERE table_name = ? "
                                            "ORDER BY ordinal_position")));
        info.addBindValue(odd);
        QVERIFY(info.exec());
        while (info.next())
            types << info.value(0).toString().toUpper() +
                         (info.value(1).toString() == "NO" ? " not null" : "");
        QVERIFY(info.exec(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE tablename = '%1'")
                              .arg(QString(odd).replace("'", "''"))));
    }
    const QString real = backend == "sqlite" ? "REAL not null" : "DOUBLE PRECISION not null";
    QCOMPARE(types, (QStringList{"INTEGER not null", "INTEGER not null", "INTEGER not null",
                                 "INTEGER not null", real, real}));
    QVERIFY(info.next());
    QCOMPARE(info.value(0).toInt(), 0);
    // Not null on every column: a row with a NULL is refused.
    QSqlQuery insert(db.Database());
    QVERIFY(!insert.exec(QStringLiteral("INSERT INTO %1 VALUES (1, 1, 1, 1, 1.5, NULL)")
                             .arg(db.Quote(odd.toStdString()))));
    QVERIFY(m_lines->Take().empty());
    // A table made meanwhile by someone else is not listed yet: creating it fails into the
    // log, and the dialog stays.
    const std::string late = "late" + std::to_string(QRandomGenerator::global()->generate());
    db.CreateArchiveTable(late);
    dialog.cbTable->setEditText(QString::fromStdString(late));
    QVERIFY(dialog.Button1->isEnabled());
    dialog.Button1->click();
    QCOMPARE(m_lines->Take().size(), std::size_t(1));
    QVERIFY(dialog.isVisible());
}

void TestExport::connectionDialogCancelAndTyped() {
    // Cancelling the connection dialog keeps the string; a string typed into the field is
    // adopted when the focus leaves it, and its database's tables are listed.
    const std::string first = "driver=sqlite;database=" + SqliteFile().toStdString();
    const QString otherFile = m_dir->filePath("other.db");
    CreateSqliteDatabase(otherFile);
    {
        ArchiveDatabase db("driver=sqlite;database=" + otherFile.toStdString());
        db.CreateArchiveTable("other archive");
    }
    ScriptedPrompts prompts;
    TfmSelectTable dialog(nullptr, prompts, first, "", false);
    dialog.show();
    QVERIFY(dialog.Connected());
    QCOMPARE(dialog.cbTable->count(), 0);

    prompts.dialogs.push_back([](QDialog& d) {
        auto& connection = dynamic_cast<ConnectionDialog&>(d);
        connection.cbDriver->setCurrentIndex(1);
        connection.edDbName->setText("elsewhere");
        d.reject();
        return d.result();
    });
    dialog.edDBPathButtonClick();
    QCOMPARE(dialog.Connection(), QString::fromStdString(first));
    QVERIFY(dialog.Connected());

    QString startFile;
    prompts.dialogs.push_back([&](QDialog& d) {
        auto& connection = dynamic_cast<ConnectionDialog&>(d);
        startFile = connection.edFile->text();
        connection.edFile->setText(otherFile);
        d.accept();
        return d.result();
    });
    dialog.edDBPathButtonClick();
    QCOMPARE(startFile, SqliteFile());
    QCOMPARE(dialog.Connection(), "driver=sqlite;database=" + otherFile);
    dialog.cbTableEnter();
    QCOMPARE(dialog.cbTable->count(), 1);

    dialog.edDBPath->setText(QString::fromStdString(first));
    dialog.edDBPathExit();
    dialog.cbTableEnter();
    QCOMPARE(dialog.cbTable->count(), 0);
    QCOMPARE(prompts.Texts(), QStringList());
    QCOMPARE(prompts.unexpected, QStringList());
}

void TestExport::connectionDialogFileAndTest() {
    // "Создать..." makes an empty database file; "Выбрать..." takes a name without creating it;
    // "Проверить" says whether the connection works.
    ScriptedPrompts prompts;
    ConnectionDialog dialog(nullptr, prompts, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb");
    QCOMPARE(dialog.cbDriver->currentIndex(), 0);
    QCOMPARE(dialog.edFile->text(), QString());
    const QString created = m_dir->filePath("new.db");
    prompts.saveName = created;
    dialog.CreateFile();
    QVERIFY(QFile::exists(created));
    QCOMPARE(dialog.ConnectionString(), "driver=sqlite;database=" + created);
    dialog.TestConnection();
    const QString typo = m_dir->filePath("typo.db");
    prompts.openName = typo;
    dialog.ChooseFile();
    dialog.TestConnection();
    QVERIFY(!QFile::exists(typo));
    QCOMPARE(prompts.boxes.size(), std::size_t(2));
    QCOMPARE(prompts.boxes[0].icon, PromptIcon::Information);
    QCOMPARE(prompts.boxes[1].icon, PromptIcon::Error);
    QVERIFY(prompts.boxes[1].text.startsWith("Не установлена связь с БД"));
    QCOMPARE(m_lines->Take().size(), std::size_t(1));
    dialog.reject();
    QCOMPARE(dialog.Result(), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb");
}

void TestExport::selExportDBTakesFieldsOnOk() {
    auto window = Window(0);
    window->State().Users.push_back(std::make_unique<TUser>("Admin", "1"));
    window->State().CurrentUser = window->State().Users.back().get();
    const std::string connection = "driver=sqlite;database=" + SqliteFile().toStdString();
    Params.DBConnection = connection;
    window->Script().dialogs.push_back([](QDialog& d) {
        auto& dialog = dynamic_cast<TfmSelectTable&>(d);
        dialog.cbTable->setEditText("typed");
        dialog.chAutoExport->setChecked(true);
        d.reject();
        return d.result();
    });
    window->acSelExportDBExecute();
    QCOMPARE(Params.DBTable, std::string());
    QVERIFY(!Params.DBAutoExport);
    window->Script().dialogs.push_back([](QDialog& d) {
        auto& dialog = dynamic_cast<TfmSelectTable&>(d);
        dialog.cbTable->setEditText("typed");
        dialog.chAutoExport->setChecked(true);
        d.accept();
        return d.result();
    });
    window->acSelExportDBExecute();
    QCOMPARE(Params.DBTable, std::string("typed"));
    QVERIFY(Params.DBAutoExport);
    QCOMPARE(Params.DBConnection, connection);
}

void TestExport::noPasswordInLogs() {
    // A server that does not answer, an unknown key, an old ADO string: neither a line, a box nor
    // a field holds the password, and every line is one line.
    const std::string strings[] = {
        "driver=postgresql;host=127.0.0.1;port=1;dbname=x;user=u;password={s3cr;t}",
        "driver=postgresql;dbname=x;pwd=s3cr",
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=s3cr",
    };
    for (const std::string& connection : strings) {
        Params.DBConnection = connection;
        Params.DBTable = "t";
        auto window = Window(1);
        window->Script().dialogs.push_back(RunProgress());
        window->acExportExecute();
        window->Script().dialogs.push_back(RunProgress());
        window->acImportExecute();
        ScriptedPrompts prompts;
        QStringList shown;
        {
            TfmSelectTable dialog(nullptr, prompts, connection, "t", false);
            dialog.show();
            // The field, also after the focus has left it; the real string is kept.
            shown << dialog.edDBPath->text();
            dialog.edDBPathExit();
            shown << dialog.edDBPath->text();
            QCOMPARE(dialog.Connection(), QString::fromStdString(connection));
            // The connection dialog shows the password only in its password field.
            ConnectionDialog details(nullptr, prompts, dialog.Connection());
            for (QLineEdit* edit : details.findChildren<QLineEdit*>())
                if (edit != details.edPassword)
                    shown << edit->text();
        }
        shown << window->Script().Texts() << prompts.Texts();
        const auto lines = m_lines->Take();
        VerifyOneLine(lines);
        for (const auto& line : lines)
            shown << QString::fromStdString(line.second);
        QVERIFY(shown.size() >= 5);
        for (const QString& text : shown)
            QVERIFY2(!text.contains("s3cr"), qPrintable(text));
    }
}

void TestExport::typedPasswordTaken() {
    // A password typed over the mask is taken, then shown masked; one left masked stays the real
    // one; an ODBC string's PWD is masked in the connection dialog and kept behind it.
    const std::string real = "driver=postgresql;host=127.0.0.1;port=1;dbname=x;user=u;"
                             "password={WrongPw;x{9}}}";
    ScriptedPrompts prompts;
    TfmSelectTable dialog(nullptr, prompts, real, "t", false);
    QCOMPARE(dialog.edDBPath->text(),
             QString("driver=postgresql;host=127.0.0.1;port=1;dbname=x;user=u;password=********"));
    dialog.edDBPath->setText(dialog.edDBPath->text().replace("user=u", "user=v"));
    QCOMPARE(dialog.Connection(), QString::fromStdString(real).replace("user=u", "user=v"));
    dialog.edDBPath->setText("driver=postgresql;host=127.0.0.1;port=1;dbname=x;password=n3w");
    dialog.edDBPathExit();
    QCOMPARE(dialog.Connection(),
             QString("driver=postgresql;host=127.0.0.1;port=1;dbname=x;password=n3w"));
    QVERIFY(!dialog.edDBPath->text().contains("n3w"));

    const QString odbc = "driver=odbc;DSN=archive;UID=u;PWD={p;w}";
    ConnectionDialog details(nullptr, prompts, odbc);
    QCOMPARE(details.edOdbc->text(), QString("DSN=archive;UID=u;PWD=********"));
    QCOMPARE(details.ConnectionString(), odbc);
}

void TestExport::silentServer_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("letsIn"); // the server lets the program in, then says nothing
    for (const bool letsIn : {false, true}) {
        const char* const server = letsIn ? ", after the log-in" : "";
        QTest::addRow("table dialog%s", server) << "dialog" << letsIn;
        QTest::addRow("export%s", server) << "export" << letsIn;
        QTest::addRow("import%s", server) << "import" << letsIn;
    }
}

void TestExport::silentServer() {
    // A server that accepts and never answers, or lets the program in and then never answers
    // the driver's set-up statements: each command ends with one error line and one box within
    // its connection time-out, the box says so, and the main thread's event loop keeps turning
    // meanwhile.
    QFETCH(QString, command);
    QFETCH(bool, letsIn);
    std::optional<StallingProxy> silent;
    std::optional<FakePostgres> afterLogin;
    int port = 0;
    if (letsIn) {
        afterLogin.emplace(FakePostgres::Mode::SilentAfterLogin);
        port = afterLogin->Port();
    } else {
        silent.emplace();
        port = silent->Port();
    }
    QVERIFY(port > 0);
    const std::string connection =
        "driver=postgresql;host=127.0.0.1;port=" + std::to_string(port) + ";dbname=x;user=u";
    Params.DBConnection = connection;
    Params.DBTable = "t";
    auto window = Window(1);
    window->SetDatabaseTimeouts(kShortTimeouts, kShortCommand);
    const auto before = Bits(window->SiloBins());
    ScriptedPrompts prompts;
    LoopTicks ticks;
    if (command == "dialog") {
        TfmSelectTable dialog(nullptr, prompts, connection, "t", false, kShortTimeouts,
                              kShortCommand);
        dialog.show();
        QVERIFY(!dialog.Connected());
    } else {
        window->Script().dialogs.push_back(RunProgress());
        if (command == "export")
            window->acExportExecute();
        else
            window->acImportExecute();
    }
    const qint64 elapsed = ticks.ElapsedMs();
    QVERIFY(letsIn ? afterLogin->LoggedIn() >= 1 : silent->Accepted() >= 1);
    QVERIFY2(elapsed >= 1900 && elapsed < 6000, qPrintable(QString::number(elapsed)));
    QVERIFY2(ticks.Ticks() * 10 > elapsed / 4, qPrintable(QString::number(ticks.Ticks())));
    const auto& boxes = command == "dialog" ? prompts.boxes : window->Script().boxes;
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY2(boxes[0].text.contains("не ответила за 2 с"), qPrintable(boxes[0].text));
    if (command == "dialog")
        QVERIFY(boxes[0].text.startsWith("Не установлена связь с БД"));
    const auto lines = m_lines->Take();
    QCOMPARE(lines.size(), std::size_t(1));
    QVERIFY2(lines[0].second.find("не ответила за 2 с") != std::string::npos,
             lines[0].second.c_str());
    VerifyOneLine(lines);
    QCOMPARE(Bits(window->SiloBins()), before);
    QCOMPARE(window->reselected, 0);
}

void TestExport::stalledStatement_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("table dialog") << "dialog";
    QTest::newRow("export") << "export";
}

void TestExport::stalledStatement() {
    // The server stops answering in the middle: the statement is given up after the command
    // time-out, its connection severed when the cancel does not get through either; one error
    // line, one box, and the event loop turns meanwhile.
    QFETCH(QString, command);
    StallingProxy proxy(TestServerPort());
    const std::string connection = ThroughPort(proxy.Port());
    if (connection.empty())
        KELVO_NO_DATABASE(QStringLiteral("no PostgreSQL test server"));
    QString why;
    UseNewTable(PostgresConnection(why), OddTableName());
    auto window = Window(3);
    window->SetDatabaseTimeouts(kShortTimeouts, kShortCommand);
    ScriptedPrompts prompts;
    std::optional<LoopTicks> ticks;
    std::optional<TfmSelectTable> dialog;
    if (command == "dialog") {
        dialog.emplace(nullptr, prompts, connection, "", false, kShortTimeouts, kShortCommand);
        dialog->show();
        QVERIFY(dialog->Connected());
        proxy.Stall();
        ticks.emplace();
        dialog->cbTableEnter();
        QVERIFY(!dialog->Connected());
        QVERIFY(!dialog->Button1->isEnabled());
    } else {
        Params.DBConnection = connection;
        window->Script().dialogs.push_back(RunProgress([&](TfmProgress&, int value) {
            if (value >= 1 && !ticks) {
                proxy.Stall();
                ticks.emplace();
            }
        }));
        window->acExportExecute();
    }
    QVERIFY(ticks);
    const qint64 elapsed = ticks->ElapsedMs();
    QVERIFY2(elapsed >= 900 && elapsed < 7000, qPrintable(QString::number(elapsed)));
    QVERIFY2(ticks->Ticks() * 10 > elapsed / 4, qPrintable(QString::number(ticks->Ticks())));
    const auto& boxes = command == "dialog" ? prompts.boxes : window->Script().boxes;
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY2(boxes[0].text.contains("не ответила за 1 с"), qPrintable(boxes[0].text));
    const auto lines = m_lines->Take();
    QCOMPARE(lines.size(), std::size_t(1));
    VerifyOneLine(lines);
}

void TestExport::closeDuringStalledExport() {
    // The program is asked to close while an export waits on a server that has stopped
    // answering (a long command time-out, so only the close can end it): the progress window is
    // cancelled, the export gives up its statement within a few seconds, silently, and the close
    // goes on to write its files.
    StallingProxy proxy(TestServerPort());
    const std::string connection = ThroughPort(proxy.Port());
    if (connection.empty())
        KELVO_NO_DATABASE(QStringLiteral("no PostgreSQL test server"));
    QString why;
    UseNewTable(PostgresConnection(why), OddTableName());
    Params.DBConnection = connection;
    auto window = Window(3);
    window->SetDatabaseTimeouts({std::chrono::seconds(2), std::chrono::seconds(60)}, kShortCommand);
    QElapsedTimer clock;
    window->Script().dialogs.push_back(RunProgress([&](TfmProgress&, int value) {
        if (value >= 1 && !clock.isValid()) {
            proxy.Stall();
            clock.start();
            QTimer::singleShot(200, window.get(), [&] { window->RequestClose(); });
        }
    }));
    const QString siloBins = ProgramFolder() + "/SiloBins.ini";
    QFile::remove(siloBins);
    window->acExportExecute();
    QVERIFY(window->close());
    window->FormDestroy();
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed < 6000, qPrintable(QString::number(elapsed)));
    QVERIFY(QFile::exists(siloBins));
    QCOMPARE(window->Script().boxes.size(), std::size_t(0));
    // The stop is no error. (The window of this test never read its configuration, so the close
    // refuses to write it, and says so.)
    for (const auto& [kind, text] : m_lines->Take())
        QVERIFY2(QString::fromStdString(text).startsWith("Файл конфигурации"), text.c_str());
}

void TestExport::workerGivenUpWhileConnecting() {
    // The server lets the export in only after the command has given its worker up (the stop
    // waits 5 s); meanwhile a new configuration builds new silo bodies. Once in, the worker
    // reads nothing of the silo bodies it was given and writes no row; nothing is told.
    StallingProxy proxy(TestServerPort(), std::chrono::seconds(60));
    const std::string connection = ThroughPort(proxy.Port());
    if (connection.empty())
        KELVO_NO_DATABASE(QStringLiteral("no PostgreSQL test server"));
    QString why;
    const std::string direct = PostgresConnection(why);
    UseNewTable(direct, OddTableName());
    Params.DBConnection = connection;
    auto window = Window(3);
    proxy.Stall();
    window->Script().dialogs.push_back([](QDialog& dialog) {
        QTimer::singleShot(300, &dialog, [&dialog] { dialog.reject(); });
        return dialog.exec();
    });
    window->acExportExecute();
    QVERIFY(RunningWorkerThreads() >= 1);
    window->SiloBins().Rebuild(TreeShape({{0, 1}, {2}}, 2, 2));
    Fill(window->SiloBins(), 1);
    proxy.Resume();
    QVERIFY(WaitForWorkerThreads(std::chrono::seconds(30)));
    QVERIFY(proxy.Accepted() >= 1);
    ArchiveDatabase db(direct);
    QCOMPARE(db.CountRows(Params.DBTable), qint64(0));
    QCOMPARE(window->Script().Texts(), QStringList());
    QVERIFY(m_lines->Take().empty());
}

void TestExport::workerGivenUpInsideItsRows() {
    // The export's worker has written the first sensor's rows and waits for the model, which
    // the main thread holds, when the operator stops; the command gives it up and the main thread
    // builds new silo bodies. Once let on, the worker reads the sensor it had come to in the old
    // ones, which the command held for it, then finds the stop; no row stays, nothing is told.
    Params.DBConnection = "driver=sqlite;database=" + SqliteFile().toStdString();
    Params.DBTable = "archive";
    UseNewTable(Params.DBConnection, Params.DBTable);
    auto window = Window(3);
    std::optional<ModelWriteGuard> model;
    bool cameToModel = false;
    window->Script().dialogs.push_back(RunProgress([&](TfmProgress& progress, int value) {
        if (value != 3 || model)
            return;
        // The first sensor's last row: the worker waits here for this step to be shown. Once
        // let go, it passes the next sensor's check for a stop and comes to the model.
        model.emplace();
        QTimer::singleShot(0, &progress, [&] {
            QElapsedTimer bound; // a worker that never comes fails the test, not hangs it
            bound.start();
            while (!(cameToModel = ModelReadersWaiting() > 0) && bound.elapsed() < 10000)
                std::this_thread::yield();
            progress.reject();
        });
    }));
    window->acExportExecute();
    QVERIFY(cameToModel);
    QVERIFY(RunningWorkerThreads() >= 1);
    window->SiloBins().Rebuild(TreeShape({{0, 1}, {2}}, 2, 2));
    Fill(window->SiloBins(), 1);
    model.reset();
    QVERIFY(WaitForWorkerThreads(std::chrono::seconds(30)));
    ArchiveDatabase db(Params.DBConnection);
    QCOMPARE(db.CountRows(Params.DBTable), qint64(0));
    QCOMPARE(window->Script().Texts(), QStringList());
    QVERIFY(m_lines->Take().empty());
}

void TestExport::lateAnswerIsTimeout_data() {
    QTest::addColumn<QString>("late"); // the query the server answers only after the time-out
    QTest::newRow("connect") << "SELECT version()";
    QTest::newRow("statement") << "CREATE TABLE";
}

void TestExport::lateAnswerIsTimeout() {
    // The table dialog's call is overtaken by its time-out, and the server answers only after
    // the cancel has gone out: the call fails as a time-out and leaves no connection claimed, so
    // the next statement is refused rather than run on a connection that is not there. The
    // order is settled by the wait: the time-out comes first, then the answer.
    QFETCH(QString, late);
    FakePostgres server(FakePostgres::Mode::Answering);
    const std::string connection =
        "driver=postgresql;host=127.0.0.1;port=" + std::to_string(server.Port()) +
        ";dbname=x;user=u";
    bool timeFirst = false; // the next wait ends as its time is up, the one after with the answer
    int waits = 0;
    DatabaseCalls calls(nullptr, {std::chrono::seconds(60), std::chrono::seconds(60)},
                        std::chrono::seconds(60),
                        [&](const std::function<bool()>& ready, std::chrono::milliseconds) {
                            if (timeFirst && ++waits == 1)
                                return ready();
                            if (timeFirst) {
                                // The answer comes once the query has reached the server.
                                QElapsedTimer bound;
                                bound.start();
                                while (server.Held() == 0 && bound.elapsed() < 10000)
                                    std::this_thread::yield();
                                server.Release();
                            }
                            return ServeEventsUntil(ready, std::chrono::seconds(30));
                        });
    server.Hold(late.toStdString());
    if (late == "CREATE TABLE") {
        calls.Connect(connection);
        QVERIFY(calls.Connected());
    }
    timeFirst = true;
    QString told;
    try {
        if (late == "CREATE TABLE")
            calls.CreateArchiveTable("t");
        else
            calls.Connect(connection);
    } catch (const EDatabaseTimeout& e) {
        told = QString::fromStdString(e.Message());
    }
    QCOMPARE(waits, 2);
    QCOMPARE(server.Held(), 1);
    QVERIFY2(told.contains("не ответила за 60 с"), qPrintable(told));
    QVERIFY(!calls.Connected());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, calls.TableNames());
}

void TestExport::dialogClosedWhileWaiting_data() {
    QTest::addColumn<bool>("connectionTest");
    QTest::newRow("table dialog") << false;
    QTest::newRow("connection dialog's test") << true;
}

void TestExport::dialogClosedWhileWaiting() {
    // Escape while a dialog waits for a server that does not answer (long time-outs): the wait is
    // given up at once, silently, and the dialog closes once its handler returns.
    QFETCH(bool, connectionTest);
    StallingProxy silent;
    const std::string connection =
        "driver=postgresql;host=127.0.0.1;port=" + std::to_string(silent.Port()) +
        ";dbname=x;user=u";
    ScriptedPrompts prompts;
    if (connectionTest) {
        ConnectionDialog dialog(nullptr, prompts, QString::fromStdString(connection),
                                {std::chrono::seconds(60), std::chrono::seconds(60)});
        dialog.show();
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(300, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        dialog.TestConnection();
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(prompts.Texts(), QStringList());
        QVERIFY(m_lines->Take().empty());
        return;
    }
    TfmSelectTable dialog(nullptr, prompts, "", "t", false,
                          {std::chrono::seconds(60), std::chrono::seconds(60)},
                          std::chrono::seconds(60));
    dialog.show();
    prompts.boxes.clear();
    m_lines->Take();
    dialog.edDBPath->setText(QString::fromStdString(connection));
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(300, &dialog, [&dialog] {
        // Other input is held back meanwhile.
        QTest::mouseClick(dialog.edDBPathButton, Qt::LeftButton);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    dialog.edDBPathExit();
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.Connected());
    QCOMPARE(prompts.Texts(), QStringList());
    QCOMPARE(prompts.unexpected, QStringList());
    QVERIFY(m_lines->Take().empty());
}

void TestExport::dialogClosedDuringItsFirstConnection() {
    // Escape while the table dialog makes its first connection, as it is being shown by exec():
    // the wait is given up and exec() returns, although its loop had not begun when the call
    // was given up.
    StallingProxy silent;
    const std::string connection =
        "driver=postgresql;host=127.0.0.1;port=" + std::to_string(silent.Port()) +
        ";dbname=x;user=u";
    ScriptedPrompts prompts;
    TfmSelectTable dialog(nullptr, prompts, connection, "t", false,
                          {std::chrono::seconds(60), std::chrono::seconds(60)},
                          std::chrono::seconds(60));
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(300, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    // exec() left waiting on a hidden dialog: shown again, it can be closed, and the test fails
    // on the time rather than hanging.
    QTimer::singleShot(6000, &dialog, [&dialog] {
        dialog.show();
        dialog.reject();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!dialog.Connected());
    QCOMPARE(prompts.Texts(), QStringList());
    QVERIFY(m_lines->Take().empty());
}

void TestExport::importBarMovesWhileReading() {
    // The bar moves while the table is read, before any sensor has its rows (the first sensor
    // alone has 40), and ends full.
    const auto source = ExportToSqlite(40);
    auto target = Window(1);
    const auto before = Bits(target->SiloBins());
    int beforeAnySensor = 0;
    ProgressBarState last;
    target->Script().dialogs.push_back(RunProgress([&](TfmProgress& progress, int value) {
        // Each step waits for the main thread here, so the model can be looked at.
        if (Bits(target->SiloBins()) == before)
            beforeAnySensor = std::max(beforeAnySensor, value);
        last = {progress.pbProcess->maximum(), value};
    }));
    target->acImportExecute();
    QCOMPARE(beforeAnySensor, 720 + 40); // every row read, then the first sensor's rows
    QCOMPARE(Bits(target->SiloBins()), Bits(source->SiloBins()));
    // 720 rows read, 720 given out.
    QCOMPARE(last, (ProgressBarState{1440, 1440}));
}

QTEST_MAIN(TestExport)
#include "test_export.moc"
