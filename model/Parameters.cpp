/*
 * Holds the program-wide settings record and the checks that guard its topology counts. Each
 * HardConfig setter tests its count and raises before storing anything, and the indexed accessors
 * refuse an out-of-range silo body with ERangeError. SetDefaults resets the whole record and then
 * fills in the non-zero defaults. Silo numbers are packed into one 32-bit integer together with
 * their digit count, and SiloNoToStr turns them back into text.
 */
#include "model/Parameters.h"

#include "model/base/Format.h"
#include "model/script/PSExpress.h"

// The single instance that the header declares extern.
Parameters Params;

namespace {

void CheckIndex(const HardConfig& hard, int index) {
    // Valid indexes run from 0 to SiloBinCount() - 1, so any index is refused while the list is
    // empty.
    if (index < 0 || index >= hard.SiloBinCount()) {
        throw ERangeError(Format("Силкорпус с индексом %d не существует (силкорпусов %d)",
                                 {index, hard.SiloBinCount()}));
    }
}

} // namespace

BlockInSiloBin& HardConfig::SiloBinBlocks(int index) {
    CheckIndex(*this, index);
    return BlocksInSiloBins[size_t(index)];
}

const BlockInSiloBin& HardConfig::SiloBinBlocks(int index) const {
    CheckIndex(*this, index);
    return BlocksInSiloBins[size_t(index)];
}

void HardConfig::SetSiloBinCount(int count) {
    if (count < 1 || count > kMaxSiloBins) {
        throw Exception("Силкорпусов может быть от 1 до 32");
    }
    // Resizing keeps the existing lists and appends empty ones, and shrinking drops the lists past
    // the new count.
    BlocksInSiloBins.resize(size_t(count));
}

void HardConfig::SetBlockCount(int count) {
    // A count below 1 is refused too: a hand-edited file must not give a negative block list.
    if (count < 1 || count > kMaxBlocks) {
        throw Exception("Локальных блоков может быть от 1 до 256");
    }
    BlockCount = count;
}

void HardConfig::SetCablesPerBlock(int count) {
    if (count < 1 || count > kMaxCablesPerBlock) {
        throw Exception("Термоподвесок может быть от 1 до 12");
    }
    CablesPerBlock = count;
}

void HardConfig::SetSensorsPerCable(int count) {
    if (count < 1 || count > kMaxSensorsPerCable) {
        throw Exception("Дтчиков в термоподвеске может быть от 1 до 6");
    }
    SensorsPerCable = count;
}

void Parameters::SetDefaults() {
    *this = Parameters();
    Hard.AirBlock = -1;
    Hard.AirCable = -1;
    Hard.AirSensor = -1;
    Hard.BlockCount = 12;
    Hard.CablesPerBlock = 12;
    Hard.Period = 2400;
    // Six silo bodies, each starting with an empty block list.
    Hard.BlocksInSiloBins.assign(6, BlockInSiloBin());
    Hard.SensorsPerCable = 6;
    Resistor = 100;
    U1k = 1.0;
    U2k = 1.0;
    PollsPerMeasure = 1;
    PauseOn = 1000;
    PauseOff = 4000;
    PauseRequest = 0;
    SelectTimeout = 1000;
    DataTimeout = 700;
    ArchClearTimeout = 10;
    ArchSilosPerRequest = 5;
    ArchAddress = 0;
    Tmax = 30;
    CheckSpeed = 0.5;
    ColorMaxT = kColorRed;
    ColorCheckT1 = kColorBlack;
    ColorCheckT2 = kColorBlack;
    ColorCheckT3 = kColorBlack;
    ColorX = kColorGray;
    ColorKz = kColorMaroon;
    ColorSpeed = kColorRed;
    Decimals = 3;
    for (SeriesParam& line : Lines) {
        // Each of the six series gets width 1, green, no points and mark shape 0.
        line = SeriesParam{1, kColorGreen, false, 0};
    }
    ProcedureText = DefaultProcedureText();
    AvgPeriod = 0;
}

bool Parameters::IsComplete() const {
    return !Requisites.District.empty() && !Requisites.Region.empty() &&
           !Requisites.City.empty() && !Requisites.Elevator.empty() && !DataFile.empty();
}

Variant PackSiloNo(std::string_view text) {
    // An empty text packs to 0, whose digit count of 0 gives back an unpadded number.
    if (text.empty()) {
        return Variant::Int32(0);
    }
    // At most 15 digits (the count has four bits), each a plain decimal digit.
    if (text.size() > 15) {
        return Variant::Text(std::string(text));
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return Variant::Text(std::string(text));
        }
        // Leading zeros add nothing to value but still count in text.size(), and that count is
        // what keeps them.
        value = value * 10 + std::uint64_t(c - '0');
    }
    // Bits 28..31 must stay free for the digit count, so a number above 268435455 stays a text.
    if (value > 0x0FFFFFFF) {
        return Variant::Text(std::string(text));
    }
    // For example, "007" gives value 7 and size 3, so packed = 7 | (3 << 28) = 0x30000007.
    std::uint32_t packed = std::uint32_t(value) | (std::uint32_t(text.size()) << 28);
    return Variant::Int32(std::int32_t(packed));
}

std::string SiloNoToStr(const Variant& siloNo) {
    if (!siloNo.IsInteger()) {
        return siloNo.ToText();
    }
    const auto bits = std::uint32_t(siloNo.IntValue());
    // The top four bits give the minimum digit count, and the low 28 bits give the number, which
    // the precision of %.*d pads with zeros.
    const int digits = int(bits >> 28);
    return Format("%.*d", {digits, std::int64_t(bits & 0x0FFFFFFF)});
}
