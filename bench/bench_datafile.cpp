// A year of a large elevator (tests/fakes/LargeElevator.h: 18,432 sensors, 26.9 million points,
// a data file of about 480 MB) read, loaded, saved and opened by the program, each figure beside
// its anchor in the same run:
//   read           the archive streams read into the tree      beside a plain read of the file
//   load           a fresh tree, sorted and averaged (period 0), with the heap bytes per point
//   save           the whole-file write (temporary file, sync apart, rename)
//                                                               beside the same steps writing
//                                                               one cached block over and over
//   save, window   the longest time the main thread stood still while the window saved
//                                                               beside the save's own duration
//   start          process start to the first paint of the cable grid, the program started with
//                  that data file (the benchmark runs itself as the program, offscreen, with
//                  the program's restart onto huge pages)
// The files go to a temporary folder under /var/tmp (KELVO_BENCH_DIR to choose another), which
// is removed at the end. Run: bench_datafile (./kelvo.sh bench runs it with the others).
#include "fakes/LargeElevator.h"
#include "model/Parameters.h"
#include "model/base/DateTime.h"
#include "model/base/HugePages.h"
#include "model/config/ConfigFile.h"
#include "model/files/DataFile.h"
#include "model/files/DataFileCommands.h"
#include "model/log/Log.h"
#include "model/tree/ModelLock.h"
#include "ui/Application.h"
#include "ui/BesideEventLoop.h"
#include "ui/FMain.h"
#include "ui/UiFixture.h"
#include "ui/grids/CableGridView.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kStartChild = "--start-child";

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// --- the fixture -------------------------------------------------------------------------------

QTemporaryDir& Folder() {
    static QTemporaryDir dir = [] {
        QString base = qEnvironmentVariable("KELVO_BENCH_DIR");
        if (base.isEmpty())
            base = QStringLiteral("/var/tmp");
        return QTemporaryDir(base + QStringLiteral("/kelvo-bench-XXXXXX"));
    }();
    return dir;
}

// The large elevator with its year of polls, built once.
SiloBinTree& Elevator() {
    static SiloBinTree* tree = [] {
        auto* t = new SiloBinTree(ElevatorShape(kLargeElevator));
        FillElevator(*t, kLargeElevator, DefaultRules());
        return t;
    }();
    return *tree;
}

// Its data file, written once by the program's own writer.
const QString& ElevatorFile() {
    static const QString path = [] {
        const QString p = Folder().filePath(QStringLiteral("elevator.dat"));
        SaveDataFile(Elevator(), p);
        return p;
    }();
    return path;
}

qint64 FileSize() {
    return QFile(ElevatorFile()).size();
}

QByteArray FileBytes() {
    QFile file(ElevatorFile());
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// --- read ----------------------------------------------------------------------------------------

// The anchor: the file read from the page cache in blocks of 1 MiB into one buffer, nothing done
// with the bytes.
void BM_Read_Anchor_PlainRead(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(ElevatorFile());
    std::vector<char> block(1 << 20);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY);
        ssize_t got = 0;
        while ((got = ::read(fd, block.data(), block.size())) > 0) {
            bytes += got;
            benchmark::DoNotOptimize(block.data());
        }
        ::close(fd);
    }
    state.SetBytesProcessed(bytes);
}

// The archive streams of the data file read into the tree that already holds them: every
// sensor loses its points and takes the file's, sorted and averaged.
void BM_Read_DataFile(benchmark::State& state) {
    SiloBinTree& tree = Elevator();
    const std::string name = ElevatorFile().toStdString();
    const ReadingRules rules = DefaultRules();
    for (auto _ : state) {
        const DataFileRead read = LoadDataFile(tree, name, rules);
        if (!read.Complete)
            state.SkipWithError(read.ErrorLine.c_str());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * FileSize());
}

// --- load ----------------------------------------------------------------------------------------

// A fresh tree for the large elevator and the data file read into it, on this one thread; the
// heap it takes, per point (the tree's own objects included).
void BM_Load_FreshTree(benchmark::State& state) {
    const std::string name = ElevatorFile().toStdString();
    const ReadingRules rules = DefaultRules();
    const HardConfig shape = ElevatorShape(kLargeElevator);
    double bytesPerPoint = 0.0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        auto tree = std::make_unique<SiloBinTree>(shape);
        const DataFileRead read = LoadDataFile(*tree, name, rules);
        state.PauseTiming();
        if (!read.Complete)
            state.SkipWithError(read.ErrorLine.c_str());
        bytesPerPoint = double(HeapInUse() - before) / double(kLargeElevator.Points());
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_point"] = bytesPerPoint;
    state.counters["points"] = double(kLargeElevator.Points());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * FileSize());
}

// --- save ----------------------------------------------------------------------------------------

void ReportSteps(benchmark::State& state, const WholeFileSteps& steps, double& syncSeconds,
                 double& renameSeconds) {
    state.SetIterationTime(Seconds(steps.Write));
    syncSeconds = std::max(syncSeconds, Seconds(steps.Sync));
    renameSeconds = std::max(renameSeconds, Seconds(steps.Rename));
}

// The anchor: the same whole-file steps, the file's size handed over in blocks of 1 MiB taken
// from one block of the file that stays in the cache, so that only the system's side is timed.
// The time is the writing; the sync and the rename are counters (the longest).
void BM_Save_Anchor_PlainWrite(benchmark::State& state) {
    const QByteArray block = FileBytes().left(1 << 20);
    const qint64 size = FileSize();
    const QString path = Folder().filePath(QStringLiteral("anchor.dat"));
    double sync = 0.0;
    double rename = 0.0;
    for (auto _ : state) {
        const WholeFileSteps steps = WriteWholeFile(path, [&](QIODevice& device) {
            for (qint64 at = 0; at < size; at += block.size())
                device.write(block.constData(), std::min<qint64>(block.size(), size - at));
        });
        ReportSteps(state, steps, sync, rename);
    }
    state.counters["sync_s"] = sync;
    state.counters["rename_s"] = rename;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * size);
}

// The data file written from the tree through the whole-file path.
void BM_Save_DataFile(benchmark::State& state) {
    const SiloBinTree& tree = Elevator();
    const QString path = Folder().filePath(QStringLiteral("saved.dat"));
    double sync = 0.0;
    double rename = 0.0;
    for (auto _ : state)
        ReportSteps(state, SaveDataFile(tree, path), sync, rename);
    state.counters["sync_s"] = sync;
    state.counters["rename_s"] = rename;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * FileSize());
}

// --- save from the window ------------------------------------------------------------------------

// A window that paints the first sensor's latest point under the model's read lock, as the
// grids do, every 20 ms; a probe every millisecond records the longest gap of the main thread.
class PaintingWindow : public QWidget {
public:
    PaintingWindow() {
        resize(400, 300);
        connect(&m_repaint, &QTimer::timeout, this, [this] { update(); });
        connect(&m_probe, &QTimer::timeout, this, [this] { Tick(); });
        m_repaint.start(20);
        m_probe.start(1);
    }
    void Restart() {
        m_last = Clock::now();
        m_longest = Clock::duration::zero();
        m_paints = 0;
    }
    void Tick() {
        const Clock::time_point now = Clock::now();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    double LongestSeconds() {
        Tick();
        return Seconds(m_longest);
    }
    int Paints() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent*) override {
        ++m_paints;
        QPainter painter(this);
        ModelReadGuard guard;
        const TTIT& tit = *Elevator().GetSiloBin(0).GetDev(0).GetTIT(0);
        const ArchPoint* last = tit.GetArchPoint(tit.ArchCount() - 1);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(last ? last->Value : kNoData));
    }

private:
    QTimer m_repaint;
    QTimer m_probe;
    Clock::time_point m_last = Clock::now();
    Clock::duration m_longest{};
    int m_paints = 0;
};

// "Сохранить" through the data-file commands as the main window runs them: the write on a
// worker (range 1) or, for the anchor, on the main thread itself (range 0). The time is the
// longest block of the main thread; the save's whole duration is a counter.
void BM_SaveFromWindow(benchmark::State& state) {
    const bool worker = state.range(0) != 0;
    Parameters params;
    params.SetDefaults();
    params.SetDataFile(Folder().filePath(QStringLiteral("window.dat")).toStdString());
    DataFileCommands files(Elevator(), params);
    PaintingWindow window;
    window.show();
    if (worker) {
        files.SetWriteRunner(
            [&window](const std::function<void()>& write) { RunBesideEventLoop(window, write); });
    }
    double longest = 0.0;
    double total = 0.0;
    int paints = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents();
        window.Restart();
        const Clock::time_point start = Clock::now();
        const DataFileCommands::Saved saved = files.Save();
        total = std::max(total, Seconds(Clock::now() - start));
        const double block = window.LongestSeconds();
        state.SetIterationTime(block);
        longest = std::max(longest, block);
        paints = window.Paints();
        if (!saved.Written)
            state.SkipWithError("the save failed");
    }
    state.counters["longest_block_s"] = longest;
    state.counters["save_s"] = total;
    state.counters["paints"] = paints;
}

// --- start ---------------------------------------------------------------------------------------

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The program folder of the child: the configuration of the large elevator with its data file
// and one administrator.
QString PrepareProgramFolder() {
    const QString home = Folder().filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    const QByteArray previousHome = qgetenv("KELVO_HOME");
    qputenv("KELVO_HOME", QFile::encodeName(home));
    Parameters params;
    params.SetDefaults();
    params.Hard = ElevatorShape(kLargeElevator);
    params.SetDataFile(ElevatorFile().toStdString());
    ConfigState config;
    config.LastBackup = DateOf(Now()); // backed up today: no backup offer
    config.Users.push_back(std::make_unique<TUser>("Admin", UserCode(true, kDefaultAdminPassword)));
    SaveIniFile(ConfigFileName(), ConfigurationWrites(DefaultInstallSettings(), WindowPlacement{},
                                                      MainWindowProperties{}, params, config));
    if (previousHome.isEmpty())
        qunsetenv("KELVO_HOME");
    else
        qputenv("KELVO_HOME", previousHome);
    return home;
}

// The process start to the first paint of the cable grid, the program started with the data
// file of the large elevator, offscreen. The child prints the monotonic clock at that paint.
void BM_Start(benchmark::State& state) {
    const QString home = PrepareProgramFolder();
    double longest = 0.0;
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVO_HOME"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The program is started plainly and makes its own restart onto huge pages.
        if (env.value(QStringLiteral("GLIBC_TUNABLES")) == QStringLiteral("glibc.malloc.hugetlb=1"))
            env.remove(QStringLiteral("GLIBC_TUNABLES"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const std::int64_t start = MonotonicNs();
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kStartChild)});
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            state.SkipWithError("the program did not paint its cable grid");
            break;
        }
        const std::int64_t painted = child.readAllStandardOutput().trimmed().toLongLong();
        const double seconds = double(painted - start) / 1e9;
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
    }
    state.counters["longest_s"] = longest;
}

// The child: the main window as the program starts it, the login answered at once. At the first
// paint of the cable grid it prints the monotonic clock and ends without the close.
class FirstGridPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            auto* grid = widget ? widget->window()->findChild<CableGridView*>() : nullptr;
            if (grid && (widget == grid || grid->isAncestorOf(widget))) {
                std::printf("%lld\n", static_cast<long long>(MonotonicNs()));
                std::fflush(stdout);
                std::_Exit(0);
            }
        }
        return false;
    }
};

int RunStartChild(int argc, char** argv) {
    TKelvoApplication app(argc, argv);
    FirstGridPaint watch;
    app.installEventFilter(&watch);
    auto prompts = std::make_unique<ScriptedPrompts>();
    prompts->dialogs = {script::Login("Admin", kAdminPassword)};
    TfmMain window(QCoreApplication::arguments(), std::move(prompts));
    if (!window.Startup())
        return 2;
    QTimer::singleShot(60000, [] { std::_Exit(3); });
    return QApplication::exec() == 0 ? 4 : 5;
}

} // namespace

BENCHMARK(BM_Read_Anchor_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Read_DataFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Load_FreshTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Save_Anchor_PlainWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Save_DataFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_SaveFromWindow)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("worker")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_Start)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    // As the program does (app/main.cpp): the figures are those of the program's own heap.
    RestartWithHugePageHeap(argv);
    if (argc > 1 && std::strcmp(argv[1], kStartChild) == 0)
        return RunStartChild(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetLogSink([](const std::string& text, int kind) {
        if (kind == lkError)
            std::fprintf(stderr, "%s\n", text.c_str());
    });
    SetSpeedTraceWriterForTesting([](const std::string&) {});
    if (!Folder().isValid()) {
        std::fprintf(stderr, "cannot make a folder under /var/tmp\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
