#pragma once

#include "model/Parameters.h"
#include "model/tree/TSiloBin.h"

#include <memory>
#include <span>
#include <vector>

// The root of the object tree: one silo body per entry of a topology's silo-body list, in list
// order, so that index 0 holds silo body 1. It owns the silo bodies; everything below them lives
// as long as they do.
//
// Main thread only. Building the tree anew lets go of every cable and sensor: no view may keep a
// pointer to one. A worker that may outlive its command (a database driver that does not return)
// holds the silo bodies it reads through Shared(), so they stay until it lets go of them.
class SiloBinTree {
public:
    // No silo bodies.
    SiloBinTree() = default;
    explicit SiloBinTree(HardConfig hard);
    ~SiloBinTree();
    SiloBinTree(const SiloBinTree&) = delete;
    SiloBinTree& operator=(const SiloBinTree&) = delete;

    // Replaces every silo body with a new one of `hard`: cables without a silo number, sensors
    // without calibration, readings or archive.
    void Rebuild(HardConfig hard);

    // The topology the silo bodies were built from.
    const HardConfig& Hard() const { return m_hard; }

    int Count() const { return int(m_bins.size()); }
    // Silo body index + 1; ERangeError "List index out of bounds (n)" for a bad index.
    TSiloBin& GetSiloBin(int index) const;

    // Every silo body, silo body 1 first, for the functions that walk the whole tree.
    std::span<TSiloBin* const> Bins() const { return m_bins; }
    auto begin() const { return Bins().begin(); }
    auto end() const { return Bins().end(); }
    // The silo bodies, held: each lives as long as the tree or a holder keeps it.
    std::vector<std::shared_ptr<TSiloBin>> Shared() const { return m_owned; }

private:
    HardConfig m_hard;
    std::vector<std::shared_ptr<TSiloBin>> m_owned;
    std::vector<TSiloBin*> m_bins; // m_owned's silo bodies, as the walks take them
};
