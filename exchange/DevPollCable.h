#pragma once

#include "exchange/LocalBlockPoll.h"

class TDev;
class TTIT;
struct ReadingRules;

// A queued cable of the object tree as the poll sees it. The sensor's own changing operations
// take the model's write lock around each change, never across the calculation script, so this
// adds no locking of its own.
class DevPollCable final : public IPollCable {
public:
    // `rules`: the poll's copy, taken when it started; it must outlive the adapter.
    DevPollCable(TDev& dev, const ReadingRules& rules) : m_dev(dev), m_rules(rules) {}

    int SiloBinNo() const override;
    int Block() const override;
    int Cable() const override;
    int SensorCount() const override;
    // The silo number is the integer 0, as a cable that was never given one holds it.
    bool SiloNoIsZero() const override;
    bool IsCalibrated(int sensor) const override;

    void ClearValues(int sensor) override;
    void AddMeasurement(int sensor, std::span<const std::uint8_t> data, TDateTime time) override;
    void SetFailed(int sensor) override;
    void AddArchPoint(int sensor, TDateTime time) override;

private:
    // The poll asks only for indices below SensorCount.
    TTIT& Tit(int sensor) const;

    TDev& m_dev;
    const ReadingRules& m_rules;
};
