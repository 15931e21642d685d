/*
 * Rebuild creates silo bodies numbered from 1 in local vectors, then moves them into the members,
 * so the raw-pointer list mirrors the owning list. GetSiloBin checks the index before it reads the
 * raw list.
 */
#include "model/tree/SiloBinTree.h"

#include "model/base/Format.h"
#include "model/base/KelvoError.h"

#include <utility>

SiloBinTree::SiloBinTree(HardConfig hard) {
    Rebuild(std::move(hard));
}

SiloBinTree::~SiloBinTree() = default;

void SiloBinTree::Rebuild(HardConfig hard) {
    // Built aside first, so that a failure leaves the tree as it was.
    std::vector<std::shared_ptr<TSiloBin>> owned;
    std::vector<TSiloBin*> bins;
    owned.reserve(std::size_t(hard.SiloBinCount()));
    bins.reserve(std::size_t(hard.SiloBinCount()));
    for (int no = 1; no <= hard.SiloBinCount(); ++no) {
        owned.push_back(std::make_shared<TSiloBin>(no, hard));
        bins.push_back(owned.back().get());
    }
    // Moving the new lists in lets go of the old silo bodies, except those that a holder from
    // Shared() still keeps.
    m_bins = std::move(bins);
    m_owned = std::move(owned);
    m_hard = std::move(hard);
}

TSiloBin& SiloBinTree::GetSiloBin(int index) const {
    if (index < 0 || index >= Count()) {
        throw ERangeError(Format("List index out of bounds (%d)", {index}));
    }
    return *m_bins[std::size_t(index)];
}
