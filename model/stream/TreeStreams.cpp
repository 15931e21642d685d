#include "model/stream/TreeStreams.h"

#include "model/base/KelvoError.h"
#include "model/log/Log.h"
#include "model/tree/ModelLock.h"

#include <vector>

namespace {

// A surplus cable or sensor of the stream: read its values the way a real one would be read, and
// drop them.
void SkipCoeffs(TypedReader& reader) {
    reader.ReadVariant();
    const int sensors = reader.ReadInteger();
    for (int j = 0; j < sensors; ++j) {
        reader.ReadFloat();
        reader.ReadFloat();
        reader.ReadFloat();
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
        const double dt = reader.ReadFloat();
        const double k = reader.ReadFloat();
        const double r0 = reader.ReadFloat();
        if (TTIT* tit = dev.GetTIT(j)) {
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
    for (const ArchPoint& point : tit.Arch()) {
        writer.WriteDate(point.Time);
        writer.WriteDouble(point.Value);
    }
}

void LoadArchive(TSiloBin& siloBin, TypedReader& reader, const ReadingRules& rules) {
    const int cables = reader.ReadInteger();
    for (int i = 0; i < cables; ++i) {
        if (i < siloBin.DevCount()) {
            LoadArchive(siloBin.GetDev(i), reader, rules);
        } else {
            SkipDevArchive(reader);
        }
    }
}

void LoadArchive(TDev& dev, TypedReader& reader, const ReadingRules& rules) {
    const int sensors = reader.ReadInteger();
    for (int j = 0; j < sensors; ++j) {
        if (TTIT* tit = dev.GetTIT(j)) {
            LoadArchive(*tit, reader, rules);
        } else {
            SkipSensorArchive(reader);
        }
    }
}

void LoadArchive(TTIT& tit, TypedReader& reader, const ReadingRules& rules) {
    std::vector<ArchPoint> points;
    try {
        const int count = reader.ReadInteger();
        for (int i = 0; i < count; ++i) {
            ArchPoint point;
            point.Time = reader.ReadDate();
            point.Value = reader.ReadDouble();
            points.push_back(point);
        }
    } catch (const Exception&) {
        // Never leave the sensor half-built: it takes what was read, sorted and averaged.
        try {
            tit.LoadArch(std::move(points), rules);
        } catch (const Exception& e) {
            PostLog(e.Message(), lkError); // the read error below is the one the caller shows
        }
        throw;
    }
    tit.LoadArch(std::move(points), rules);
}
