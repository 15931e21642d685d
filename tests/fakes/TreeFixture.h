#pragma once

// The object tree of the tests, benchmarks and fuzz targets, built from values: a topology and the
// reading rules of a configuration without entries. Header-only and Qt-free, so that the plain
// ThreadSanitizer programs and the fuzz targets can use it too.
#include "model/Parameters.h"
#include "model/tree/ReadingRules.h"
#include "model/tree/SiloBinTree.h"

#include <utility>
#include <vector>

// One silo body per block list, `cables` cables a block, `sensors` sensors a cable.
inline HardConfig TreeShape(std::vector<BlockInSiloBin> siloBins, int cables, int sensors) {
    HardConfig hard;
    hard.SetSiloBinCount(int(siloBins.size()));
    hard.BlocksInSiloBins = std::move(siloBins);
    hard.SetCablesPerBlock(cables);
    hard.SetSensorsPerCable(sensors);
    return hard;
}

// The rules of a configuration without entries: the default procedure, Ri = 100, Tmax 30 °C,
// three decimals, the rate check off (0.5 °C a day when on), no averaging.
inline ReadingRules DefaultRules() {
    Parameters defaults;
    defaults.SetDefaults();
    return ReadingRulesOf(defaults);
}
