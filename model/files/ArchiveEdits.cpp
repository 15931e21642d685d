#include "model/files/ArchiveEdits.h"

#include "model/tree/ModelLock.h"
#include "model/tree/ReadingRules.h"
#include "model/tree/SiloBinTree.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace {

// Beyond any real date (about 2.7 million years); a point further out, or not finite, comes
// from a damaged file and lies in no window.
constexpr double kMaxDays = 1e9;

// A date-time as whole milliseconds on one line: the day count's whole days and the time of day,
// rounded to the millisecond. A negative date-time counts its days back while its fraction is
// still the time of day (-1.25 is 29 December 1899, 06:00), which plain scaling would get wrong.
std::optional<std::int64_t> Msecs(TDateTime value) {
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays) {
        return std::nullopt;
    }
    const double whole = std::trunc(value);
    const auto msOfDay = std::int64_t(std::llround(std::fabs(value - whole) * kMSecsPerDay));
    return std::int64_t(whole) * std::int64_t(kMSecsPerDay) + msOfDay;
}

template <class F> void ForEachSensor(SiloBinTree& tree, F f) {
    for (TSiloBin* siloBin : tree) {
        for (int i = 0; i < siloBin->DevCount(); ++i) {
            const TDev& dev = siloBin->GetDev(i);
            for (int j = 0; j < dev.TITCount(); ++j) {
                f(*dev.GetTIT(j));
            }
        }
    }
}

} // namespace

void ClearArchive(SiloBinTree& tree) {
    ForEachSensor(tree, [](TTIT& tit) { tit.Clear(); });
}

int DeletePoll(SiloBinTree& tree, TDateTime time, const ReadingRules& rules) {
    // The window's length must be a time of day; checked before anything changes.
    const int period = rules.AvgPeriod;
    EncodeTime(period / 60, period % 60, 0, 0);
    const std::optional<std::int64_t> at = Msecs(time);
    const std::int64_t start = at ? *at - std::int64_t(period) * 60000 : 0;
    const std::int64_t end = at ? *at + 1000 : 0;

    int removed = 0;
    ForEachSensor(tree, [&](TTIT& tit) {
        ModelWriteGuard guard; // the walk reads the archive that the deletions change
        tit.ClearValues();
        if (!at) {
            return;
        }
        int index = 0;
        while (index < tit.ArchCount()) {
            const std::optional<std::int64_t> ms = Msecs(tit.GetArchPoint(index)->Time);
            if (ms && start <= *ms && *ms < end) {
                tit.DeleteArchPoint(index, rules);
                ++removed;
            } else {
                ++index;
            }
        }
    });
    return removed;
}
