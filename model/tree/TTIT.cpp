// A sensor's current measurement: readings, calibration, the display rule and the rate alarm.
#include "model/tree/TTIT.h"

#include "model/base/Format.h"
#include "model/base/KelvoError.h"
#include "model/log/Log.h"
#include "model/log/LogFile.h"
#include "model/script/PSExpress.h"
#include "model/script/ScriptValue.h"
#include "model/tree/ModelLock.h"
#include "model/tree/Temperature.h"

#include <cmath>
#include <mutex>

namespace {

std::mutex g_traceMutex;
SpeedTraceWriter g_traceWriter;

} // namespace

void WriteSpeedTrace(const std::vector<std::string>& lines) {
    SpeedTraceWriter writer;
    {
        std::lock_guard lock(g_traceMutex);
        writer = g_traceWriter;
    }
    for (const std::string& line : lines) {
        if (writer) {
            writer(line);
        } else {
            WriteLog("speed", line);
        }
    }
}

namespace {

// The alarm step's trace must not cost a good reading: a log that cannot be written becomes an
// error line and the reading stands.
void WriteSpeedTraceOrReport(const std::vector<std::string>& lines) {
    try {
        WriteSpeedTrace(lines);
    } catch (const std::exception& e) {
        PostLog(e.what(), lkError);
    }
}

std::int16_t WordAt(std::span<const std::uint8_t> data, std::size_t offset) {
    return std::int16_t(std::uint16_t(data[offset] | (data[offset + 1] << 8)));
}

// A script result or a calibrated value that is not a finite number would poison the mean, the
// archive and both files; the reading is refused instead.
std::string NotANumberText(double v) {
    if (std::isnan(v)) {
        return "NAN";
    }
    return v > 0 ? "INF" : "-INF";
}

// One run of the calculation procedure (a fresh interpreter per reading, so an edited procedure
// applies from the next reading on). An empty result counts as 0.
double RunCalculationProcedure(int u1, int u2, int u3, int u4, const ReadingRules& rules) {
    TPSExpress express(u1, u2, u3, u4, rules.Resistor);
    express.Compile(rules.ProcedureText);
    Variant result;
    express.Execute(result);
    return script::ToReal(script::FromVariant(result));
}

} // namespace

void SetSpeedTraceWriterForTesting(SpeedTraceWriter writer) {
    std::lock_guard lock(g_traceMutex);
    g_traceWriter = std::move(writer);
}

TTIT::TTIT(TDev& owner, Place place) : m_place(place), m_owner(&owner) {}

TTIT::~TTIT() = default;

void TTIT::SetCalibration(double dt, double k, double r0) {
    ModelWriteGuard guard;
    m_dt = dt;
    m_k = k;
    m_r0 = r0;
}

double TTIT::Value() const {
    return OutlierResistantMean(m_values);
}

std::string TTIT::ValueText(const ReadingRules& rules) const {
    return TemperatureText(rules.Decimals, Value());
}

bool TTIT::IsValid() const {
    return !((m_flags & kFailedFlag) != 0 && IsTemperatureInRange(Value()));
}

bool TTIT::IsOverTmax(const ReadingRules& rules) const {
    return Value() > rules.Tmax;
}

void TTIT::SetValid(bool valid) {
    ModelWriteGuard guard;
    if (valid) {
        m_flags &= ~kFailedFlag;
    } else {
        m_flags |= kFailedFlag;
    }
}

void TTIT::ClearValues() {
    ModelWriteGuard guard;
    m_values.clear();
}

TTIT::AlarmResult TTIT::UpdateSpeedAlarm(TDateTime time, bool sameDayClears,
                                         const ReadingRules& rules) {
    AlarmResult result;
    if (!rules.UseCheckSpeed) {
        m_speedAlarm = false;
        return result;
    }
    // A poll adds its archive point after its readings: a point of the same day is the previous
    // poll's, and the rate is judged once a day.
    if (sameDayClears && !m_arch.empty() && DateOf(m_arch.back().Time) == DateOf(time)) {
        m_speedAlarm = false;
        return result;
    }
    SpeedResult speed = ComputeSpeed(time);
    m_speedAlarm = std::fabs(speed.rate) > rules.CheckSpeed;
    result.trace = std::move(speed.trace);
    result.raised = m_speedAlarm;
    result.rate = speed.rate;
    return result;
}

void TTIT::AddMeasurement(std::span<const std::uint8_t> data, TDateTime time,
                          const ReadingRules& rules) {
    if (data.size() < 8) {
        throw Exception("нет данных");
    }
    const int u1 = WordAt(data, 0);
    const int u2 = WordAt(data, 2);
    const int u3 = WordAt(data, 4);
    const int u4 = WordAt(data, 6);

    // The procedure runs outside the model lock: it may take a while, and painting goes on.
    const double t = RunCalculationProcedure(u1, u2, u3, u4, rules);
    if (!std::isfinite(t)) {
        throw Exception(Format("Результат расчёта не является числом: %s", {NotANumberText(t)}));
    }
    double value = 0.0;
    {
        ModelReadGuard guard;
        value = (t - m_r0) * m_k + m_dt;
    }
    if (!std::isfinite(value)) {
        throw Exception(
            Format("Температура после коррекции не является числом: %s", {NotANumberText(value)}));
    }

    PostLog(Format("%d.%d.%d : U1=%d U2=%d U3=%d U4=%d T=%5.3f",
                   {m_place.Block + 1, m_place.Cable + 1, m_place.Index, u1, u2, u3, u4, t}),
            lkData);

    AlarmResult alarm;
    {
        ModelWriteGuard guard;
        m_values.push_back(value);
        m_lastTime = time == 0.0 ? Now() : time;
        m_flags &= ~kFailedFlag;
        alarm = UpdateSpeedAlarm(time, true, rules);
    }
    WriteSpeedTraceOrReport(alarm.trace);
    if (alarm.raised) {
        PostLog(Format("%s за период времени с %s по %s температура изменилась на %.3f",
                       {SensorName(), FormatDateTime("ddddd", time - 4.0),
                        FormatDateTime("ddddd", time), alarm.rate}),
                lkError);
    }
}

void TTIT::AddValue(bool valid, double value, TDateTime time, const ReadingRules& rules) {
    AlarmResult alarm;
    {
        ModelWriteGuard guard;
        m_values.push_back(value);
        m_lastTime = time;
        if (valid) {
            m_flags &= ~kFailedFlag;
        } else {
            m_flags |= kFailedFlag;
        }
        alarm = UpdateSpeedAlarm(time, false, rules);
    }
    WriteSpeedTraceOrReport(alarm.trace);
}

double TTIT::Speed(TDateTime time) const {
    SpeedResult speed = ComputeSpeed(time);
    WriteSpeedTrace(speed.trace);
    return speed.rate;
}

TTIT::RateWithTrace TTIT::SpeedUnwritten(TDateTime time) const {
    SpeedResult speed = ComputeSpeed(time);
    return {speed.rate, std::move(speed.trace)};
}
