/*
 * Keeps the working copy of the hardware configuration: FSilos holds one block list per silo body,
 * reshaped by the count rules, the spreads and SetSiloBlocks, and read by Cell, Available and
 * EmptiedSiloBins. LoadPlacement and WriteTo copy between FSilos and a HardConfig only over the
 * indices both have.
 */
#include "ui/dialogs/HardCfgRules.h"

#include <algorithm>

void HardCfgRules::SiloCountChanged(int siloBins) {
    // A negative count gives an empty placement; resize keeps the leading lists and appends empty
    // ones.
    FSilos.resize(size_t(std::max(siloBins, 0)));
}

void HardCfgRules::BlockCountChanged(int siloBins) {
    // Clearing first makes the resize create every list anew, all empty.
    FSilos.clear();
    SiloCountChanged(siloBins);
}

void HardCfgRules::LoadPlacement(const HardConfig& hard) {
    // Stops at the shorter of the two, so silo bodies that hard lacks keep their current lists.
    for (size_t i = 0; i < FSilos.size() && i < hard.BlocksInSiloBins.size(); ++i)
        FSilos[i] = hard.BlocksInSiloBins[i];
}

void HardCfgRules::SpreadAscending(int blocks, int siloBins) {
    Clear();
    if (siloBins <= 0)
        return;
    // Example: 10 blocks over 3 silo bodies gives per = 3; silo body 0 gets 0, 1, 2, body 1 gets
    // 3, 4, 5, body 2 gets 6, 7, 8, and block 9 stays unplaced.
    const int per = blocks / siloBins;
    for (int i = 0; i < siloBins && i < int(FSilos.size()); ++i)
        for (int k = 0; k < per; ++k)
            FSilos[size_t(i)].push_back(std::uint8_t(i * per + k));
}

void HardCfgRules::SpreadDescending(int blocks, int siloBins) {
    Clear();
    if (siloBins <= 0)
        return;
    // Same example descending: body 0 gets 9, 8, 7, body 1 gets 6, 5, 4, body 2 gets 3, 2, 1, and
    // block 0 stays unplaced.
    const int per = blocks / siloBins;
    for (int i = 0; i < siloBins && i < int(FSilos.size()); ++i)
        for (int k = 0; k < per; ++k)
            FSilos[size_t(i)].push_back(std::uint8_t(blocks - 1 - i * per - k));
}

void HardCfgRules::Clear() {
    for (BlockInSiloBin& blocks : FSilos)
        blocks.clear();
}

std::vector<int> HardCfgRules::Available(int blocks) const {
    // Entries at or above `blocks` are ignored; with 4 blocks and lists {1} and {3} the result is
    // {0, 2}.
    std::vector<bool> held(size_t(std::max(blocks, 0)), false);
    for (const BlockInSiloBin& list : FSilos)
        for (const std::uint8_t block : list)
            if (block < held.size())
                held[block] = true;
    std::vector<int> result;
    for (int block = 0; block < blocks; ++block)
        if (!held[size_t(block)])
            result.push_back(block);
    return result;
}

void HardCfgRules::SetSiloBlocks(int column, const std::vector<int>& blocks) {
    if (column < 0 || column >= int(FSilos.size()))
        return;
    BlockInSiloBin& list = FSilos[size_t(column)];
    list.clear();
    for (const int block : blocks)
        list.push_back(std::uint8_t(block));
}

void HardCfgRules::AirUsedChanged(bool used) {
    if (used)
        return;
    FAirMB = -1;
    FAirDev = -1;
    FAirTIT = -1;
}

QString HardCfgRules::BlockText(int block) {
    // The width 2 is a minimum: block 255 gives "256".
    return QStringLiteral("%1").arg(block + 1, 2, 10, QLatin1Char('0'));
}

HardCfgCell HardCfgRules::Cell(int column, int row) const {
    // Row 0 is the header for any column; row r shows list entry r - 1, and a row past the list's
    // end gives the blank default cell.
    if (row == 0)
        return {BlockText(column), false};
    if (column < 0 || column >= int(FSilos.size()) || row > int(FSilos[size_t(column)].size()))
        return {};
    return {BlockText(FSilos[size_t(column)][size_t(row - 1)]), true};
}

int HardCfgRules::ColumnWidth(int gridWidth, int columns, int width99) {
    if (columns <= 0)
        return width99;
    // A grid narrower than its margins gives a negative quotient; the floor catches it.
    return std::max((gridWidth - 2 * columns - 14) / columns, width99);
}

std::vector<int> HardCfgRules::EmptiedSiloBins(const HardConfig& hard) const {
    // Example: with FSilos {}, {2} against hard's {0}, {} only body 0 is listed.
    std::vector<int> emptied;
    for (size_t i = 0; i < FSilos.size() && i < hard.BlocksInSiloBins.size(); ++i)
        if (FSilos[i].empty() && !hard.BlocksInSiloBins[i].empty())
            emptied.push_back(int(i));
    return emptied;
}

void HardCfgRules::WriteTo(HardConfig& hard, const HardCounts& counts) const {
    // The placement is copied after the counts, so the copy is bounded by the lists hard holds
    // once its silo-body count is set.
    hard.SetSiloBinCount(counts.SiloBins);
    hard.SetBlockCount(counts.Blocks);
    hard.SetCablesPerBlock(counts.CablesPerBlock);
    hard.SetSensorsPerCable(counts.SensorsPerCable);
    hard.AirBlock = FAirMB;
    hard.AirCable = FAirDev;
    hard.AirSensor = FAirTIT;
    for (size_t i = 0; i < FSilos.size() && i < hard.BlocksInSiloBins.size(); ++i)
        hard.BlocksInSiloBins[i] = FSilos[i];
}
