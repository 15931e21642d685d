#include "exchange/window/TSendTH.h"

#include "exchange/DevPollCable.h"
#include "exchange/window/FExchange.h"
#include "model/Parameters.h"
#include "model/log/Log.h"

#include <chrono>
#include <memory>
#include <thread>

PollSettings PollSettingsFromParams() {
    PollSettings s;
    s.PollsPerMeasure = Params.PollsPerMeasure;
    s.SensorsPerCable = Params.Hard.SensorsPerCable;
    s.PauseOnMs = Params.PauseOn;
    s.PauseOffMs = Params.PauseOff;
    s.PauseRequestMs = Params.PauseRequest;
    s.DataTimeoutMs = Params.DataTimeout;
    return s;
}

TSendTH::TSendTH(TfmExchange* form, IPortIO& port, std::vector<TDev*> cables,
                 const PollSettings& settings)
    : TBaseSendTH(form), m_port(port), m_cables(std::move(cables)), m_settings(settings) {}

void TSendTH::Execute() {
    std::vector<std::unique_ptr<DevPollCable>> adapters;
    std::vector<IPollCable*> cables;
    adapters.reserve(m_cables.size());
    for (TDev* dev : m_cables) {
        adapters.push_back(std::make_unique<DevPollCable>(*dev));
        cables.push_back(adapters.back().get());
    }
    LocalBlockPoll poll(m_port, *this, m_settings, std::move(cables));
    poll.Execute();
    SetCycleTime(poll.CycleTime());

    PostLog("Опрос завершен", lkTrace);
    // The end is not written into the window from here: the window decides, in its own thread,
    // whether a stop is already under way. Queued by name: no data of ours in Qt's queue.
    QMetaObject::invokeMethod(Form(), "PollEnded", Qt::QueuedConnection);
}

void TSendTH::ShowStatus(const std::string& text) {
    TfmExchange* form = Form();
    Synchronize([form, &text] { form->ShowStatus(QString::fromStdString(text)); });
}

void TSendTH::InitProgress(int maximum) {
    TfmExchange* form = Form();
    Synchronize([form, maximum] { form->SetProgressMax(maximum); });
}

void TSendTH::StepProgress() {
    TfmExchange* form = Form();
    Synchronize([form] { form->StepProgress(); });
}

void TSendTH::Pause(std::uint16_t ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
