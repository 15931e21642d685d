#pragma once

#include "model/tree/TDev.h"

#include <memory>
#include <vector>

struct HardConfig;

// One silo body (a building of many silos), numbered from 1, with one cable per local block of
// its list (the topology's BlocksInSiloBins[No - 1]) and cable index: for each block in list
// order, cables 0 .. CablesPerBlock - 1. The cable of the block at list position p and cable c is
// Devs[p × CablesPerBlock + c].
class TSiloBin {
public:
    // Silo body `no` of `hard`, each cable with hard.SensorsPerCable sensors; ERangeError when
    // there is no silo body `no`.
    TSiloBin(int no, const HardConfig& hard);
    ~TSiloBin();
    TSiloBin(const TSiloBin&) = delete;
    TSiloBin& operator=(const TSiloBin&) = delete;

    int No() const { return m_no; }

    int DevCount() const { return int(m_devs.size()); }
    // ERangeError "List index out of bounds (n)" for a bad index.
    TDev& GetDev(int index) const;
    // The cable at position blockPos of the silo body's block list, cable index `cable`.
    TDev& GetDevAt(int blockPos, int cable) const;

private:
    std::vector<std::unique_ptr<TDev>> m_devs;
    int m_no = 0;
    int m_cablesPerBlock = 0; // as the cables were laid out
};
