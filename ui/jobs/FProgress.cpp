#include "ui/jobs/FProgress.h"

#include "model/database/WorkerThreads.h"
#include "ui/Fonts.h"
#include "ui/Prompts.h"
#include "ui/jobs/MainThreadWait.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <climits>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcProgress, "kelvo.progress")

namespace {

// Client area 428 by 95 pixels, the bar 394 by 27.
constexpr QSize kClientSize(428, 95);
constexpr QSize kBarSize(394, 27);
constexpr int kFontPixels = 11;

// Navy to light blue (red 0x80, green 0x80, blue 0xFF), drawn smooth.
const char kBarStyle[] = "QProgressBar { border: 1px solid #808080; background: white; }"
                         "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, "
                         "y2:0, stop:0 #000080, stop:1 #8080FF); }";

// What the command and its worker share. The last one to let go frees it, so a worker left
// behind after a stop (a driver deaf to the cancel) touches nothing that has gone; the queued
// calls hold it as well. `window` is read on the main thread only.
struct ProgressJob : std::enable_shared_from_this<ProgressJob> {
    explicit ProgressJob(ProgressWork work) : work(std::move(work)) {}
    ProgressWork work;
    std::unique_ptr<RowProgress> progress;
    ProgressOutcome outcome; // written by the worker before `finished`
    std::atomic<bool> finished{false};
    QPointer<TfmProgress> window;
};

void RunWork(ProgressJob& job) {
    ProgressOutcome& outcome = job.outcome;
    try {
        if (job.work)
            job.work(*job.progress);
    } catch (const EAbort&) {
        outcome.Stopped = true;
    } catch (const Exception& e) {
        outcome.Error = e.Message();
    } catch (const std::exception& e) {
        outcome.Error = e.what();
    } catch (...) {
        outcome.Error = "Неизвестная ошибка";
    }
}

} // namespace

ProgressBarState ScaleProgress(std::int64_t done, std::int64_t total) {
    if (total <= 0)
        return {1, 0};
    done = std::clamp<std::int64_t>(done, 0, total);
    const std::int64_t factor = (total + INT_MAX - 1) / INT_MAX;
    return {int(total / factor), int(done / factor)};
}

TfmProgress::TfmProgress(QWidget* parent, const QString& caption, std::int64_t total)
    : QDialog(parent), m_total(total) {
    setObjectName("TfmProgress");
    setWindowTitle(caption);
    setFont(UiFont(u"Tahoma", kFontPixels));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    pbProcess = new QProgressBar(this);
    pbProcess->setObjectName("pbProcess");
    pbProcess->setFixedSize(kBarSize);
    pbProcess->setTextVisible(false);
    pbProcess->setStyleSheet(QString::fromLatin1(kBarStyle));
    BitBtn1 = new QPushButton(QStringLiteral("Прервать операцию"), this);
    BitBtn1->setObjectName("BitBtn1");
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(17, 12, 17, 8);
    layout->addWidget(pbProcess, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(BitBtn1);
    setFixedSize(kClientSize);
    StepProgress(0);
}

void TfmProgress::SetTotal(std::int64_t total) {
    m_total = total;
    StepProgress(m_done);
}

void TfmProgress::StepProgress(std::int64_t done) {
    m_done = done;
    const ProgressBarState state = ScaleProgress(done, m_total);
    pbProcess->setRange(0, state.Maximum);
    pbProcess->setValue(state.Value);
}

void TfmProgress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_start) {
        auto start = std::move(m_start);
        m_start = nullptr;
        start();
    }
}

void TfmProgress::HandBack() {
    if (!m_progress)
        return;
    m_progress->HandBack();
    if (m_modelTaken && m_progress->ModelChanged())
        std::exchange(m_modelTaken, nullptr)();
}

void TfmProgress::done(int result) {
    // The operator may act on the main window again: the work changes the model no more.
    HandBack();
    QDialog::done(result);
}

ProgressOutcome RunWithProgress(Prompts& prompts, QWidget* parent, const QString& caption,
                                std::int64_t total, ProgressWork work,
                                std::function<void()> modelTaken,
                                std::chrono::milliseconds reportInterval,
                                std::chrono::milliseconds stopWait) {
    auto job = std::make_shared<ProgressJob>(std::move(work));
    ProgressJob* const shared = job.get(); // the worker holds it while it reports
    const Qt::ConnectionType reportType =
        reportInterval.count() == 0 ? Qt::BlockingQueuedConnection : Qt::QueuedConnection;
    job->progress = std::make_unique<RowProgress>(
        [shared, reportType](std::int64_t done) {
            if (shared->progress->GivenUp())
                return;
            OnMainThread(
                [job = shared->shared_from_this(), done] {
                    if (job->window)
                        job->window->StepProgress(done);
                },
                reportType);
        },
        reportInterval);
    job->progress->OnTotal([shared](std::int64_t rows) {
        if (shared->progress->GivenUp())
            return;
        OnMainThread([job = shared->shared_from_this(), rows] {
            if (job->window)
                job->window->SetTotal(rows);
        });
    });

    auto window = std::make_unique<TfmProgress>(parent, caption, total);
    job->window = window.get();
    window->SetProgress(job->progress.get());
    window->SetModelTaken(std::move(modelTaken));
    bool started = false;
    window->SetStart([&] {
        started = true;
        StartWorkerThread([job] {
            RunWork(*job);
            job->finished = true;
            // The end closes the window, if it is still open.
            if (!job->progress->GivenUp())
                OnMainThread([job] {
                    if (job->window)
                        job->window->done(QDialog::Rejected);
                });
        });
    });
    prompts.Exec(*window);
    window->HandBack(); // also when the window went without its close
    window.reset();
    // The window is gone, so the work stops at its next step; serve its queued calls (a
    // blocking step among them) until it has ended. Its last queued call or the deadline wakes
    // the loop; a plain wait is used because a nested event loop would not run once the
    // application is quitting (the close of the main window during the work).
    if (started && !ServeEventsUntil([&] { return job->finished.load(); }, stopWait)) {
        job->progress->GiveUp();
        qCWarning(lcProgress) << "the database worker did not end within" << stopWait.count()
                              << "ms of the stop; it is left to end on its own";
        ProgressOutcome outcome;
        outcome.Started = true;
        outcome.Stopped = true;
        outcome.Total = job->progress->Total();
        outcome.ModelChanged = job->progress->ModelChanged();
        return outcome;
    }
    ProgressOutcome outcome = job->outcome;
    outcome.Started = started;
    outcome.Total = job->progress->Total();
    outcome.ModelChanged = job->progress->ModelChanged();
    return outcome;
}
