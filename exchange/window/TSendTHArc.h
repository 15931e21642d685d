#pragma once

#include "exchange/RControl.h"
#include "exchange/window/TBaseSendTH.h"
#include "model/tree/ReadingRules.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ExchangeHost;
class IPortIO;
class TDev;

// The copies of the settings an archive read needs, taken when it starts.
struct ArchiveReadSettings {
    std::uint8_t ArchAddress = 0;         // the data-collection controller
    std::uint8_t ArchSilosPerRequest = 1; // records asked for in one request
};

// The worker of archive mode: reads the data-collection controller's archive from record 0 on,
// ArchSilosPerRequest records a request, until an answer holds fewer than asked, and writes every
// record into the sensors of the queued cable that hangs in the record's silo, as one value and
// one archive point stamped with the record's time.
//
// It reaches the window through synchronised calls (status line, the progress bar stepping round
// 0..49) and at its end queues the same end call as the local-block poll, which closes the window
// with OK unless a stop is in progress. A stop is noticed after the request in progress and its
// records; an exchange error ends the read with a kind-4 line, without a retry.
class TSendTHArc final : public TBaseSendTH {
    Q_OBJECT
public:
    // Main thread. `cables` are the window's sorted list; their silo-number texts, `settings` and
    // `rules` are taken here: the worker reads no settings and no silo number of its own.
    TSendTHArc(ExchangeHost& host, IPortIO& port, const std::vector<TDev*>& cables,
               const ArchiveReadSettings& settings, const ReadingRules& rules);
    ~TSendTHArc() override;

signals:
    // Worker thread, at the end of the read; queued to the window's end call.
    void ReadDone();

protected:
    void Execute() override;

private:
    void SetStatus(const std::string& text);
    void ArcProgress();
    void ProcessRecords();
    // The first queued cable whose silo-number text is the record's; nullptr for none.
    TDev* FindDev(std::uint32_t siloNo);

    ExchangeHost& m_host;
    IPortIO& m_port;
    std::vector<std::pair<std::string, TDev*>> m_cables; // silo-number text, cable
    ArchiveReadSettings m_settings;
    ReadingRules m_rules;
    DynArrayRec m_recs; // the records of the last answer; the worker's only
};
