#pragma once

#include "model/Parameters.h"

#include <QString>

#include <optional>
#include <vector>

// The four counts of the hardware-configuration dialog's first page.
struct HardCounts {
    int SiloBins = 1;        // 1..32
    int Blocks = 1;          // local blocks of the whole installation, 1..256
    int CablesPerBlock = 1;  // 1..12
    int SensorsPerCable = 1; // 1..6
};

// One cell of the placement grid: row 0 names the silo body, the rows below show its blocks in
// order on lime; a row beyond the silo body's blocks is a blank button-face cell.
struct HardCfgCell {
    QString Text;
    bool Lime = false;
};

// The working copy of the hardware-configuration dialog and its rules, without widgets.
// Nothing checks the placement against the counts: blocks beyond the block count, a block shared
// by two silo bodies and air coordinates beyond a lowered count are kept and written back as
// they are.
class HardCfgRules {
public:
    // One list per silo body, exactly as many as the silo-body count shows.
    std::vector<BlockInSiloBin> FSilos;
    // The outside-air sensor's block, cable and sensor, each from 0; -1 = not set.
    int FAirMB = -1;
    int FAirDev = -1;
    int FAirTIT = -1;
    // The column under the last press on the grid; none after a press beside the cells.
    std::optional<int> ChosenColumn;

    // Silo-body count rule: the remaining silo bodies keep their blocks, new ones start empty.
    void SiloCountChanged(int siloBins);
    // Block-count rule: any change of the block count, even back to the old value, empties the
    // whole placement.
    void BlockCountChanged(int siloBins);
    // Copies the placement of `hard`, one list per silo body (the last opening step).
    void LoadPlacement(const HardConfig& hard);

    // Spreads blocks/siloBins blocks over each silo body (integer division); the remainder stays
    // unplaced: the highest blocks when ascending, the lowest when descending.
    void SpreadAscending(int blocks, int siloBins);
    void SpreadDescending(int blocks, int siloBins);
    void Clear();

    // What the dual list offers for a silo body: every block below `blocks`, ascending, that no
    // silo body holds (the one being edited included).
    std::vector<int> Available(int blocks) const;
    void SetSiloBlocks(int column, const std::vector<int>& blocks);

    // The check box: while it is cleared no coordinate is set; ticking it sets none either.
    void AirUsedChanged(bool used);

    HardCfgCell Cell(int column, int row) const;
    static QString BlockText(int block); // block 0 -> "01"
    // (grid width - 2 * columns - 14) div columns, but never narrower than the text "99".
    static int ColumnWidth(int gridWidth, int columns, int width99);

    // Silo bodies (from 0) that held blocks in `hard` and would be left without any.
    std::vector<int> EmptiedSiloBins(const HardConfig& hard) const;
    // Writes the counts, the air coordinates and the placement into `hard`, in that order.
    void WriteTo(HardConfig& hard, const HardCounts& counts) const;
};
