#include "model/database/TreeRows.h"

#include "model/log/Log.h"
#include "model/tree/ModelLock.h"

#include <array>
#include <deque>
#include <map>
#include <vector>

namespace {

SensorKey KeyOf(const TTIT& tit) {
    const TDev& dev = tit.Owner();
    return {dev.Block() + 1, dev.Cable() + 1, tit.Index() + 1};
}

// Gives the sensor the points read, sorted and averaged, also when the read ends early; never
// once the model has been handed back (RowProgress::HandBack).
class LoadGuard {
public:
    LoadGuard(TTIT& tit, RowProgress& progress, const ReadingRules& rules)
        : m_tit(tit), m_progress(progress), m_rules(rules) {}
    std::vector<ArchPoint>& Points() { return m_points; }
    void Commit() {
        m_done = true;
        if (!m_progress.ChangeModel([this] { m_tit.LoadArch(std::move(m_points), m_rules); })) {
            throw EAbort();
        }
    }
    ~LoadGuard() {
        if (m_done) {
            return;
        }
        try {
            m_progress.ChangeModel([this] { m_tit.LoadArch(std::move(m_points), m_rules); });
        } catch (const Exception& e) {
            PostLog(e.Message(), lkError); // the error that ended the read is the one to report
        }
    }
    LoadGuard(const LoadGuard&) = delete;
    LoadGuard& operator=(const LoadGuard&) = delete;

private:
    TTIT& m_tit;
    RowProgress& m_progress;
    const ReadingRules& m_rules;
    std::vector<ArchPoint> m_points;
    bool m_done = false;
};

void LoadPoints(TTIT& tit, std::span<const ArchPoint> rows, RowProgress& progress,
                const ReadingRules& rules) {
    LoadGuard guard(tit, progress, rules);
    for (const ArchPoint& point : rows) {
        guard.Points().push_back(point);
        progress.Step();
    }
    guard.Commit();
}

} // namespace

// --- export ----------------------------------------------------------------------------------

void SaveToDataSet(const TSiloBin& siloBin, ArchiveRowWriter& writer, RowProgress& progress) {
    for (int i = 0; i < siloBin.DevCount(); ++i) {
        SaveToDataSet(siloBin.GetDev(i), writer, progress);
    }
}

void SaveToDataSet(const TDev& dev, ArchiveRowWriter& writer, RowProgress& progress) {
    for (int j = 0; j < dev.TITCount(); ++j) {
        SaveToDataSet(*dev.GetTIT(j), writer, progress);
    }
}

void SaveToDataSet(const TTIT& tit, ArchiveRowWriter& writer, RowProgress& progress) {
    // Stopped, the work reads no more of the model (a sensor without points steps nothing).
    progress.ThrowIfStopped();
    std::vector<ArchPoint> points;
    {
        ModelReadGuard guard;
        points.assign(tit.Arch().begin(), tit.Arch().end());
    }
    const SensorKey key = KeyOf(tit);
    ArchiveRow row;
    row.SilosNo = tit.Owner().Owner().No();
    row.DevAddr = key.DevAddr;
    row.DevNo = key.DevNo;
    row.TIT = key.TIT;
    for (const ArchPoint& point : points) {
        row.FixTime = point.Time;
        row.Val = point.Value;
        writer.Append(row);
        progress.Step();
    }
}

// --- import ----------------------------------------------------------------------------------

void LoadFromDataSet(TSiloBin& siloBin, ArchiveRowReader& reader, RowProgress& progress,
                     const ReadingRules& rules) {
    // One query for the silo body instead of one scan of a table without index per sensor.
    std::map<SensorKey, std::vector<ArchPoint>> rows;
    reader.SelectSiloBin(siloBin.No());
    ArchiveRow row;
    while (reader.Next(row)) {
        rows[SensorKey{row.DevAddr, row.DevNo, row.TIT}].push_back({row.Val, row.FixTime});
        if (progress.StopRequested()) {
            throw EAbort();
        }
    }
    for (int i = 0; i < siloBin.DevCount(); ++i) {
        TDev& dev = siloBin.GetDev(i);
        for (int j = 0; j < dev.TITCount(); ++j) {
            TTIT& tit = *dev.GetTIT(j);
            const auto found = rows.find(KeyOf(tit));
            if (found == rows.end()) {
                LoadPoints(tit, {}, progress, rules);
            } else {
                LoadPoints(tit, found->second, progress, rules);
                // Two cables of one silo body on the same block and cable number (a block listed
                // twice) would share the rows; each takes them, as a filter on the table would.
            }
        }
    }
}

void LoadFromDataSet(TDev& dev, ArchiveRowReader& reader, RowProgress& progress,
                     const ReadingRules& rules) {
    for (int j = 0; j < dev.TITCount(); ++j) {
        LoadFromDataSet(*dev.GetTIT(j), reader, progress, rules);
    }
}

void LoadFromDataSet(TTIT& tit, ArchiveRowReader& reader, RowProgress& progress,
                     const ReadingRules& rules) {
    LoadGuard guard(tit, progress, rules);
    reader.SelectSensor(tit.Owner().Owner().No(), KeyOf(tit));
    ArchiveRow row;
    while (reader.Next(row)) {
        guard.Points().push_back({row.Val, row.FixTime});
        progress.Step();
    }
    guard.Commit();
}

// --- whole archive ---------------------------------------------------------------------------

namespace {

// The operator's stop cuts the connection while it is being made.
OpenControl StoppedBy(const RowProgress& progress) {
    return {nullptr, [&progress] { return progress.StopRequested(); }};
}

// Runs `work` on `db` under the statement watchdog. A database error that the watchdog caused is
// the stop (EAbort: no error) or the time-out (one message instead of the driver's words).
template <typename Work> void Watched(ArchiveDatabase& db, RowProgress& progress, Work work) {
    StatementWatchdog watchdog(progress, db.Cancel(), db.Timeouts().commandTimeout);
    try {
        work();
    } catch (const EDatabaseError&) {
        switch (db.Cancel()->Cancelled()) {
        case StatementCancel::Reason::Stop:
            throw EAbort();
        case StatementCancel::Reason::Timeout:
            throw EDatabaseTimeout(db.Timeouts().commandTimeout);
        case StatementCancel::Reason::None:
            break;
        }
        throw;
    }
}

} // namespace

void ExportArchive(std::span<TSiloBin* const> siloBins, std::string_view connection,
                   std::string_view table, RowProgress& progress, const DbTimeouts& timeouts) {
    ArchiveDatabase db(connection, timeouts, StoppedBy(progress));
    // Stopped just as the server let us in: no row and no look at the model.
    progress.ThrowIfStopped();
    Watched(db, progress, [&] {
        ArchiveRowWriter writer(db, table);
        try {
            for (TSiloBin* siloBin : siloBins) {
                SaveToDataSet(*siloBin, writer, progress);
            }
        } catch (const Exception&) {
            if (progress.GivenUp()) {
                writer.Discard();
                throw;
            }
            // Rows stepped before the stop or the failure were posted: they stay.
            try {
                writer.Flush();
            } catch (const EDatabaseError& e) {
                // A statement cancelled by the stop or the time-out is told once, by the caller.
                if (db.Cancel()->Cancelled() == StatementCancel::Reason::None) {
                    PostLog(e.Message(), lkError);
                }
            }
            throw;
        }
        writer.Flush();
    });
    progress.ReportNow();
}

namespace {

// Where the rows of one sensor gather while the table is read. A deque grows by fixed blocks, so
// a bucket never holds an old and a new buffer at once as a growing vector would: staging costs
// 16 bytes a row and a block per sensor.
struct Bucket {
    std::deque<ArchPoint> points;
    int users = 0; // sensors still to take the rows (a block listed twice shares them)
};

using StageKey = std::array<int, 4>; // SilosNo, DevAddr, DevNo, TIT

} // namespace

void ImportArchive(std::span<TSiloBin* const> siloBins, std::string_view connection,
                   std::string_view table, RowProgress& progress, const ReadingRules& rules,
                   const DbTimeouts& timeouts) {
    // The sensors in the order they take their rows, and one bucket per distinct key.
    std::vector<std::pair<TTIT*, std::size_t>> sensors;
    std::map<StageKey, std::size_t> bucketOf;
    std::vector<Bucket> buckets;
    for (TSiloBin* siloBin : siloBins) {
        for (int i = 0; i < siloBin->DevCount(); ++i) {
            TDev& dev = siloBin->GetDev(i);
            for (int j = 0; j < dev.TITCount(); ++j) {
                TTIT* tit = dev.GetTIT(j);
                const SensorKey key = KeyOf(*tit);
                const auto [found, added] = bucketOf.try_emplace(
                    StageKey{siloBin->No(), key.DevAddr, key.DevNo, key.TIT}, buckets.size());
                if (added) {
                    buckets.emplace_back();
                }
                ++buckets[found->second].users;
                sensors.emplace_back(tit, found->second);
            }
        }
    }

    // The count, then one pass over the table, a step per row read; the model is not touched,
    // so a stop or an error here leaves it as it was. Rows of sensors that are not configured are
    // dropped as they come. Until the pass ends the bar counts every row twice, once read and
    // once given to its sensor; then it counts the rows read and those kept.
    {
        ArchiveDatabase db(connection, timeouts, StoppedBy(progress));
        progress.ThrowIfStopped();
        Watched(db, progress, [&] {
            std::int64_t rows = 0;
            {
                const RowProgress::Untimed untimed(progress); // a large table is counted slowly
                rows = db.CountRows(table);
            }
            progress.SetTotal(2 * rows);
            progress.ThrowIfStopped();
            ArchiveRowReader reader(db, table);
            reader.SelectAll();
            ArchiveRow row;
            while (reader.Next(row)) {
                const auto found = bucketOf.find({row.SilosNo, row.DevAddr, row.DevNo, row.TIT});
                if (found != bucketOf.end()) {
                    buckets[found->second].points.push_back({row.Val, row.FixTime});
                }
                progress.Step();
            }
        });
    }
    progress.ThrowIfStopped();
    std::int64_t handOut = 0;
    for (const auto& [tit, index] : sensors) {
        handOut += std::int64_t(buckets[index].points.size());
    }
    progress.SetTotal(progress.Done() + handOut);

    // Sensor by sensor, each list built apart and then swapped in. Stopped inside a sensor, that
    // sensor keeps the rows taken so far, sorted and averaged; sensors after it keep theirs.
    for (const auto& [tit, index] : sensors) {
        progress.ThrowIfStopped();
        Bucket& bucket = buckets[index];
        LoadGuard guard(*tit, progress, rules);
        std::vector<ArchPoint>& points = guard.Points();
        points.reserve(bucket.points.size());
        if (--bucket.users == 0) {
            // The last sensor of the bucket empties it as it goes: its blocks are freed as the
            // list grows, so the rows are held once, not twice.
            while (!bucket.points.empty()) {
                points.push_back(bucket.points.front());
                bucket.points.pop_front();
                progress.Step();
            }
            bucket.points.shrink_to_fit();
        } else {
            for (const ArchPoint& point : bucket.points) {
                points.push_back(point);
                progress.Step();
            }
        }
        guard.Commit();
    }
    progress.ReportNow();
}
