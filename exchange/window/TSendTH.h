#pragma once

#include "exchange/LocalBlockPoll.h"
#include "exchange/window/TBaseSendTH.h"

#include <vector>

class IPortIO;
class TDev;

// The worker of a local-block poll: runs LocalBlockPoll over the window's cables and reaches the
// window through synchronised calls (status line, progress). At its end it queues the window's
// end call (TfmExchange::PollEnded), which closes the window with OK unless a stop is in progress,
// and logs "Опрос завершен".
class TSendTH final : public TBaseSendTH, private IPollHost {
    Q_OBJECT
public:
    // Main thread. `cables` are the window's sorted list, `settings` the copy taken at the start.
    TSendTH(TfmExchange* form, IPortIO& port, std::vector<TDev*> cables,
            const PollSettings& settings);
    ~TSendTH() override { StopAndWait(); }

protected:
    void Execute() override;

private:
    // IPollHost
    bool StopRequested() const override { return TBaseSendTH::StopRequested(); }
    void ShowStatus(const std::string& text) override;
    void InitProgress(int maximum) override;
    void StepProgress() override;
    void Pause(std::uint16_t ms) override;

    IPortIO& m_port;
    std::vector<TDev*> m_cables;
    PollSettings m_settings;
};

// The settings a poll takes from Params when it starts (main thread).
PollSettings PollSettingsFromParams();
