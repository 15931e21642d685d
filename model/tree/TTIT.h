#pragma once

#include "model/base/Bytes.h"
#include "model/base/DateTime.h"
#include "model/tree/ArchPoint.h"
#include "model/tree/ReadingRules.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class TDev;

// One temperature sensor on a cable: the readings of the current measurement, the calibration,
// the archive of one point per measurement cycle with its averaged copy, and two marks (the last
// poll failed; the rate-of-change alarm).
//
// The settings an operation depends on come with the call (ReadingRules): the main thread passes
// the settings record's, a worker the copy it took when it started.
//
// Locking (model/tree/ModelLock.h): the changing operations take the model's write lock
// themselves, only around the change. The reading accessors take nothing: call them under a
// ModelReadGuard, or from the thread that is the model's only writer at the time.
class TTIT {
public:
    // Where the sensor sits, for its name in the log lines: the local block (0..255) and the
    // cable index on it of its cable, and its own index on the cable, all from 0.
    struct Place {
        int Block = 0;
        int Cable = 0;
        int Index = 0;
    };

    TTIT(TDev& owner, Place place);
    ~TTIT();
    TTIT(const TTIT&) = delete;
    TTIT& operator=(const TTIT&) = delete;

    static constexpr std::int32_t kFailedFlag = 1; // bit 0 of Flags: the last poll failed

    // --- current measurement -----------------------------------------------------------------

    bool SpeedAlarm() const { return m_speedAlarm; }
    int Index() const { return m_place.Index; } // on the cable, from 0
    TDev& Owner() const { return *m_owner; }
    std::int32_t Flags() const { return m_flags; }
    TDateTime LastTime() const { return m_lastTime; }
    // The readings of the current measurement, °C, in the order of arrival.
    const std::vector<double>& Values() const { return m_values; }

    // Calibration: temperature = (script result - R0) × K + DT. A sensor whose R0 is 0 is not
    // polled (a new sensor).
    double K() const { return m_k; }
    double R0() const { return m_r0; }
    double DT() const { return m_dt; }
    void SetCalibration(double dt, double k, double r0);

    // The outlier-resistant mean of the readings (model/tree/Temperature.h); kNoData without any.
    double Value() const;
    // The display text of Value with rules.Decimals.
    std::string ValueText(const ReadingRules& rules) const;
    // False only when the last poll failed and the value is a believable temperature (-36..70):
    // a failed sensor that still shows a short circuit or a break is shown as such.
    bool IsValid() const;
    bool IsOverTmax(const ReadingRules& rules) const; // Value > rules.Tmax

    void SetValid(bool valid);
    void ClearValues();

    // Turns one answer's data bytes into a reading: the signed 16-bit little-endian words at
    // offsets 0, 2, 4, 6 are U1..U4, the calculation procedure (rules.ProcedureText, with
    // Ri = rules.Resistor) makes a quantity of them and the calibration a temperature. Posts the
    // data line (kind 1), appends the reading, stamps LastTime with `time` (now when `time` is
    // 0), clears the failed mark and recomputes the rate alarm (posting it with kind 4 when it
    // comes up). The procedure runs without the model lock.
    // Raises "нет данных" for fewer than 8 bytes, the procedure's own errors, and an error for a
    // result that is not a finite number; in each case nothing changes.
    void AddMeasurement(std::span<const std::uint8_t> data, TDateTime time,
                        const ReadingRules& rules);

    // Appends a reading that is already a temperature (archive controller, chosen poll time):
    // LastTime := time as given, the failed mark from `valid`, the rate alarm recomputed.
    void AddValue(bool valid, double value, TDateTime time, const ReadingRules& rules);

    // --- archive ------------------------------------------------------------------------------

    // The archive, in ascending time after every timed change, and the averaged points made from
    // it over the AvgPeriod minutes of the last rebuild's rules. Valid while the caller's read
    // guard lasts.
    std::span<const ArchPoint> Arch() const { return m_arch; }
    std::span<const ArchPoint> Avg() const {
        return m_avgIsArch ? std::span<const ArchPoint>(m_arch) : std::span<const ArchPoint>(m_avg);
    }
    int ArchCount() const { return int(m_arch.size()); }
    int AvgCount() const { return int(Avg().size()); }
    // nullptr when index is not below the count.
    const ArchPoint* GetArchPoint(int index) const;
    const ArchPoint* GetAvgPoint(int index) const;

    // Stores the current Value as the point of `time`. A point within 1e-6 days (about 0.09 s)
    // of an existing one replaces it. A non-zero time keeps the archive sorted and rebuilds the
    // averaged points; a zero time leaves both as they are.
    // Raises "Invalid argument to time encode" from the rebuild when rules.AvgPeriod is not a
    // time of day (0..1439 minutes); the point is stored all the same and Avg is then empty.
    void AddArchPoint(TDateTime time, const ReadingRules& rules);
    // Removes one point and rebuilds the averaged points; ERangeError for a bad index.
    void DeleteArchPoint(int index, const ReadingRules& rules);
    // Rebuilds the averaged points from the archive.
    void Recalc(const ReadingRules& rules);
    // Empties the averaged points, the archive and the current readings.
    void Clear();
    void ClearAvg();
    // Bulk load (data file, database): replaces the archive with `points` as given, without
    // merging equal times; sorts and rebuilds the averaged points (over rules.AvgPeriod) when
    // `sortAndRecalc` is set. Also empties the current readings and the averaged points first.
    void LoadArch(std::vector<ArchPoint> points, const ReadingRules& rules,
                  bool sortAndRecalc = true);

    // The mean daily change over the five days ending with `time`'s day: the earliest point of
    // each day with a believable value (-36 < x < 70); 0 when any of the five days lacks one.
    // A found rate is traced to the "speed" log (seven lines); a failed write raises. A reader:
    // call it under a ModelReadGuard (the adders compute it under their own write lock).
    double Speed(TDateTime time) const;
    // Speed with its trace handed back instead of written, for a caller that writes it itself
    // (WriteSpeedTrace) and decides what a failed write costs: a report keeps its rates.
    struct RateWithTrace {
        double Rate = 0.0;
        std::vector<std::string> Trace;
    };
    RateWithTrace SpeedUnwritten(TDateTime time) const;

    // -1, 0 or 1 as a's time is earlier than, equal to or later than b's.
    static int CompareByTime(const ArchPoint& a, const ArchPoint& b);

    // Heap bytes held by the two point lists (the benchmark's measure).
    std::size_t ArchiveCapacityBytes() const;

private:
    struct SpeedResult {
        double rate = 0.0;
        std::vector<std::string> trace; // the "speed" log lines; empty when no rate was found
    };
    struct AlarmResult {
        std::vector<std::string> trace;
        bool raised = false;
        double rate = 0.0;
    };

    SpeedResult ComputeSpeed(TDateTime time) const;
    // Under the write lock: the alarm step of both adders.
    AlarmResult UpdateSpeedAlarm(TDateTime time, bool sameDayClears, const ReadingRules& rules);
    void AppendReading(double value, TDateTime lastTime, bool valid);
    // Rebuilds Avg over `periodMinutes` for the archive points from `firstChanged` on (the
    // earlier ones and their averages being unchanged); under the write lock.
    void RecalcFrom(std::size_t firstChanged, int periodMinutes);
    void SortArch();
    // Gives Avg a list of its own before the archive changes without a rebuild.
    void DetachAvg();
    std::string SensorName() const; // "Термоподвеска b:c датчик i"

    bool m_speedAlarm = false;
    double m_k = 1.0;
    Place m_place;
    double m_r0 = 0.0;
    TDev* m_owner = nullptr;
    std::vector<ArchPoint> m_arch;
    std::vector<ArchPoint> m_avg;
    std::int32_t m_flags = 0;
    double m_dt = 0.0;
    TDateTime m_lastTime = 0.0;
    std::vector<double> m_values;

    // What Avg was last built from: the period (minutes; -1 = not built) and the first archive
    // index it does not reflect yet (an untimed point, an unsorted load).
    int m_avgPeriod = -1;
    std::size_t m_avgStaleFrom = 0;
    bool m_archSorted = true;
    // Averaged over the period 0, the averaged points are the archive points: Avg shows m_arch
    // and m_avg stays empty, so a year of polls is kept once (16 bytes a point), not twice.
    bool m_avgIsArch = false;
};

// Where the rate trace goes: WriteLog("speed", line) unless a test replaced it. Pass an empty
// function to restore the log file.
using SpeedTraceWriter = std::function<void(const std::string& line)>;
void SetSpeedTraceWriterForTesting(SpeedTraceWriter writer);
// Writes rate-trace lines where the trace goes; a failed write raises ELogFileError.
void WriteSpeedTrace(const std::vector<std::string>& lines);
