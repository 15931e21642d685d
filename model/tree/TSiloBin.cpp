/*
 * Lays out a silo body's cables once, at construction, block by block in list order, and finds
 * them again by flat index or by block position and cable.
 */
#include "model/tree/TSiloBin.h"

#include "model/Parameters.h"
#include "model/base/Format.h"
#include "model/base/KelvoError.h"

#include <algorithm>

TSiloBin::TSiloBin(int no, const HardConfig& hard)
    : m_no(no), m_cablesPerBlock(hard.CablesPerBlock) {
    // The silo body is numbered from 1, and its block list is looked up by no - 1.
    const BlockInSiloBin& blocks = hard.SiloBinBlocks(no - 1);
    m_devs.reserve(blocks.size() * size_t(std::max(m_cablesPerBlock, 0)));
    for (std::uint8_t block : blocks) {
        for (int cable = 0; cable < m_cablesPerBlock; ++cable) {
            m_devs.push_back(std::make_unique<TDev>(*this, block, cable, hard.SensorsPerCable));
        }
    }
}

TSiloBin::~TSiloBin() = default;

TDev& TSiloBin::GetDev(int index) const {
    if (index < 0 || index >= DevCount()) {
        throw ERangeError(Format("List index out of bounds (%d)", {index}));
    }
    return *m_devs[size_t(index)];
}

TDev& TSiloBin::GetDevAt(int blockPos, int cable) const {
    // For example, with 4 cables per block, blockPos 2 and cable 1 give index 9. Only that flat
    // index is range-checked.
    return GetDev(blockPos * m_cablesPerBlock + cable);
}
