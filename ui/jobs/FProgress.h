#pragma once

#include "model/database/RowProgress.h"

#include <QDialog>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class Prompts;
class QProgressBar;
class QPushButton;

// What QProgressBar is given for `done` of `total` rows. A total of 0 is an empty bar (Qt draws
// a range of 0 to 0 as a busy animation instead); a total beyond the int range is scaled down by
// the smallest whole factor that fits it. `done` beyond `total` shows a full bar.
struct ProgressBarState {
    int Maximum = 1;
    int Value = 0;
    bool operator==(const ProgressBarState&) const = default;
};
ProgressBarState ScaleProgress(std::int64_t done, std::int64_t total);

// The work of a progress window, run on its worker thread with the window's step. EAbort from
// the step is the operator's stop; any other error ends the work and is handed to the command.
using ProgressWork = std::function<void(RowProgress&)>;

// How a work under a progress window ended.
struct ProgressOutcome {
    bool Started = false;             // the window was shown and its worker ran
    bool Stopped = false;             // the operator closed the window before the end
    std::optional<std::string> Error; // the error that ended the work
    std::int64_t Total = -1;          // the worker's last RowProgress::SetTotal, -1 if none
    bool ModelChanged = false;        // the work changed the model (RowProgress::ChangeModel)
};

// The progress window of the export and the import: a bar and "Прервать операцию". Showing it
// starts the work; closing it, by the button, Escape or the close box, asks the work to stop at
// its next row.
class TfmProgress : public QDialog {
    Q_OBJECT
public:
    TfmProgress(QWidget* parent, const QString& caption, std::int64_t total);

    // Main thread: the bar shows `done` rows.
    void StepProgress(std::int64_t done);
    // Main thread: the bar counts to `total` from now on (the import learns it from its count).
    void SetTotal(std::int64_t total);
    std::int64_t Total() const { return m_total; }

    // Run once, when the window is first shown.
    void SetStart(std::function<void()> start) { m_start = std::move(start); }
    // Asked to stop when the window closes.
    void SetProgress(RowProgress* progress) { m_progress = progress; }
    // Main thread: run once, as the window hands back a model that the work changed.
    void SetModelTaken(std::function<void()> taken) { m_modelTaken = std::move(taken); }
    // The work changes the model no more (RowProgress::HandBack); the window's close does it.
    void HandBack();

    void done(int result) override;

    QProgressBar* pbProcess = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::int64_t m_total = 0;
    std::int64_t m_done = 0;
    std::function<void()> m_start;
    RowProgress* m_progress = nullptr;
    std::function<void()> m_modelTaken;
};

// Runs `work` on a worker thread under a modal TfmProgress shown through `prompts`, and returns
// once the window has closed and the worker has ended. The close of the window hands the model
// back (RowProgress::HandBack): the work changes it no more. While it waits after the window has
// closed, the main thread keeps serving the worker's queued calls. A worker that the operator
// stopped (or a close cancelled) gets `stopWait` to end, and no more than a close that the system
// asked for leaves it (WorkerWaitBound): the statement watchdog of the database cancels what it
// waits for well before. One that is still stuck in its driver then is given up
// (RowProgress::GiveUp) and left to end on its own: `work` must hold whatever it reads, since the
// main thread may free the model's silo bodies from then on; the worker writes no more rows and
// calls into the window no more; the outcome is a stop. The worker holds a WorkerTicket, so the
// program's end does not run into it.
// The bar is told the row count every `reportInterval`; 0 makes every row a step that waits for
// the main thread, so a stop takes effect at exactly the next row.
// When the work has changed the model, `modelTaken` runs on the main thread as the window hands
// it back, before any other event: a close that the system asked for, which runs from the wait
// for the worker, finds the changes marked unsaved.
ProgressOutcome RunWithProgress(Prompts& prompts, QWidget* parent, const QString& caption,
                                std::int64_t total, ProgressWork work,
                                std::function<void()> modelTaken,
                                std::chrono::milliseconds reportInterval,
                                std::chrono::milliseconds stopWait = std::chrono::seconds(5));

// The interval at which the commands' bars are told the count.
inline constexpr std::chrono::milliseconds kProgressReportInterval{25};
