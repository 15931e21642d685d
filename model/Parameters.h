#pragma once

#include "model/base/Color.h"
#include "model/base/KelvoError.h"
#include "model/base/Variant.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The local-block numbers (counted from 0) that serve one silo body, in the order in which the
// silo body's cables are laid out.
using BlockInSiloBin = std::vector<std::uint8_t>;

// The measuring topology.
struct HardConfig {
    // The outside-air sensor: its local block among all blocks, the cable of that block and the
    // sensor of that cable, each counted from 0; -1 = none.
    std::int32_t AirBlock = 0;
    std::int32_t AirCable = 0;
    std::int32_t AirSensor = 0;
    std::int32_t BlockCount = 0;     // local blocks of the whole installation, up to 256
    std::int32_t CablesPerBlock = 0; // 1..12
    std::int32_t Period = 0;         // kept and stored; nothing else uses it
    std::vector<BlockInSiloBin> BlocksInSiloBins; // one entry per silo body, silo body 1 first
    std::int32_t SensorsPerCable = 0; // 1..6

    static constexpr int kMaxSiloBins = 32;
    static constexpr int kMaxBlocks = 256;
    static constexpr int kMaxCablesPerBlock = 12;
    static constexpr int kMaxSensorsPerCable = 6;

    // The block list of silo body `index` (from 0); ERangeError outside the list.
    BlockInSiloBin& SiloBinBlocks(int index);
    const BlockInSiloBin& SiloBinBlocks(int index) const;
    int SiloBinCount() const { return int(BlocksInSiloBins.size()); }
    // The outside-air sensor counts as configured only when all three coordinates are >= 0.
    bool HasAirSensor() const { return AirBlock >= 0 && AirCable >= 0 && AirSensor >= 0; }

    // The setters test the count before anything changes and raise Exception when it is refused.
    void SetSiloBinCount(int count);     // 1..32; kept lists stay, new ones start empty
    void SetBlockCount(int count);       // 1..256
    void SetCablesPerBlock(int count);   // 1..12
    void SetSensorsPerCable(int count);  // 1..6
};

// The elevator's particulars, shown by the reports.
struct ElevatorProperty {
    std::string District;
    std::string City;
    std::string Elevator;
    std::string Region;
};

// The chart style of the line of one sensor position.
struct SeriesParam {
    std::int32_t LineWidth = 0; // pixels, up to 20
    TColor Color = 0;
    bool ShowPoints = false;
    std::int32_t PointStyle = 0; // index into the seven mark shapes
};

// The one settings record. Every field starts empty, false or zero; the configuration loader calls
// SetDefaults() and then assigns what the file holds.
struct Parameters {
    std::string DataFile; // the measurement data file (".dat")
    bool DBAutoExport = false;
    HardConfig Hard;
    std::string DBConnection;
    std::string DBTable;
    std::int32_t ControllerMode = 0; // 0: poll the local blocks; 1: read the archive controller
    std::int32_t Resistor = 0;       // the measuring resistor, the script's Ri
    double U1k = 0.0;                // kept and stored; no other effect
    double U2k = 0.0;                // kept and stored; no other effect
    std::int32_t PollsPerMeasure = 0; // data requests to each sensor in one measurement
    std::uint16_t PauseOn = 0;        // ms after switching a local block on
    std::uint16_t PauseOff = 0;       // ms after switching a local block off
    std::uint16_t PauseRequest = 0;   // ms after every answered data request
    std::uint16_t SelectTimeout = 0;  // ms; edited and stored, the poll does not use it
    std::uint16_t DataTimeout = 0;    // ms; answer time-out of block switches and data requests
    std::uint16_t ArchClearTimeout = 0; // s; clearing the archive controller's archive
    std::uint8_t ArchSilosPerRequest = 0; // archive records asked for in one request
    std::uint8_t ArchAddress = 0;         // address of the archive controller
    std::int32_t Tmax = 0;                // °C, highest allowed temperature
    std::int32_t CheckT1 = 0;             // °C set points for colouring; 0 = not used
    std::int32_t CheckT2 = 0;
    std::int32_t CheckT3 = 0;
    bool UseCheckSpeed = false; // watch the rate of temperature change
    double CheckSpeed = 0.0;    // °C per day
    TColor ColorMaxT = 0;
    TColor ColorCheckT1 = 0;
    TColor ColorCheckT2 = 0;
    TColor ColorCheckT3 = 0;
    TColor ColorX = 0;     // break ("Х")
    TColor ColorKz = 0;    // short circuit ("КЗ")
    TColor ColorSpeed = 0; // rate alarm
    std::int32_t Decimals = 0; // 0..3 decimals; 4 or more: steps of half a degree
    ElevatorProperty Requisites;
    double AxisMin = 0.0; // °C; AxisMin = AxisMax = 0 scales the chart automatically
    double AxisMax = 0.0;
    std::array<SeriesParam, 6> Lines{};
    std::string ProcedureText; // the calculation procedure, lines separated by CR LF
    std::int32_t AvgPeriod = 0; // minutes; 0 after every start

    // The values a configuration file without any entry gives (six silo bodies with empty block
    // lists), AvgPeriod 0.
    void SetDefaults();

    // The four particulars and the data file are all set: polling may be enabled.
    bool IsComplete() const;
    void SetDataFile(std::string name) { DataFile = std::move(name); }
};

// The one settings record of the program. Written and read only on the main thread (loader,
// modal dialogs, windows); a worker is handed a copy of what it needs when it is created
// (PollSettings, ReadingRules) and never reads the record.
extern Parameters Params;

// The silo number typed into the cable grid, packed as the files keep it: a plain decimal number
// of at most 15 digits whose value fits 28 bits becomes the 32-bit integer
// value | (digit count << 28), so leading zeros survive; the empty text becomes 0; anything else
// (such as "12-3", "-5" or a number too large to pack) stays a text.
Variant PackSiloNo(std::string_view text);

// The text of a silo number: an integer kind shows bits 0..27 with at least as many digits as
// bits 28..31 say (0x30000007 is "007"); any other value its plain text, empty and null the empty
// text.
std::string SiloNoToStr(const Variant& siloNo);
