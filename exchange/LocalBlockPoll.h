#pragma once

#include "exchange/PortIO.h"
#include "model/base/Bytes.h"
#include "model/base/DateTime.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One poll of the local blocks: switch each block on, read every calibrated sensor of every queued
// cable as often as the settings say, make one archive point per polled sensor stamped with the
// poll's start, switch the block off.
//
// The algorithm knows neither the window nor the object tree: the worker thread (exchange/window)
// hands it the cables as IPollCable and itself as IPollHost. Everything here runs in the worker.

// The settings a poll needs, copied from the settings record when the poll starts, so that the
// main thread may change the record meanwhile.
struct PollSettings {
    int PollsPerMeasure = 1;       // data requests per sensor and measurement
    int SensorsPerCable = 6;       // progress steps per cable of a block that failed to switch on
    std::uint16_t PauseOnMs = 0;   // after each switch-on
    std::uint16_t PauseOffMs = 0;  // after each switch-off
    std::uint16_t PauseRequestMs = 0; // after each answered data request
    std::uint16_t DataTimeoutMs = 0;  // answer time-out of switch and data requests alike
};

// One queued cable as the poll sees it. The sensor operations change the model; the implementation
// takes the model lock around each change itself.
class IPollCable {
public:
    virtual ~IPollCable() = default;

    virtual int SiloBinNo() const = 0; // from 1
    virtual int Block() const = 0;     // local block, from 0
    virtual int Cable() const = 0;     // cable index on its block, from 0
    virtual int SensorCount() const = 0;
    // The silo number is the value 0 (never typed): the cable is not read.
    virtual bool SiloNoIsZero() const = 0;
    // R0 is not 0: a sensor without calibration is not polled.
    virtual bool IsCalibrated(int sensor) const = 0;

    virtual void ClearValues(int sensor) = 0;
    // Turns the four raw words into a reading; raises on a script or conversion error.
    virtual void AddMeasurement(int sensor, std::span<const std::uint8_t> data, TDateTime time) = 0;
    virtual void SetFailed(int sensor) = 0;
    virtual void AddArchPoint(int sensor, TDateTime time) = 0;
};

// What the poll needs of the thread that runs it.
class IPollHost {
public:
    virtual ~IPollHost() = default;

    // Tested before each pass, each data request and each attempt of a switch-on.
    virtual bool StopRequested() const = 0;
    // The stop comes from a close that the system asked for and that waits for the program's
    // end: a switch-off then makes no further attempt after a failed one. Tested after each
    // failed attempt of a switch-off.
    virtual bool HastyStop() const = 0;
    // The window's status line, progress maximum and one progress step; each returns after the
    // window has shown it.
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void InitProgress(int maximum) = 0;
    virtual void StepProgress() = 0;
    // A configured pause; the only waits of the poll besides the line.
    virtual void Pause(std::uint16_t ms) = 0;
};

class LocalBlockPoll {
public:
    // `cables` are sorted by silo body, local block and cable; the poll does not own them.
    LocalBlockPoll(IPortIO& port, IPollHost& host, const PollSettings& settings,
                   std::vector<IPollCable*> cables);

    // The whole poll. Errors are logged (kind 4) and never leave it.
    void Execute();

    // The poll's time stamp, taken when Execute starts.
    TDateTime CycleTime() const { return m_cycleTime; }

    // Status texts, filled in with the silo body and the block (and sensor, cable) counted from 1.
    static std::string SwitchOnStatus(int siloBin, int block);
    static std::string SwitchOffStatus(int siloBin, int block);
    static std::string SensorStatus(int siloBin, int sensor, int block, int cable);
    // The error line for a data answer that names a sensor already polled in this poll.
    static std::string LateAnswerText(int siloBin, int sensor, int block, int cable);

private:
    IPollCable* GetDev(int index) const;
    IPollCable* CurrentDev() const { return GetDev(m_devIdx); }
    bool Stopped() const { return m_host.StopRequested(); }

    bool SwitchBlock(bool on);
    bool SendSwitch(bool on);
    void PollSensor();
    void Request(int step);
    void ParseAnswer(std::span<const std::uint8_t> answer);
    bool NeedSwitchOff() const;
    void MarkBlockFailed();

    IPortIO& m_port;
    IPollHost& m_host;
    PollSettings m_settings;
    std::vector<IPollCable*> m_cables;

    TDateTime m_cycleTime = 0.0;
    int m_devIdx = 0;       // current cable in m_cables
    int m_step = 0;         // current sensor on it, from 0
    bool m_blockOn = false; // a local block is switched on
    // A stop cut the block's switch-on short after an attempt had gone out: the block never
    // answered, so it is not on, but it may have heard the request and is still switched off.
    bool m_blockMayBeOn = false;
    int m_lastBlock = -1;   // the block last switched (or tried)
};
