#pragma once

#include "exchange/LocalBlockPoll.h"
#include "exchange/window/TBaseSendTH.h"
#include "model/tree/ReadingRules.h"

#include <vector>

class ExchangeHost;
class IPortIO;
class TDev;

// The worker of a local-block poll: runs LocalBlockPoll over the window's cables and reaches the
// window through synchronised calls (status line, progress). At its end it logs "Опрос завершен"
// and queues the window's end call (ExchangeHost::PollEnded), which closes the window with OK
// unless a stop is in progress.
class TSendTH final : public TBaseSendTH, private IPollHost {
    Q_OBJECT
public:
    // Main thread. `cables` are the window's sorted list; `settings` and `rules` the copies of the
    // settings taken when the poll starts: the worker reads no other settings.
    TSendTH(ExchangeHost& host, IPortIO& port, std::vector<TDev*> cables,
            const PollSettings& settings, const ReadingRules& rules);
    ~TSendTH() override { StopAndWait(); }

signals:
    // Worker thread, at the end of the poll; queued to the window's end call.
    void PollDone();

protected:
    void Execute() override;

private:
    // IPollHost
    bool StopRequested() const override { return TBaseSendTH::StopRequested(); }
    bool HastyStop() const override { return HastyStopRequested(); }
    void ShowStatus(const std::string& text) override;
    void InitProgress(int maximum) override;
    void StepProgress() override;
    void Pause(std::uint16_t ms) override;

    ExchangeHost& m_host;
    IPortIO& m_port;
    std::vector<TDev*> m_cables;
    PollSettings m_settings;
    ReadingRules m_rules;
};
