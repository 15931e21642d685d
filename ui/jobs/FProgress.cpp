#include "ui/jobs/FProgress.h"

#include "ui/Fonts.h"
#include "ui/Prompts.h"

#include <QEventLoop>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>
#include <memory>

namespace {

// Client area 428 by 95 pixels, the bar 394 by 27.
constexpr QSize kClientSize(428, 95);
constexpr QSize kBarSize(394, 27);
constexpr int kFontPixels = 11;

// Navy to light blue (red 0x80, green 0x80, blue 0xFF), drawn smooth.
const char kBarStyle[] = "QProgressBar { border: 1px solid #808080; background: white; }"
                         "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, "
                         "y2:0, stop:0 #000080, stop:1 #8080FF); }";

// Lives on the main thread from before the worker starts until after it has ended, so the
// worker's queued calls always reach a living object; the window may be gone by then.
class ProgressRelay : public QObject {
public:
    QPointer<TfmProgress> window;
};

} // namespace

ProgressBarState ScaleProgress(std::int64_t done, std::int64_t total) {
    if (total <= 0)
        return {1, 0};
    done = std::clamp<std::int64_t>(done, 0, total);
    const std::int64_t factor = (total + INT_MAX - 1) / INT_MAX;
    return {int(total / factor), int(done / factor)};
}

TProgressThread::~TProgressThread() {
    // The command waits for the end; a thread object must never go while its thread runs.
    wait();
}

void TProgressThread::run() {
    try {
        if (m_work)
            m_work(m_progress);
    } catch (const EAbort&) {
        m_outcome.Stopped = true;
    } catch (const Exception& e) {
        m_outcome.Error = e.Message();
    } catch (const std::exception& e) {
        m_outcome.Error = e.what();
    } catch (...) {
        m_outcome.Error = "Неизвестная ошибка";
    }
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

void TfmProgress::StepProgress(std::int64_t done) {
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

void TfmProgress::done(int result) {
    if (m_progress)
        m_progress->RequestStop();
    QDialog::done(result);
}

ProgressOutcome RunWithProgress(Prompts& prompts, QWidget* parent, const QString& caption,
                                std::int64_t total, ProgressWork work,
                                std::chrono::milliseconds reportInterval) {
    ProgressRelay relay;
    const Qt::ConnectionType reportType =
        reportInterval.count() == 0 ? Qt::BlockingQueuedConnection : Qt::QueuedConnection;
    RowProgress progress(
        [&relay, reportType](std::int64_t done) {
            QMetaObject::invokeMethod(
                &relay,
                [&relay, done] {
                    if (relay.window)
                        relay.window->StepProgress(done);
                },
                reportType);
        },
        reportInterval);
    TProgressThread thread(std::move(work), progress);
    // The end closes the window, if it is still open, by a call queued to the main thread.
    QObject::connect(&thread, &QThread::finished, &relay, [&relay] {
        if (relay.window)
            relay.window->done(QDialog::Rejected);
    });

    auto window = std::make_unique<TfmProgress>(parent, caption, total);
    relay.window = window.get();
    window->SetProgress(&progress);
    bool started = false;
    window->SetStart([&] {
        started = true;
        thread.start();
    });
    prompts.Exec(*window);
    window.reset();
    // The window is gone, so the work stops at its next step; serve its queued calls (a
    // blocking step among them) until it has ended.
    progress.RequestStop();
    if (started) {
        QEventLoop loop;
        QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
        if (!thread.isFinished())
            loop.exec();
        // finished() was the worker's last word: this only joins the thread.
        thread.wait();
    }
    ProgressOutcome outcome = thread.Outcome();
    outcome.Started = started;
    return outcome;
}
