#pragma once

#include "model/base/Variant.h"
#include "model/tree/TTIT.h"

#include <memory>
#include <vector>

class TSiloBin;

// One temperature cable of one local block, with its sensors (the topology's SensorsPerCable of
// them, by index from the bottom, counted from 0).
class TDev {
public:
    // block: the local block's number (0..255) from the silo body's list; cable: the cable's
    // index on that block, from 0; sensorCount: the sensors it carries.
    TDev(TSiloBin& owner, int block, int cable, int sensorCount);
    ~TDev();
    TDev(const TDev&) = delete;
    TDev& operator=(const TDev&) = delete;

    int Block() const { return m_block; }
    int Cable() const { return m_cable; }
    TSiloBin& Owner() const { return *m_owner; }

    // The operator's mark in the cable grid; main thread only, lives only in memory.
    bool Selected() const { return m_selected; }
    void SetSelected(bool selected) { m_selected = selected; }

    // The silo the cable hangs in, packed as PackSiloNo makes it (model/Parameters.h); an 8-bit
    // 0 ("0": no cable installed) when created. Shown through SiloNoToStr.
    const Variant& SiloNo() const { return m_siloNo; }
    void SetSiloNo(Variant siloNo);

    int TITCount() const { return int(m_tits.size()); }
    // nullptr when index is not below TITCount.
    TTIT* GetTIT(int index) const;

private:
    int m_block = 0;
    int m_cable = 0;
    TSiloBin* m_owner = nullptr;
    bool m_selected = false;
    Variant m_siloNo;
    std::vector<std::unique_ptr<TTIT>> m_tits;
};
