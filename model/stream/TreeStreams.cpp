#include "model/stream/TreeStreams.h"

#include "model/base/KelvoError.h"
#include "model/log/Log.h"
#include "model/stream/ValueTag.h"
#include "model/tree/LeftOutPoints.h"
#include "model/tree/ModelLock.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// An archive point as this program writes it: tag 17 and the time's 8 bytes, tag 21 and the
// value's 8 bytes. Long runs of points in this form are copied straight between the stream's
// buffer and the point list; any other form goes value by value.
constexpr std::size_t kPlainPointSize = 18;
// The smallest point a stream can hold: two integers of tag 2 (time and value).
constexpr std::size_t kSmallestPointSize = 4;
// Points encoded or decoded per pass over the buffer.
constexpr std::size_t kPointsPerPass = 16384;

double DoubleAt(const std::uint8_t* bytes) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, bytes, sizeof bits);
    if constexpr (std::endian::native == std::endian::big) {
        bits = __builtin_bswap64(bits);
    }
    return std::bit_cast<double>(bits);
}

void PutDouble(std::uint8_t* bytes, double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    if constexpr (std::endian::native == std::endian::big) {
        bits = __builtin_bswap64(bits);
    }
    std::memcpy(bytes, &bits, sizeof bits);
}

// Decodes plain points from the front of `bytes` into `out`, at most `wanted` of them; stops at
// the first point in another form. Returns how many it took.
std::size_t DecodePlainPoints(std::span<const std::uint8_t> bytes, std::size_t wanted,
                              std::vector<ArchPoint>& out) {
    const std::size_t fit = std::min(wanted, bytes.size() / kPlainPointSize);
    const std::uint8_t* p = bytes.data();
    std::size_t n = 0;
    for (; n < fit; ++n, p += kPlainPointSize) {
        if (p[0] != std::uint8_t(ValueTag::Date) || p[9] != std::uint8_t(ValueTag::Double)) {
            break;
        }
        out.push_back(ArchPoint{DoubleAt(p + 10), DoubleAt(p + 1)});
    }
    return n;
}

// A surplus cable or sensor of the stream: read its values the way a real one would be read, and
// drop them.
void SkipSensorCoeffs(TypedReader& reader) {
    reader.ReadFloat();
    reader.ReadFloat();
    reader.ReadFloat();
}

void SkipCoeffs(TypedReader& reader) {
    reader.ReadVariant();
    const int sensors = reader.ReadInteger();
    for (int j = 0; j < sensors; ++j) {
        SkipSensorCoeffs(reader);
    }
}

void SkipSensorArchive(TypedReader& reader) {
    const int points = reader.ReadInteger();
    for (int i = 0; i < points; ++i) {
        reader.ReadDate();
        reader.ReadDouble();
    }
}

void SkipDevArchive(TypedReader& reader) {
    const int sensors = reader.ReadInteger();
    for (int j = 0; j < sensors; ++j) {
        SkipSensorArchive(reader);
    }
}

} // namespace

// --- coefficients ----------------------------------------------------------------------------

void SaveCoeffs(const TSiloBin& siloBin, TypedWriter& writer) {
    ModelReadGuard guard;
    writer.WriteInteger(siloBin.DevCount());
    for (int i = 0; i < siloBin.DevCount(); ++i) {
        SaveCoeffs(siloBin.GetDev(i), writer);
    }
}

void SaveCoeffs(const TDev& dev, TypedWriter& writer) {
    ModelReadGuard guard;
    writer.WriteVariant(dev.SiloNo());
    writer.WriteInteger(dev.TITCount());
    for (int j = 0; j < dev.TITCount(); ++j) {
        const TTIT& tit = *dev.GetTIT(j);
        writer.WriteFloat(tit.DT());
        writer.WriteFloat(tit.K());
        writer.WriteFloat(tit.R0());
    }
}

void LoadCoeffs(TSiloBin& siloBin, TypedReader& reader) {
    const int cables = reader.ReadInteger();
    for (int i = 0; i < cables; ++i) {
        if (i < siloBin.DevCount()) {
            LoadCoeffs(siloBin.GetDev(i), reader);
        } else {
            SkipCoeffs(reader);
        }
    }
}

void LoadCoeffs(TDev& dev, TypedReader& reader) {
    dev.SetSiloNo(reader.ReadVariant());
    const int sensors = reader.ReadInteger();
    for (int j = 0; j < sensors; ++j) {
        TTIT* tit = dev.GetTIT(j);
        if (!tit) {
            SkipSensorCoeffs(reader);
            continue;
        }
        // Each value is kept as soon as it is read: a stream cut short between the three leaves
        // the sensor the ones read before the end.
        double dt = tit->DT();
        double k = tit->K();
        double r0 = tit->R0();
        for (double* value : {&dt, &k, &r0}) {
            *value = reader.ReadFloat();
            tit->SetCalibration(dt, k, r0);
        }
    }
}

// --- archive -----------------------------------------------------------------------------------

void SaveArchive(const TSiloBin& siloBin, TypedWriter& writer) {
    ModelReadGuard guard;
    writer.WriteInteger(siloBin.DevCount());
    for (int i = 0; i < siloBin.DevCount(); ++i) {
        SaveArchive(siloBin.GetDev(i), writer);
    }
}

void SaveArchive(const TDev& dev, TypedWriter& writer) {
    ModelReadGuard guard;
    writer.WriteInteger(dev.TITCount());
    for (int j = 0; j < dev.TITCount(); ++j) {
        SaveArchive(*dev.GetTIT(j), writer);
    }
}

void SaveArchive(const TTIT& tit, TypedWriter& writer) {
    ModelReadGuard guard;
    writer.WriteInteger(tit.ArchCount());
    std::span<const ArchPoint> points = tit.Arch();
    while (!points.empty()) {
        const std::size_t n = std::min(points.size(), kPointsPerPass);
        std::uint8_t* out = writer.Extend(n * kPlainPointSize);
        for (const ArchPoint& point : points.first(n)) {
            out[0] = std::uint8_t(ValueTag::Date);
            PutDouble(out + 1, point.Time);
            out[9] = std::uint8_t(ValueTag::Double);
            PutDouble(out + 10, point.Value);
            out += kPlainPointSize;
        }
        points = points.subspan(n);
    }
}

void LoadArchive(TSiloBin& siloBin, TypedReader& reader, const ReadingRules& rules,
                 LeftOutPoints* leftOut) {
    const int cables = reader.ReadInteger();
    for (int i = 0; i < cables; ++i) {
        if (i < siloBin.DevCount()) {
            LoadArchive(siloBin.GetDev(i), reader, rules, leftOut);
        } else {
            SkipDevArchive(reader);
        }
    }
}

void LoadArchive(TDev& dev, TypedReader& reader, const ReadingRules& rules,
                 LeftOutPoints* leftOut) {
    const int sensors = reader.ReadInteger();
    for (int j = 0; j < sensors; ++j) {
        if (TTIT* tit = dev.GetTIT(j)) {
            LoadArchive(*tit, reader, rules, leftOut);
        } else {
            SkipSensorArchive(reader);
        }
    }
}

void LoadArchive(TTIT& tit, TypedReader& reader, const ReadingRules& rules,
                 LeftOutPoints* leftOut) {
    std::vector<ArchPoint> points;
    // Whatever was read, also before a damage, reaches the sensor without unusable points.
    const auto keepUsable = [&] {
        const std::int64_t left = LeftOutPoints::Drop(points);
        if (left > 0 && leftOut) {
            const TDev& dev = tit.Owner();
            leftOut->Add(dev.Owner().No(), dev.Block() + 1, dev.Cable() + 1, tit.Index() + 1, left);
        }
    };
    try {
        const int count = reader.ReadInteger();
        if (count > 0) {
            // The count may be damaged: reserve no more than the bytes left can hold.
            points.reserve(std::size_t(std::min<std::uint64_t>(
                std::uint64_t(count), reader.BytesLeft() / kSmallestPointSize)));
        }
        std::size_t left = count > 0 ? std::size_t(count) : 0;
        while (left > 0) {
            const std::size_t wanted = std::min(left, kPointsPerPass);
            const std::size_t taken =
                DecodePlainPoints(reader.Buffered(wanted * kPlainPointSize), wanted, points);
            reader.Skip(taken * kPlainPointSize);
            left -= taken;
            if (taken < wanted) {
                // A point in another form, or one that the stream cuts short.
                ArchPoint point;
                point.Time = reader.ReadDate();
                point.Value = reader.ReadDouble();
                points.push_back(point);
                --left;
            }
        }
    } catch (const Exception&) {
        // Never leave the sensor half-built: it takes what was read, sorted and averaged.
        keepUsable();
        try {
            tit.LoadArch(std::move(points), rules);
        } catch (const Exception& e) {
            PostLog(e.Message(), lkError); // the read error below is the one the caller shows
        }
        throw;
    }
    keepUsable();
    tit.LoadArch(std::move(points), rules);
}
