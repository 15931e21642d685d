#pragma once

#include "model/config/PlacementStore.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QWidget;

// Puts a window in the middle of its screen's work area, at its present size (a dialog's size
// comes from its layout: adjust it first). Qt would centre a dialog over its parent, also over a
// main window that is not shown yet.
void CentreOnScreen(QWidget& window);

// The logical dots per inch of the window's screen; 96 when it has none yet.
int DotsPerInch(const QWidget& window);

// A window's placement as the configuration files keep it (model/config/PlacementStore.h).
// NormPos holds the frame's top-left corner and the client area's size: a window restored from
// it comes back at the same place and size whatever frame the window manager draws.
WindowPlacement PlacementOf(const QWidget& window);

// Applies what a placement section gave. A window of fixed size takes only its position, and only
// a resizable one takes the stored state (normal, minimized, maximized).
void ApplyPlacement(QWidget& window, const PlacementRead& read, bool resizable);

// The placement of one dialog in one file: restored when the dialog is made, written when it
// closes. A file that cannot be read or written costs the dialog its placement, not its work:
// the failure becomes a log line of kind 4.
class DialogPlacement {
public:
    DialogPlacement(std::string fileName, std::string section)
        : m_store(std::move(fileName), std::move(section)) {}

    void Restore(QWidget& dialog, bool resizable) const;
    // A further integer of the section; nothing when missing, unreadable or the file fails.
    std::optional<std::int32_t> ReadInteger(std::string_view key) const;
    void Save(const QWidget& dialog,
              const std::vector<std::pair<std::string, std::int32_t>>& integers = {}) const;

private:
    PlacementStore m_store;
};
