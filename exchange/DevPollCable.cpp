/*
 * Adapts a cable of the object tree to the poll's IPollCable interface. The identity getters read
 * the device and the number of the silo bin that owns it. Every per-sensor call goes to the
 * device's TIT at that index, and the calls that record a measurement or an archive point also
 * pass the poll's ReadingRules.
 */
#include "exchange/DevPollCable.h"

#include "model/tree/ReadingRules.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"

int DevPollCable::SiloBinNo() const {
    return m_dev.Owner().No();
}

int DevPollCable::Block() const {
    return m_dev.Block();
}

int DevPollCable::Cable() const {
    return m_dev.Cable();
}

int DevPollCable::SensorCount() const {
    return m_dev.TITCount();
}

// A silo number that is not an integer answers false even when it looks like zero.
bool DevPollCable::SiloNoIsZero() const {
    const Variant& no = m_dev.SiloNo();
    return no.IsInteger() && no.IntValue() == 0;
}

bool DevPollCable::IsCalibrated(int sensor) const {
    return Tit(sensor).R0() != 0.0;
}

void DevPollCable::ClearValues(int sensor) {
    Tit(sensor).ClearValues();
}

void DevPollCable::AddMeasurement(int sensor, std::span<const std::uint8_t> data, TDateTime time) {
    Tit(sensor).AddMeasurement(data, time, m_rules);
}

void DevPollCable::SetFailed(int sensor) {
    Tit(sensor).SetValid(false);
}

void DevPollCable::AddArchPoint(int sensor, TDateTime time) {
    Tit(sensor).AddArchPoint(time, m_rules);
}

TTIT& DevPollCable::Tit(int sensor) const {
    return *m_dev.GetTIT(sensor);
}
