// The archive of a sensor: adding and replacing points, the averaged points and the rate of
// change.
#include "model/tree/TTIT.h"

#include "model/base/DateTime.h"
#include "model/base/Format.h"
#include "model/base/KelvoError.h"
#include "model/tree/ModelLock.h"
#include "model/tree/Temperature.h"

#include <algorithm>
#include <cmath>

namespace {

// Two polls closer than this (in days, about 0.09 s) are one measurement cycle.
constexpr double kSameTimeDays = 1e-6;
constexpr std::size_t kNone = std::size_t(-1);

// Ascending time, a time that is not a number last: a total order, so sorting a list that a
// foreign file filled with NaN stays well-defined.
bool TimeBefore(double a, double b) {
    if (std::isnan(a)) {
        return false;
    }
    if (std::isnan(b)) {
        return true;
    }
    return a < b;
}

bool PointBefore(const ArchPoint& a, const ArchPoint& b) {
    return TimeBefore(a.Time, b.Time);
}

// Grows by a quarter rather than doubling: the point lists are most of the program's memory, and
// a quarter keeps the slack of a long archive small while appends stay amortised constant.
void ReserveFor(std::vector<ArchPoint>& list, std::size_t needed) {
    if (needed > list.capacity()) {
        list.reserve(std::max(needed, list.capacity() + list.capacity() / 4 + 8));
    }
}

// The averaging windows of one archive: [anchor + k·P, anchor + (k+1)·P], both ends included, the
// anchor being midnight of the first point's day. A point on a boundary belongs to the earlier
// window. The window of a point is computed, not stepped to, so a point before the anchor (a
// negative date-time, whose fraction counts the other way) cannot send the walk off forever.
struct Windows {
    double anchor = 0.0;
    double period = 0.0; // days

    double Bound(double k) const { return anchor + k * period; }

    double Of(double t) const {
        double k = std::ceil((t - anchor) / period) - 1.0;
        if (t >= anchor && k < 0.0) {
            k = 0.0;
        }
        // The division may round across a boundary; settle on the bounds as Bound computes them,
        // so that a point and an averaged time compare exactly. A couple of steps at most.
        for (int i = 0; i < 2 && t > Bound(k + 1.0); ++i) {
            k += 1.0;
        }
        for (int i = 0; i < 2 && k > 0.0 && t <= Bound(k); ++i) {
            k -= 1.0;
        }
        return k;
    }
};

} // namespace

int TTIT::CompareByTime(const ArchPoint& a, const ArchPoint& b) {
    if (a.Time < b.Time) {
        return -1;
    }
    if (a.Time > b.Time) {
        return 1;
    }
    return 0;
}

const ArchPoint* TTIT::GetArchPoint(int index) const {
    if (index < 0 || std::size_t(index) >= m_arch.size()) {
        return nullptr;
    }
    return &m_arch[std::size_t(index)];
}

const ArchPoint* TTIT::GetAvgPoint(int index) const {
    const std::span<const ArchPoint> avg = Avg();
    if (index < 0 || std::size_t(index) >= avg.size()) {
        return nullptr;
    }
    return &avg[std::size_t(index)];
}

std::size_t TTIT::ArchiveCapacityBytes() const {
    return (m_arch.capacity() + m_avg.capacity()) * sizeof(ArchPoint);
}

void TTIT::AddArchPoint(TDateTime time, const ReadingRules& rules) {
    ModelWriteGuard guard;
    const double value = Value();

    // The first point within kSameTimeDays of `time`, in list order. In a sorted archive only
    // the points near `time` can match, and the first of them in list order is the first found.
    std::size_t at = kNone;
    if (!std::isnan(time)) {
        std::size_t from = 0;
        if (m_archSorted) {
            from =
                std::size_t(std::lower_bound(m_arch.begin(), m_arch.end(), time - 2 * kSameTimeDays,
                                             [](const ArchPoint& p, double t) {
                                                 return TimeBefore(p.Time, t);
                                             }) -
                            m_arch.begin());
        }
        for (std::size_t i = from; i < m_arch.size(); ++i) {
            const double t = m_arch[i].Time;
            if (std::fabs(t - time) <= kSameTimeDays) {
                at = i;
                break;
            }
            if (m_archSorted && TimeBefore(time + 2 * kSameTimeDays, t)) {
                break;
            }
        }
    }
    if (time == 0.0) {
        DetachAvg(); // the averaged points do not take an untimed point until the next rebuild
    }
    if (at == kNone) {
        ReserveFor(m_arch, m_arch.size() + 1);
        m_arch.push_back(ArchPoint{value, time});
        at = m_arch.size() - 1;
    } else {
        m_arch[at] = ArchPoint{value, time};
    }

    if (time == 0.0) {
        // An untimed point stays where it was put and the averaged points are not rebuilt; the
        // next rebuild has to start from it.
        const bool afterPrevious = at == 0 || !PointBefore(m_arch[at], m_arch[at - 1]);
        const bool beforeNext = at + 1 >= m_arch.size() || !PointBefore(m_arch[at + 1], m_arch[at]);
        m_archSorted = m_archSorted && afterPrevious && beforeNext;
        m_avgStaleFrom = std::min(m_avgStaleFrom, at);
        return;
    }

    // Keep the archive sorted. A sorted archive needs only the changed point moved into place
    // (a poll's point goes to the end, which moves nothing).
    std::size_t firstChanged = at;
    if (!m_archSorted) {
        SortArch();
        firstChanged = 0;
    } else if (at > 0 && PointBefore(m_arch[at], m_arch[at - 1])) {
        auto pos = std::upper_bound(m_arch.begin(), m_arch.begin() + std::ptrdiff_t(at), m_arch[at],
                                    PointBefore);
        std::rotate(pos, m_arch.begin() + std::ptrdiff_t(at),
                    m_arch.begin() + std::ptrdiff_t(at) + 1);
        firstChanged = std::size_t(pos - m_arch.begin());
    } else if (at + 1 < m_arch.size() && PointBefore(m_arch[at + 1], m_arch[at])) {
        auto pos = std::upper_bound(m_arch.begin() + std::ptrdiff_t(at) + 1, m_arch.end(),
                                    m_arch[at], PointBefore);
        std::rotate(m_arch.begin() + std::ptrdiff_t(at), m_arch.begin() + std::ptrdiff_t(at) + 1,
                    pos);
    }
    RecalcFrom(firstChanged, rules.AvgPeriod);
}

void TTIT::DeleteArchPoint(int index, const ReadingRules& rules) {
    ModelWriteGuard guard;
    if (index < 0 || std::size_t(index) >= m_arch.size()) {
        throw ERangeError(Format("List index out of bounds (%d)", {index}));
    }
    m_arch.erase(m_arch.begin() + index);
    if (m_avgStaleFrom != kNone && m_avgStaleFrom > std::size_t(index)) {
        --m_avgStaleFrom;
    }
    RecalcFrom(std::size_t(index), rules.AvgPeriod);
}

void TTIT::Recalc(const ReadingRules& rules) {
    ModelWriteGuard guard;
    RecalcFrom(0, rules.AvgPeriod);
}

void TTIT::ClearAvg() {
    ModelWriteGuard guard;
    m_avg.clear();
    m_avgIsArch = false;
    m_avgPeriod = -1;
}

void TTIT::Clear() {
    ModelWriteGuard guard;
    m_avg = std::vector<ArchPoint>();
    m_avgIsArch = false;
    m_arch = std::vector<ArchPoint>();
    m_values.clear();
    m_avgPeriod = -1;
    m_avgStaleFrom = 0;
    m_archSorted = true;
}

void TTIT::LoadArch(std::vector<ArchPoint> points, const ReadingRules& rules, bool sortAndRecalc) {
    ModelWriteGuard guard;
    m_avg = std::vector<ArchPoint>();
    m_avgIsArch = false;
    m_values.clear();
    m_arch = std::move(points);
    m_avgPeriod = -1;
    m_avgStaleFrom = 0;
    m_archSorted = std::is_sorted(m_arch.begin(), m_arch.end(), PointBefore);
    if (sortAndRecalc) {
        // A data file holds each archive in time order already: only a foreign one is sorted.
        if (!m_archSorted) {
            SortArch();
        }
        RecalcFrom(0, rules.AvgPeriod);
    }
}

void TTIT::SortArch() {
    std::stable_sort(m_arch.begin(), m_arch.end(), PointBefore);
    m_archSorted = true;
    m_avgStaleFrom = 0;
}

void TTIT::DetachAvg() {
    if (m_avgIsArch) {
        m_avg.reserve(m_arch.size());
        m_avg.assign(m_arch.begin(), m_arch.end());
        m_avgIsArch = false;
    }
}

void TTIT::RecalcFrom(std::size_t firstChanged, int periodMinutes) {
    std::size_t first = std::min(firstChanged, m_avgStaleFrom);
    if (periodMinutes != m_avgPeriod || !m_archSorted) {
        first = 0;
    }
    // Until this rebuild succeeds, Avg reflects nothing.
    m_avgPeriod = -1;
    m_avgStaleFrom = 0;
    m_avgIsArch = false;
    if (m_arch.empty()) {
        m_avg.clear();
        m_avgPeriod = periodMinutes;
        m_avgStaleFrom = kNone;
        return;
    }

    double period = 0.0;
    try {
        // The period is a time of day: 1440 minutes or more (or a negative count) is refused
        // with "Invalid argument to time encode".
        period = EncodeTime(periodMinutes / 60, periodMinutes % 60, 0, 0);
    } catch (...) {
        m_avg.clear();
        throw;
    }

    if (period == 0.0) {
        // The averaged points are the archive points.
        m_avg = std::vector<ArchPoint>();
        m_avgIsArch = true;
    } else {
        // Points whose time is not a finite number belong to no window and are skipped.
        std::size_t anchorIndex = 0;
        while (anchorIndex < m_arch.size() && !std::isfinite(m_arch[anchorIndex].Time)) {
            ++anchorIndex;
        }
        if (anchorIndex == m_arch.size()) {
            m_avg.clear();
        } else {
            const Windows windows{DateOf(m_arch[anchorIndex].Time), period};
            std::size_t start = anchorIndex;
            if (first <= anchorIndex) {
                m_avg.clear();
            } else {
                // Rebuild from the first point of the window that held the last unchanged point:
                // that window's average and every later one are made again.
                std::size_t last = first - 1;
                while (last > anchorIndex && !std::isfinite(m_arch[last].Time)) {
                    --last;
                }
                const double window = windows.Of(m_arch[last].Time);
                const double windowEnd = windows.Bound(window + 1.0);
                while (!m_avg.empty() && !(m_avg.back().Time < windowEnd)) {
                    m_avg.pop_back();
                }
                start = last;
                while (start > anchorIndex && std::isfinite(m_arch[start - 1].Time) &&
                       windows.Of(m_arch[start - 1].Time) == window) {
                    --start;
                }
            }

            bool open = false;
            double window = 0.0;
            double sum = 0.0;
            int count = 0;
            auto close = [&] {
                ReserveFor(m_avg, m_avg.size() + 1);
                m_avg.push_back(ArchPoint{sum / count, windows.Bound(window + 1.0)});
            };
            for (std::size_t i = start; i < m_arch.size(); ++i) {
                const ArchPoint& p = m_arch[i];
                if (!std::isfinite(p.Time)) {
                    continue;
                }
                const double k = windows.Of(p.Time);
                if (open && k == window) {
                    sum += p.Value;
                    ++count;
                    continue;
                }
                if (open) {
                    close();
                }
                open = true;
                window = k;
                sum = p.Value;
                count = 1;
            }
            if (open) {
                close();
            }
        }
    }
    m_avgPeriod = periodMinutes;
    m_avgStaleFrom = kNone;
}

TTIT::SpeedResult TTIT::ComputeSpeed(TDateTime time) const {
    SpeedResult result;
    if (m_arch.empty()) {
        return result;
    }
    // The earliest believable point of each of the days time - 4 .. time.
    const ArchPoint* found[5] = {};
    int count = 0;
    double day = DateOf(time) - 4.0;
    // The walk from the first point passes over every point before the first day. In a sorted
    // archive of positive day counts those are exactly the points before midnight of that day,
    // so the walk may start there: a report asks this of every sensor with years of polls.
    auto from = m_arch.begin();
    if (m_archSorted && day > 0.0) {
        from = std::lower_bound(m_arch.begin(), m_arch.end(), day,
                                [](const ArchPoint& p, double t) { return TimeBefore(p.Time, t); });
    }
    for (auto it = from; it != m_arch.end(); ++it) {
        const ArchPoint& p = *it;
        if (count == 5) {
            break;
        }
        if (DateOf(p.Time) == day && p.Value > kShortCircuitT && p.Value < kBreakT) {
            found[count++] = &p;
            day += 1.0;
        }
    }
    if (count < 5) {
        return result;
    }
    double sum = 0.0;
    for (int i = 1; i < 5; ++i) {
        sum += found[i]->Value - found[i - 1]->Value;
    }
    result.rate = sum / 4.0;

    const char* kStamp = "dd.mm.yy hh:nn:ss.zzz";
    result.trace.reserve(7);
    result.trace.push_back(
        Format("%s за период времени с %s по %s",
               {SensorName(), FormatDateTime("ddddd", time - 4.0), FormatDateTime("ddddd", time)}));
    result.trace.push_back(
        Format("%s %d - %.3f", {FormatDateTime(kStamp, found[0]->Time), 0, found[0]->Value}));
    for (int i = 1; i < 5; ++i) {
        result.trace.push_back(Format("%s %d - %.3f dlt = %.3f",
                                      {FormatDateTime(kStamp, found[i]->Time), i, found[i]->Value,
                                       found[i]->Value - found[i - 1]->Value}));
    }
    result.trace.push_back(Format("Полученная дельта = %.3f", {result.rate}));
    return result;
}

std::string TTIT::SensorName() const {
    return Format("Термоподвеска %d:%d датчик %d",
                  {m_place.Block + 1, m_place.Cable + 1, m_place.Index});
}
