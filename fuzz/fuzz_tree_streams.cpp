// The two value streams of a silo body (calibration coefficients, the archive of a data file)
// read into a small object tree, written back and read again. A stream that was read, even one
// refused halfway, leaves a tree that writes without an error; what it writes reads back whole.
// The bytes may change once (a silo number read as a 1251 text is written as Unicode and comes
// back as a wide text); from the second writing on they stay the same.
//
// Input: byte 0 = options, the rest = the stream.
//   bit 0  0: coefficient stream, 1: archive stream;
//   bit 1  average the archive over 30 minutes instead of not at all.
// The tree: one silo body of two local blocks with two cables of three sensors each.
//
// An archive stream is also read one value at a time (fakes/PlainArchiveReader.h): the reader
// that decodes runs of points from its buffer must leave the same sensors and fail the same way.

#include "fuzz/FuzzSupport.h"

#include "fakes/PlainArchiveReader.h"
#include "fakes/TreeFixture.h"
#include "model/base/KelvoError.h"
#include "model/stream/StreamErrors.h"
#include "model/stream/TreeStreams.h"
#include "model/stream/TypedReader.h"
#include "model/stream/TypedWriter.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace {

const HardConfig& Shape() {
    static const HardConfig shape = [] {
        SetSpeedTraceWriterForTesting([](const std::string&) {});
        return TreeShape({{2, 4}}, 2, 3);
    }();
    return shape;
}

// The rules of a configuration without entries, averaging over 30 minutes or not at all.
const ReadingRules& Rules(bool halfHour) {
    static const ReadingRules none = DefaultRules();
    static const ReadingRules averaged = [] {
        ReadingRules rules = DefaultRules();
        rules.AvgPeriod = 30;
        return rules;
    }();
    return halfHour ? averaged : none;
}

// Reads `bytes` with `load` (called with the stream's reader); the error's text, or nothing when
// the stream read whole. The tree keeps what the read got to.
template <typename Loader>
std::optional<std::string> ReadStream(const QByteArray& bytes, const Loader& load) {
    QByteArray copy = bytes;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    TypedReader reader(device);
    try {
        load(reader);
    } catch (const Exception& e) {
        return e.Message();
    }
    return std::nullopt;
}

// Reads the stream into the tree; false when the stream was refused.
bool Load(TSiloBin& siloBin, const QByteArray& bytes, bool archive, const ReadingRules& rules) {
    return !ReadStream(bytes, [&](TypedReader& reader) {
        if (archive)
            LoadArchive(siloBin, reader, rules);
        else
            LoadCoeffs(siloBin, reader);
    });
}

bool SamePoints(std::span<const ArchPoint> a, std::span<const ArchPoint> b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

bool SameArchives(const TSiloBin& a, const TSiloBin& b) {
    for (int i = 0; i < a.DevCount(); ++i)
        for (int j = 0; j < a.GetDev(i).TITCount(); ++j) {
            const TTIT& x = *a.GetDev(i).GetTIT(j);
            const TTIT& y = *b.GetDev(i).GetTIT(j);
            if (!SamePoints(x.Arch(), y.Arch()) || !SamePoints(x.Avg(), y.Avg()))
                return false;
        }
    return true;
}

QByteArray Save(const TSiloBin& siloBin, bool archive) {
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    TypedWriter writer(device);
    if (archive)
        SaveArchive(siloBin, writer);
    else
        SaveCoeffs(siloBin, writer);
    writer.Flush();
    return bytes;
}

// What the windows show of the tree: every silo number, value and archive point.
void Show(const TSiloBin& siloBin, const ReadingRules& rules) {
    for (int i = 0; i < siloBin.DevCount(); ++i) {
        const TDev& dev = siloBin.GetDev(i);
        try {
            (void)Utf8ToCp1251(SiloNoToStr(dev.SiloNo()));
        } catch (const Exception&) {
        }
        for (int j = 0; j < dev.TITCount(); ++j) {
            const TTIT& tit = *dev.GetTIT(j);
            (void)tit.Value();
            (void)tit.IsValid();
            (void)Utf8ToCp1251(tit.ValueText(rules));
            for (const ArchPoint& p : tit.Avg()) {
                try {
                    (void)FormatDateTime("dd.mm.yyyy hh:nn", p.Time);
                } catch (const Exception&) {
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietRunTime();
    if (size < 1)
        return 0;
    const bool archive = (data[0] & 0x01) != 0;
    const ReadingRules& rules = Rules((data[0] & 0x02) != 0);
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    TSiloBin first(1, Shape());
    if (archive) {
        const std::optional<std::string> error =
            ReadStream(input, [&](TypedReader& reader) { LoadArchive(first, reader, rules); });
        TSiloBin stepwise(1, Shape());
        KELVO_FUZZ_CHECK(ReadStream(input, [&](TypedReader& reader) {
                             plain::LoadSiloBin(stepwise, reader, rules);
                         }).value_or(std::string()) == error.value_or(std::string()));
        KELVO_FUZZ_CHECK(SameArchives(first, stepwise));
    } else {
        Load(first, input, archive, rules);
    }
    Show(first, rules);
    // Writing is not allowed to fail on anything a read left (an exception is a finding).
    const QByteArray written = Save(first, archive);

    TSiloBin second(1, Shape());
    KELVO_FUZZ_CHECK(Load(second, written, archive, rules));
    Show(second, rules);
    const QByteArray again = Save(second, archive);
    if (again != written) {
        TSiloBin third(1, Shape());
        KELVO_FUZZ_CHECK(Load(third, again, archive, rules));
        KELVO_FUZZ_CHECK(Save(third, archive) == again);
    }
    return 0;
}
