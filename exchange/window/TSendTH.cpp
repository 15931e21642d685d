#include "exchange/window/TSendTH.h"

#include "exchange/DevPollCable.h"
#include "exchange/window/ExchangeHost.h"
#include "model/log/Log.h"

#include <chrono>
#include <memory>

TSendTH::TSendTH(ExchangeHost& host, IPortIO& port, std::vector<TDev*> cables,
                 const PollSettings& settings, const ReadingRules& rules)
    : m_host(host), m_port(port), m_cables(std::move(cables)), m_settings(settings),
      m_rules(rules) {
    // Queued on this object, which lives in the main thread: should the worker be freed first,
    // the call is dropped with it.
    connect(
        this, &TSendTH::PollDone, this, [host = &host] { host->PollEnded(); },
        Qt::QueuedConnection);
}

void TSendTH::Execute() {
    std::vector<std::unique_ptr<DevPollCable>> adapters;
    std::vector<IPollCable*> cables;
    adapters.reserve(m_cables.size());
    for (TDev* dev : m_cables) {
        adapters.push_back(std::make_unique<DevPollCable>(*dev, m_rules));
        cables.push_back(adapters.back().get());
    }
    LocalBlockPoll poll(m_port, *this, m_settings, std::move(cables));
    poll.Execute();
    SetCycleTime(poll.CycleTime());

    PostLog("Опрос завершен", lkTrace);
    // The end is not written into the window from here: the window decides, in its own thread,
    // whether a stop is already under way.
    emit PollDone();
}

void TSendTH::ShowStatus(const std::string& text) {
    ExchangeHost* host = &m_host;
    Synchronize([host, &text] { host->ShowStatus(QString::fromStdString(text)); });
}

void TSendTH::InitProgress(int maximum) {
    ExchangeHost* host = &m_host;
    Synchronize([host, maximum] { host->SetProgressMax(maximum); });
}

void TSendTH::StepProgress() {
    ExchangeHost* host = &m_host;
    Synchronize([host] { host->StepProgress(); });
}

void TSendTH::Pause(std::uint16_t ms) {
    if (ms > 0)
        PauseFor(std::chrono::milliseconds(ms));
}
