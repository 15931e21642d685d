// The answer path: bytes as they may arrive on the line after a data request, through the leader
// search, the checksums, the extraction, the answer check and the 0x14 accessors, and through a
// whole local-block poll into a small object tree (one silo body, one local block, two cables
// of three sensors, calculated by the built-in procedure).
//
// Input: byte 0 = options, the rest = the line.
//   bit 0     mend the checksums of every frame in the line first, so that the payload checks
//             behind them are reached (a fuzzer rarely guesses a 16-bit checksum);
//   bit 1     two data requests per sensor instead of one;
//   bit 2     the second cable is not installed (silo number 0): it is passed over;
//   bit 3     switch requests read the line too (else they are always answered well);
//   bit 4     the middle sensor of each cable has no calibration (R0 = 0): it is passed over.
// Every request that reads the line reads on from where the previous one stopped, as leftovers
// of a real line would be read.

#include "fuzz/FuzzSupport.h"

#include "exchange/ExchangeErrors.h"
#include "exchange/FT3Share.h"
#include "exchange/LocalBlockPoll.h"
#include "exchange/PollRequests.h"
#include "fakes/TreeFixture.h"
#include "model/base/KelvoError.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr int kCables = 2;
constexpr int kSensors = 3;

// Writes the right checksum behind every block of every frame that starts in `line`, as far as
// the frame lies inside it.
void MendChecksums(DynByteArray& line) {
    std::size_t i = 0;
    while (i + 2 < line.size()) {
        if (line[i] != kFT3Leader1 || line[i + 1] != kFT3Leader2) {
            ++i;
            continue;
        }
        // The data stream is L and the payload, at least one full block of 16 bytes.
        std::size_t stream = std::max<std::size_t>(16, std::size_t(line[i + 2]) + 1);
        std::size_t block = i + 2;
        while (stream > 0) {
            const std::size_t n = std::min<std::size_t>(16, stream);
            if (block + n + 2 > line.size())
                return;
            const std::uint16_t crc = CrcFT3Value(std::span(line).subspan(block, n));
            line[block + n] = std::uint8_t(crc >> 8);
            line[block + n + 1] = std::uint8_t(crc & 0xFF);
            block += n + 2;
            stream -= n;
        }
        i = block;
    }
}

// The line: a data request gets the fuzzer's bytes, a switch request a well-formed answer unless
// it reads the line as well.
class LinePort final : public IPortIO {
public:
    LinePort(const DynByteArray& line, bool switchReadsLine)
        : m_line(line), m_switchReadsLine(switchReadsLine) {
        DynByteArray payload{0x08, kFT3OwnAddress, kSwitchAddress, 0x00, 0x00, kFnSwitchBlock};
        MakePackageFT31(payload, 0);
        m_switchAnswer = payload;
    }

    void Send(const std::uint8_t* buffer, std::size_t count) override {
        // Frame byte 8 is the function of a new-layout payload.
        m_switch = !m_switchReadsLine && count > 8 && buffer[8] == kFnSwitchBlock;
        m_switchPos = 0;
    }

    int Read(std::uint8_t* buffer, std::size_t count) override {
        const DynByteArray& from = m_switch ? m_switchAnswer : m_line;
        std::size_t& pos = m_switch ? m_switchPos : m_linePos;
        const std::size_t n = std::min(count, from.size() - pos);
        std::copy_n(from.begin() + std::ptrdiff_t(pos), n, buffer);
        pos += n;
        if (n < count)
            throw EPortException("time-out");
        return int(n);
    }

private:
    const DynByteArray& m_line;
    bool m_switchReadsLine = false;
    DynByteArray m_switchAnswer;
    bool m_switch = false;
    std::size_t m_linePos = 0;
    std::size_t m_switchPos = 0;
};

class Host final : public IPollHost {
public:
    bool StopRequested() const override { return false; }
    bool HastyStop() const override { return false; }
    void ShowStatus(const std::string&) override {}
    void InitProgress(int maximum) override {
        m_max = maximum;
        m_steps = 0;
    }
    void StepProgress() override { ++m_steps; }
    void Pause(std::uint16_t) override {}

    int m_max = 0;
    int m_steps = 0;
};

// A cable of the tree as the poll sees it, as the polling thread hands it over.
class TreeCable final : public IPollCable {
public:
    TreeCable(TDev& dev, const ReadingRules& rules) : m_dev(dev), m_rules(rules) {}

    int SiloBinNo() const override { return m_dev.Owner().No(); }
    int Block() const override { return m_dev.Block(); }
    int Cable() const override { return m_dev.Cable(); }
    int SensorCount() const override { return m_dev.TITCount(); }
    bool SiloNoIsZero() const override {
        return m_dev.SiloNo().IsInteger() && m_dev.SiloNo().IntValue() == 0;
    }
    bool IsCalibrated(int sensor) const override { return Tit(sensor).R0() != 0.0; }
    void ClearValues(int sensor) override { Tit(sensor).ClearValues(); }
    void AddMeasurement(int sensor, std::span<const std::uint8_t> data, TDateTime time) override {
        KELVO_FUZZ_CHECK(sensor >= 0 && sensor < SensorCount());
        Tit(sensor).AddMeasurement(data, time, m_rules);
    }
    void SetFailed(int sensor) override { Tit(sensor).SetValid(false); }
    void AddArchPoint(int sensor, TDateTime time) override {
        Tit(sensor).AddArchPoint(time, m_rules);
    }

private:
    TTIT& Tit(int sensor) const {
        TTIT* tit = m_dev.GetTIT(sensor);
        KELVO_FUZZ_CHECK(tit != nullptr);
        return *tit;
    }

    TDev& m_dev;
    const ReadingRules& m_rules;
};

// The tree's one silo body on local block 5.
const HardConfig& Shape() {
    static const HardConfig shape = TreeShape({{5}}, kCables, kSensors);
    return shape;
}

const ReadingRules& Rules() {
    static const ReadingRules rules = DefaultRules();
    return rules;
}

// The accessors on an extracted answer: each either answers or refuses with its own error.
void ReadAnswer(const DynByteArray& answer) {
    const std::span<const std::uint8_t> a(answer);
    try {
        (void)GetCountDT_14(a);
    } catch (const EShareFT3Exception&) {
    }
    try {
        (void)GetAddrCH_14(a);
        (void)GetFormatDT_14(a);
        (void)IsLastTrust_14(a);
        (void)IsFldPresent_14(a);
        const std::size_t pos = GetPosDT_14(a);
        KELVO_FUZZ_CHECK(pos == 10 || pos == 11);
        const DataAnswer d = DecodeDataAnswer(a);
        KELVO_FUZZ_CHECK(answer.size() >= pos + kDataWordsBytes);
        (void)d;
    } catch (const EShareFT3Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietRunTime();
    if (size < 1)
        return 0;
    const std::uint8_t options = data[0];
    DynByteArray line(data + 1, data + size);
    if (options & 0x01)
        MendChecksums(line);

    // The frame layer on its own, from the first byte of the line: both extractions, which
    // check the checksums and the answer, then the accessors of the current-data answer.
    for (bool newLayout : {true, false}) {
        DynByteArray frame = line;
        try {
            if (newLayout)
                ExtractPackageFT31(frame);
            else
                ExtractPackageFT3(frame);
        } catch (const Exception&) {
            continue; // refused: not a frame, a wrong checksum, an error answer, too short
        }
        KELVO_FUZZ_CHECK(frame.size() <= 255);
        ReadAnswer(frame);
    }

    // The whole poll over the line.
    TSiloBin siloBin(1, Shape());
    std::vector<TreeCable> adapters;
    adapters.reserve(std::size_t(siloBin.DevCount()));
    std::vector<IPollCable*> cables;
    const bool secondCableOut = (options & 0x04) != 0;
    const bool middleUncalibrated = (options & 0x10) != 0;
    auto polled = [&](int cable, int sensor) {
        return !(cable == 1 && secondCableOut) && !(sensor == 1 && middleUncalibrated);
    };
    int polledSensors = 0;
    for (int i = 0; i < siloBin.DevCount(); ++i) {
        TDev& dev = siloBin.GetDev(i);
        dev.SetSiloNo(Variant::Int32(i == 1 && secondCableOut ? 0 : 12));
        for (int j = 0; j < dev.TITCount(); ++j) {
            dev.GetTIT(j)->SetCalibration(0.5, 0.25, j == 1 && middleUncalibrated ? 0.0 : 400.0);
            polledSensors += polled(i, j) ? 1 : 0;
        }
        adapters.emplace_back(dev, Rules());
        cables.push_back(&adapters.back());
    }
    PollSettings settings;
    settings.PollsPerMeasure = 1 + ((options >> 1) & 0x01);
    settings.SensorsPerCable = kSensors;
    const bool switchReadsLine = (options & 0x08) != 0;
    LinePort port(line, switchReadsLine);
    Host host;
    LocalBlockPoll poll(port, host, settings, cables);
    poll.Execute();

    // One progress step per request, and one archive point stamped with the poll's start for
    // each sensor polled. A block that does not switch on steps once per sensor instead and
    // makes no points.
    KELVO_FUZZ_CHECK(host.m_steps <= host.m_max);
    if (!switchReadsLine)
        KELVO_FUZZ_CHECK(host.m_steps == settings.PollsPerMeasure * polledSensors);
    for (int i = 0; i < siloBin.DevCount(); ++i) {
        const TDev& dev = siloBin.GetDev(i);
        for (int j = 0; j < dev.TITCount(); ++j) {
            const TTIT& tit = *dev.GetTIT(j);
            const int points = polled(i, j) ? 1 : 0;
            KELVO_FUZZ_CHECK(tit.ArchCount() == points
                             || (switchReadsLine && tit.ArchCount() == 0));
            if (tit.ArchCount() == 1)
                KELVO_FUZZ_CHECK(tit.GetArchPoint(0)->Time == poll.CycleTime());
            // An answer for another sensor of the same cable goes to that sensor.
            KELVO_FUZZ_CHECK(int(tit.Values().size()) <= settings.PollsPerMeasure * kSensors);
            for (double v : tit.Values())
                KELVO_FUZZ_CHECK(std::isfinite(v));
            (void)Utf8ToCp1251(tit.ValueText(Rules()));
        }
    }
    return 0;
}
