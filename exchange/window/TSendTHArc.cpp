#include "exchange/window/TSendTHArc.h"

#include "exchange/window/ExchangeHost.h"
#include "model/Parameters.h"
#include "model/base/DateTime.h"
#include "model/base/Format.h"
#include "model/log/Log.h"
#include "model/tree/ModelLock.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"

#include <exception>

namespace {

// The progress bar goes round: its maximum is left at 100 and each request moves it one step,
// the step after 49 back to 0.
constexpr int kArcProgressCycle = 50;

} // namespace

TSendTHArc::TSendTHArc(ExchangeHost& host, IPortIO& port, const std::vector<TDev*>& cables,
                       const ArchiveReadSettings& settings, const ReadingRules& rules)
    : m_host(host), m_port(port), m_settings(settings), m_rules(rules) {
    for (TDev* dev : cables) {
        m_cables.emplace_back(SiloNoToStr(dev->SiloNo()), dev);
    }
    connect(
        this, &TSendTHArc::ReadDone, this, [host = &host] { host->PollEnded(); },
        Qt::QueuedConnection);
}

TSendTHArc::~TSendTHArc() {
    StopAndWait();
    m_recs.clear();
}

void TSendTHArc::Execute() {
    const std::uint8_t perRequest = m_settings.ArchSilosPerRequest;
    std::uint16_t index = 0; // the record number wraps at 65,536
    try {
        do {
            m_recs.clear();
            SetStatus(Format("Выборка из ПИП архивного блока №%d", {index}));
            try {
                ReadArchiveData(m_port, index, m_settings.ArchAddress, perRequest, m_recs);
            } catch (...) {
                ArcProgress();
                throw;
            }
            ArcProgress();
            index = std::uint16_t(index + perRequest);
            if (!m_recs.empty()) {
                ProcessRecords();
            }
        } while (!StopRequested() && m_recs.size() >= perRequest);
    } catch (const std::exception& e) {
        PostLog(e.what(), lkError);
    }
    // No "Опрос завершен" here: the archive read ends without one.
    emit ReadDone();
}

void TSendTHArc::SetStatus(const std::string& text) {
    ExchangeHost* host = &m_host;
    Synchronize([host, &text] { host->ShowStatus(QString::fromStdString(text)); });
}

void TSendTHArc::ArcProgress() {
    ExchangeHost* host = &m_host;
    Synchronize([host] { host->StepProgressRound(kArcProgressCycle); });
}

void TSendTHArc::ProcessRecords() {
    for (std::size_t i = 0; i < m_recs.size(); ++i) {
        const ArchiveRec& rec = m_recs[i];
        PostLog(Format("DT.No[%d]=0x%8.8X (%d %d)",
                       {i, rec.SiloNo, rec.SiloNo & 0x0FFFFFFFu, rec.SiloNo >> 28}),
                lkData);
        TDev* dev = FindDev(rec.SiloNo);
        if (!dev) {
            continue;
        }
        for (int position = 0; position < int(rec.Temps.size()); ++position) {
            TTIT* tit = dev->GetTIT(position);
            if (!tit) {
                continue; // temperatures beyond the cable's sensors are not used
            }
            const int temperature = rec.Temps[std::size_t(position)];
            {
                // One sensor at a time: a repaint never sees it between clearing and its point.
                ModelWriteGuard guard;
                tit->ClearValues();
                tit->AddValue(true, double(temperature), rec.Time, m_rules);
                tit->AddArchPoint(tit->LastTime(), m_rules);
            }
            PostLog(Format("#%d = %.3d %s", {position, temperature,
                                             FormatDateTime("dd/mm/yy hh:mm:ss.zzz", rec.Time)}),
                    lkData);
        }
    }
}

TDev* TSendTHArc::FindDev(std::uint32_t siloNo) {
    const std::string text = SiloNoToStr(Variant::Int32(std::int32_t(siloNo)));
    TDev* found = nullptr;
    int matches = 0;
    for (const auto& [cableText, dev] : m_cables) {
        if (cableText == text) {
            ++matches;
            if (!found) {
                found = dev;
            }
        }
    }
    if (matches > 1) {
        // Possible only with silo numbers that differ in their digit count alone ("12" with one
        // and with two digits), which queueing lets through: only the first cable gets the data.
        PostLog(
            Format("Номер силоса %s есть у %d выбранных ТУРов: данные архива получит только "
                   "первый (блок:%d подвеска:%d шкаф:%d)",
                   {text, matches, found->Owner().No(), found->Cable() + 1, found->Block() + 1}),
            lkError);
    }
    return found;
}
