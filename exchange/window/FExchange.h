#pragma once

#include "exchange/window/ExchangeHost.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class IPortIO;
class QLabel;
class QProgressBar;
class QPushButton;
class TBaseSendTH;
class TDev;

// The modal polling window ("Идет опрос"). The exchange actions create it, queue the cables with
// AddDev and run it with exec(); when shown it sorts the cables, copies the settings the worker
// needs and starts the worker for the poll mode (Params.ControllerMode: 0 the local blocks, 1 the
// archive controller). exec() returns Accepted when the poll ran to its end and Rejected when the
// operator stopped it.
//
// Stopping has one path, whatever starts it (the stop button, Esc, the close box): reject() asks
// the worker to stop, waits for it while running its synchronised calls, and closes with Rejected.
// Every close posts "форма закрыта" (kind 2) and stores the window's placement in the per-user
// placement file (PlacementFile). The window does not own the cables.
class TfmExchange : public QDialog, public ExchangeHost {
    Q_OBJECT
public:
    // `port` is the line of the poll; nullptr means SharedPort as it is when the poll starts.
    explicit TfmExchange(QWidget* parent = nullptr, IPortIO* port = nullptr);
    // Stops and waits for a worker that still runs, then frees it.
    ~TfmExchange() override;

    // Queues one cable. A cable whose silo number shows "0" is not installed and is passed over.
    // In archive mode only cables with a 32-bit integer silo number are queued, and a silo number
    // already queued (number and digit count alike) raises Exception
    // "Повторение № силоса %s в выбранных ТУРах (блок:%d подвеска:%d шкаф:%d)".
    void AddDev(TDev& dev);
    const std::vector<TDev*>& DevList() const { return m_devList; }
    // Silo body, then local block, then cable: negative, 0 or positive.
    static int CompareDevs(const TDev& a, const TDev& b);

    // The worker started when the window was first shown; nullptr before, or when the mode has
    // no worker.
    TBaseSendTH* Thread() const { return m_thread.get(); }

    // --- ExchangeHost: called by the worker through synchronised calls (main thread) ---
    void ShowStatus(const QString& text) override;
    // Maximum 0 leaves an empty bar (not the busy animation); the position is kept within
    // 0..maximum.
    void SetProgressMax(int maximum) override;
    void StepProgress() override;
    void StepProgressRound(int period) override;
    // The worker's end call, queued to the main thread: closes the window with Accepted unless a
    // stop is in progress or the window has closed meanwhile.
    void PollEnded() override;

    int ProgressMax() const { return m_progressMax; }
    int ProgressPosition() const;
    QString StatusText() const;

    // The per-user placement file in which the window keeps its placement (PlacementFileName(),
    // section "TfmExchange").
    static QString PlacementFile();

public slots:
    // The one stop path (stop button, Esc, close box).
    void reject() override;
    // The stop of a close that the system asked for: as reject(), but the worker's pauses are
    // cut short, so that only the requests on the line (the switch-off among them) are waited for.
    void StopInHaste();
    // Every close ends here.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void StopThread();
    void RestorePlacement();
    void SavePlacement() const;
    int DotsPerInch() const;

    IPortIO* m_port = nullptr;
    std::vector<TDev*> m_devList; // not owned
    std::unique_ptr<TBaseSendTH> m_thread;
    bool m_shown = false;    // FormShow has run: a window shown again starts nothing new
    bool m_stopping = false; // a stop is in progress or done: the end call no longer closes
    bool m_closed = false;
    int m_progressMax = 100;

    QLabel* lTitle = nullptr;
    QProgressBar* pbExchg = nullptr;
    QPushButton* BitBtn1 = nullptr;
};
