#pragma once

// The archive streams of a data file read one value at a time, the way the stream is laid out:
// the yardstick for the reader that decodes long runs of points straight from its buffer. The
// tests and the fuzz target read the same bytes both ways and compare the trees. A point whose time
// or value is not a finite number is left out, as the data file's rule says.
#include "model/base/KelvoError.h"
#include "model/stream/TypedReader.h"
#include "model/tree/SiloBinTree.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"

#include <cmath>
#include <vector>

namespace plain {

inline void SkipSensor(TypedReader& reader) {
    const int points = reader.ReadInteger();
    for (int i = 0; i < points; ++i) {
        reader.ReadDate();
        reader.ReadDouble();
    }
}

inline void LoadSensor(TTIT& tit, TypedReader& reader, const ReadingRules& rules) {
    std::vector<ArchPoint> points;
    try {
        const int count = reader.ReadInteger();
        for (int i = 0; i < count; ++i) {
            ArchPoint point;
            point.Time = reader.ReadDate();
            point.Value = reader.ReadDouble();
            if (std::isfinite(point.Time) && std::isfinite(point.Value))
                points.push_back(point);
        }
    } catch (const Exception&) {
        tit.LoadArch(std::move(points), rules);
        throw;
    }
    tit.LoadArch(std::move(points), rules);
}

inline void LoadDev(TDev& dev, TypedReader& reader, const ReadingRules& rules) {
    const int sensors = reader.ReadInteger();
    for (int j = 0; j < sensors; ++j) {
        if (TTIT* tit = dev.GetTIT(j))
            LoadSensor(*tit, reader, rules);
        else
            SkipSensor(reader);
    }
}

inline void LoadSiloBin(TSiloBin& siloBin, TypedReader& reader, const ReadingRules& rules) {
    const int cables = reader.ReadInteger();
    for (int i = 0; i < cables; ++i) {
        if (i < siloBin.DevCount()) {
            LoadDev(siloBin.GetDev(i), reader, rules);
        } else {
            const int sensors = reader.ReadInteger();
            for (int j = 0; j < sensors; ++j)
                SkipSensor(reader);
        }
    }
}

inline void LoadArchives(SiloBinTree& tree, TypedReader& reader, const ReadingRules& rules) {
    for (TSiloBin* siloBin : tree)
        LoadSiloBin(*siloBin, reader, rules);
}

} // namespace plain
