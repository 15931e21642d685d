#include "exchange/LocalBlockPoll.h"

#include "exchange/FT3Share.h"
#include "exchange/PollRequests.h"
#include "model/base/Format.h"
#include "model/log/Log.h"
#include "model/log/LogFile.h"

#include <algorithm>
#include <exception>
#include <utility>

LocalBlockPoll::LocalBlockPoll(IPortIO& port, IPollHost& host, const PollSettings& settings,
                               std::vector<IPollCable*> cables)
    : m_port(port), m_host(host), m_settings(settings), m_cables(std::move(cables)) {}

std::string LocalBlockPoll::SwitchOnStatus(int siloBin, int block) {
    return Format("Силкорпус %d: включение местного блока №%d", {siloBin, block});
}

std::string LocalBlockPoll::SwitchOffStatus(int siloBin, int block) {
    return Format("Силкорпус %d: отключение местного блока №%d", {siloBin, block});
}

std::string LocalBlockPoll::SensorStatus(int siloBin, int sensor, int block, int cable) {
    return Format("Силкорпус %d: опрос ТД №%d в термоподвеске %d:%d",
                  {siloBin, sensor, block, cable});
}

std::string LocalBlockPoll::LateAnswerText(int siloBin, int sensor, int block, int cable) {
    return Format("Силкорпус %d: ответ для ТД №%d в термоподвеске %d:%d пришёл после его опроса "
                  "и отброшен",
                  {siloBin, sensor, block, cable});
}

IPollCable* LocalBlockPoll::GetDev(int index) const {
    if (index < 0 || std::size_t(index) >= m_cables.size())
        return nullptr;
    return m_cables[std::size_t(index)];
}

void LocalBlockPoll::Execute() {
    m_devIdx = 0;
    m_step = 0;
    m_blockOn = false;
    m_blockMayBeOn = false;
    m_lastBlock = -1;
    m_cycleTime = Now();

    const int perCable = m_settings.SensorsPerCable;
    m_host.InitProgress(int(m_cables.size()) * perCable * m_settings.PollsPerMeasure);

    try {
        // One pass handles one sensor, or one cable of a block that failed to switch on.
        while (!Stopped() && CurrentDev()) {
            IPollCable& dev = *CurrentDev();
            if (dev.Block() != m_lastBlock) {
                m_lastBlock = dev.Block();
                m_host.ShowStatus(SwitchOnStatus(dev.SiloBinNo(), dev.Block() + 1));
                m_blockOn = SwitchBlock(true);
            }
            if (!Stopped() && !m_blockOn) {
                // The following cables of the same block land here in turn without a new
                // attempt: their block number equals m_lastBlock.
                MarkBlockFailed();
                ++m_devIdx;
                for (int i = 0; i < perCable; ++i)
                    m_host.StepProgress();
                continue;
            }
            if (!Stopped() && m_blockOn && dev.SensorCount() > 0)
                PollSensor();
            else
                m_step = 0;
            if (!Stopped() && NeedSwitchOff()) {
                m_host.ShowStatus(SwitchOffStatus(dev.SiloBinNo(), dev.Block() + 1));
                SwitchBlock(false);
                m_blockOn = false;
            }
            if (m_step == 0)
                ++m_devIdx;
        }
    } catch (const std::exception& e) {
        PostLog(e.what(), lkError);
    }
    // A stopped poll (or one ended by an error) leaves no block switched on.
    if (m_blockOn || m_blockMayBeOn) {
        SwitchBlock(false);
        m_blockOn = false;
        m_blockMayBeOn = false;
    }
}

// True when the block answered. A switch-on that a stop cut short still has its pause.
bool LocalBlockPoll::SwitchBlock(bool on) {
    bool answered = false;
    try {
        answered = SendSwitch(on);
    } catch (const std::exception& e) {
        PostLog(e.what(), lkError);
        return false;
    }
    m_host.Pause(on ? m_settings.PauseOnMs : m_settings.PauseOffMs);
    return answered;
}

// True when an attempt was answered; false for a switch-on cut short by a stop.
bool LocalBlockPoll::SendSwitch(bool on) {
    for (int attempt = 0; attempt < kSwitchAttempts; ++attempt) {
        // A switch-on gives up quietly when asked to stop; a switch-off runs its course, so that
        // no block stays powered, unless the system is waiting for the program's end: then each
        // further attempt could hold the end up by a whole time-out, and one has to do.
        if (on && Stopped()) {
            m_blockMayBeOn = attempt > 0;
            return false;
        }
        // Asked each attempt: the system's close may come while an attempt waits.
        const auto lastAttempt = [&] {
            return attempt + 1 == kSwitchAttempts || (!on && m_host.HastyStop());
        };
        DynByteArray buf = MakeSwitchPayload(m_lastBlock, on, attempt);
        MakePackageFT31(buf, 0);
        PostLog(BytesToHex(buf), lkTrace);
        const bool hastyOff = !on && m_host.HastyStop();
        try {
            ExchangeFT3TO(
                m_port, buf,
                hastyOff ? std::min<std::uint32_t>(m_settings.DataTimeoutMs, kHastySwitchOffWaitMs)
                         : m_settings.DataTimeoutMs);
        } catch (const std::exception&) {
            if (lastAttempt())
                throw;
            continue; // a failed attempt is not logged; the next one starts from a new payload
        }
        try {
            CheckAnswerFunction(buf, kFnSwitchBlock);
        } catch (const std::exception& e) {
            // A late data answer: this attempt is not answered. Unlike silence it is worth a
            // line, since it tells of a controller slower than the time-out.
            if (lastAttempt())
                throw;
            PostLog(e.what(), lkError);
            continue;
        }
        PostLog(BytesToHex(buf), lkReceived);
        return true;
    }
    return false; // not reached: the last attempt returns or raises
}

void LocalBlockPoll::PollSensor() {
    IPollCable& dev = *CurrentDev();
    const int step = m_step;
    if (step < dev.SensorCount() && !dev.SiloNoIsZero() && dev.IsCalibrated(step)) {
        dev.ClearValues(step);
        for (int i = 0; i < m_settings.PollsPerMeasure; ++i) {
            if (Stopped())
                break;
            try {
                m_host.ShowStatus(
                    SensorStatus(dev.SiloBinNo(), step + 1, dev.Block() + 1, dev.Cable() + 1));
                Request(step);
            } catch (const std::exception& e) {
                PostLog(e.what(), lkError);
                dev.SetFailed(step);
            }
            m_host.StepProgress(); // one step per request made, answered or not
        }
        // Also after failed requests or a stop midway: the point then holds what the sensor
        // has, "no data" when it has nothing.
        dev.AddArchPoint(step, m_cycleTime);
    }
    m_step = (step + 1) % dev.SensorCount();
}

void LocalBlockPoll::Request(int step) {
    IPollCable& dev = *CurrentDev();
    DynByteArray buf = MakeDataRequestPayload(dev.Cable(), step);
    MakePackageFT31(buf, 0);
    PostLog("<-: " + BytesToHex(buf), lkTrace);
    const DynByteArray sent = buf;
    try {
        ExchangeFT3TO(m_port, buf, m_settings.DataTimeoutMs);
        // A late switch answer fails this request like an exchange error: it is not its answer.
        CheckAnswerFunction(buf, kFnCurrentData);
    } catch (const std::exception&) {
        // Both frames go to the "Error" log. When that write fails, its failure gets its own
        // line and the exchange's error is still the one the request fails with.
        try {
            WriteLog("Error", "<-: " + BytesToHex(sent));
            WriteLog("Error", "->: " + BytesToHex(buf));
        } catch (const std::exception& logError) {
            PostLog(logError.what(), lkError);
        }
        throw;
    }
    PostLog("->: " + BytesToHex(buf), lkReceived);
    ParseAnswer(buf);
    m_host.Pause(m_settings.PauseRequestMs);
}

void LocalBlockPoll::ParseAnswer(std::span<const std::uint8_t> answer) {
    IPollCable& dev = *CurrentDev();
    const DataAnswer data = DecodeDataAnswer(answer);
    // An answer for another cable, or for a sensor the cable does not have, is dropped silently;
    // one for another sensor of this cable goes to that sensor while it is still to be polled.
    if (data.Channel / kChannelsPerCable != dev.Cable())
        return;
    const int sensor = data.Channel % kChannelsPerCable;
    if (sensor >= dev.SensorCount())
        return;
    if (sensor < m_step) {
        // A late answer for a sensor whose archive point is made: a value now would show what
        // its archive does not hold, and would clear its failed mark.
        PostLog(LateAnswerText(dev.SiloBinNo(), sensor + 1, dev.Block() + 1, dev.Cable() + 1),
                lkError);
        return;
    }
    dev.AddMeasurement(sensor, data.Data, m_cycleTime);
}

bool LocalBlockPoll::NeedSwitchOff() const {
    if (!m_blockOn || m_step != 0)
        return false;
    const IPollCable* next = GetDev(m_devIdx + 1);
    return next == nullptr || next->Block() != m_lastBlock;
}

void LocalBlockPoll::MarkBlockFailed() {
    IPollCable& dev = *CurrentDev();
    for (int i = 0; i < dev.SensorCount(); ++i)
        dev.SetFailed(i);
}
