#include "ui/models/PollTimeList.h"

#include "model/Parameters.h"
#include "model/tree/ModelLock.h"
#include "model/tree/SiloBinTree.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace {

constexpr char kPollTimePattern[] = "dd.mm.yy hh:nn:ss";
constexpr std::int64_t kMsPerDay = 86400000;

// What the entry's text is made of, as one number: two texts are equal exactly when their keys
// are. The time is split as the formatter splits it (whole days towards zero, the fraction's
// magnitude rounded to the millisecond, a rounded-up day carried), and the day becomes its
// two-digit year, month and day, since days a century apart read alike.
class TextKeys {
public:
    // False for a time the formatter refuses (not finite, or beyond its range).
    bool Key(TDateTime time, std::int64_t& key) {
        if (!std::isfinite(time) || std::fabs(time) > 1e9)
            return false;
        const double whole = std::trunc(time);
        std::int64_t days = std::int64_t(whole);
        std::int64_t ms = std::llround(std::fabs(time - whole) * double(kMsPerDay));
        if (ms >= kMsPerDay) {
            ms -= kMsPerDay;
            days += time < 0 ? -1 : 1;
        }
        key = DayKey(days) * 86400 + ms / 1000;
        return true;
    }

private:
    std::int64_t DayKey(std::int64_t days) {
        if (days == m_lastDays)
            return m_lastKey;
        auto found = m_days.find(days);
        if (found == m_days.end()) {
            const DateParts d = DecodeDate(double(days));
            found = m_days.emplace(days, (d.year % 100) * 10000 + d.month * 100 + d.day).first;
        }
        m_lastDays = days;
        m_lastKey = found->second;
        return m_lastKey;
    }

    std::unordered_map<std::int64_t, std::int64_t> m_days;
    std::int64_t m_lastDays = INT64_MIN;
    std::int64_t m_lastKey = 0;
};

} // namespace

std::string PollTimeText(TDateTime time) {
    return FormatDateTime(kPollTimePattern, time);
}

// One pass over the points with a hash of the text keys instead of comparing every point's text
// with every entry's: the same entries in the same first-met order, in time linear in the points.
std::vector<PollTimeEntry> BuildPollTimes(std::span<const TDev* const> devs) {
    std::vector<TDateTime> times; // the first point's time per key, in the order met
    {
        TextKeys keys;
        std::unordered_map<std::int64_t, std::size_t> seen;
        ModelReadGuard guard;
        for (const TDev* dev : devs) {
            if (!dev)
                continue;
            for (int i = 0; i < dev->TITCount(); ++i) {
                // Neighbouring points of one sensor and the same poll across sensors mostly
                // repeat the last time looked up.
                TDateTime lastTime = std::nan("");
                for (const ArchPoint& point : dev->GetTIT(i)->Avg()) {
                    if (point.Time == lastTime)
                        continue;
                    std::int64_t key = 0;
                    if (!keys.Key(point.Time, key))
                        continue; // a time that cannot be written makes no entry
                    lastTime = point.Time;
                    if (seen.emplace(key, times.size()).second)
                        times.push_back(point.Time);
                }
            }
        }
    }
    // Distinct texts have distinct times, so newest first is a total order.
    std::sort(times.begin(), times.end(), [](TDateTime a, TDateTime b) { return a > b; });
    std::vector<PollTimeEntry> entries;
    entries.reserve(times.size());
    for (const TDateTime time : times)
        entries.push_back({PollTimeText(time), time});
    return entries;
}

const ArchPoint* FindPointAt(std::span<const ArchPoint> points, TDateTime time) {
    // The difference t - time grows with t, so the points still too early form a prefix; the
    // first point after it is the only candidate. The test is the difference itself, so the
    // result is the one a scan in list order finds.
    const auto first =
        std::partition_point(points.begin(), points.end(), [time](const ArchPoint& p) {
            return p.Time - time < -kPollTimeTolerance;
        });
    if (first == points.end() || !(std::fabs(first->Time - time) <= kPollTimeTolerance))
        return nullptr;
    return &*first;
}

void ApplyPollTime(const SiloBinTree& tree, TDateTime time, const ReadingRules& rules) {
    for (const TSiloBin* bin : tree) {
        for (int d = 0; d < bin->DevCount(); ++d) {
            const TDev& dev = bin->GetDev(d);
            for (int i = 0; i < dev.TITCount(); ++i) {
                TTIT& tit = *dev.GetTIT(i);
                tit.ClearValues();
                double value = 0.0;
                bool found = false;
                {
                    ModelReadGuard guard;
                    if (const ArchPoint* point = FindPointAt(tit.Avg(), time)) {
                        value = point->Value;
                        found = true;
                    }
                }
                if (found)
                    tit.AddValue(true, value, time, rules);
            }
        }
    }
}

const TTIT* FindAirSensor(const SiloBinTree& tree, const HardConfig& hard) {
    if (!hard.HasAirSensor())
        return nullptr;
    for (const TSiloBin* bin : tree) {
        for (int d = 0; d < bin->DevCount(); ++d) {
            const TDev& dev = bin->GetDev(d);
            if (dev.Block() == hard.AirBlock && dev.Cable() == hard.AirCable)
                return dev.GetTIT(hard.AirSensor);
        }
    }
    return nullptr;
}
