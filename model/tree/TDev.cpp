/*
 * Creates the cable's sensors once, at construction, each given its block, cable and own index.
 * After that, only the selection mark and the silo number change, and the silo number is changed
 * under the model write lock.
 */
#include "model/tree/TDev.h"

#include "model/tree/ModelLock.h"

#include <algorithm>

TDev::TDev(TSiloBin& owner, int block, int cable, int sensorCount)
    : m_block(block), m_cable(cable), m_owner(&owner), m_siloNo(Variant::Int(VarType::UInt8, 0)) {
    // A negative sensorCount reserves nothing and creates no sensors.
    m_tits.reserve(size_t(std::max(sensorCount, 0)));
    for (int i = 0; i < sensorCount; ++i) {
        m_tits.push_back(std::make_unique<TTIT>(*this, TTIT::Place{block, cable, i}));
    }
}

TDev::~TDev() = default;

void TDev::SetSiloNo(Variant siloNo) {
    ModelWriteGuard guard;
    m_siloNo = std::move(siloNo);
}

TTIT* TDev::GetTIT(int index) const {
    if (index < 0 || index >= TITCount()) {
        return nullptr;
    }
    return m_tits[size_t(index)].get();
}
