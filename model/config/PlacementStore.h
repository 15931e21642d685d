#pragma once

#include "model/config/IniDocument.h"
#include "model/config/IniValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A window's placement as a section of a configuration or placement file keeps it, in seven
// keys written in this order:
//
//   FormVersion    0; a section whose stored value is below 0 is not restored at all
//   Flags          0
//   ShowCmd        1 normal, 2 minimized, 3 maximized; read 1, 5, 9 as normal, 2, 6, 7 as
//                  minimized, 3 as maximized, anything else as "keep the designed state"
//   PixelsPerInch  the screen's logical DPI; the position is restored only on a screen of the
//                  same DPI (a missing value counts as the same)
//   MinMaxPos      "-1,-1,-1,-1"
//   NormPos        "left,top,right,bottom" of the normal-state frame; restored when right > left
//   Visible        0: placements are written when the window closes
//
// Plain values only: the ui fills a WindowPlacement from its widget (frameGeometry, windowState,
// the screen's logicalDotsPerInch) and applies a PlacementRead to it.
enum class WindowShowState { Normal, Minimized, Maximized };

struct WindowRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;  // Left + width
    int Bottom = 0; // Top + height
    bool operator==(const WindowRect&) const = default;
};

struct WindowPlacement {
    WindowRect Normal; // the frame in the normal state, also while minimized or maximized
    WindowShowState State = WindowShowState::Normal;
    int PixelsPerInch = 96;
};

struct PlacementRead {
    bool Accepted = true; // false: "FormVersion" below 0, nothing of the section applies
    std::optional<WindowRect> Normal; // a window of fixed size takes only Left and Top
    std::optional<WindowShowState> State;
};

PlacementRead ReadPlacement(const IniDocument& doc, std::string_view section,
                            int screenPixelsPerInch);
void AddPlacementWrites(IniEdits& edits, std::string_view section,
                        const WindowPlacement& placement);

// One dialog's placement in one file: the configuration file for most dialogs, the per-user
// placement file for the polling window, the procedure editor, the login dialog and the second
// copy of the chart-line dialog's. The section is the dialog's class name ("TfmHardCfg").
class PlacementStore {
public:
    PlacementStore(std::string fileName, std::string section)
        : m_fileName(std::move(fileName)), m_section(std::move(section)) {}

    PlacementRead Read(int screenPixelsPerInch) const;
    // A further integer of the section, such as the login dialog's "cbName_ItemIndex"; nothing
    // when it is missing or unreadable.
    std::optional<std::int32_t> ReadInteger(std::string_view key) const;
    // One save of the seven keys, then the further integers. EConfigError naming the file when
    // the file cannot be written; the old file then stays whole.
    void Save(const WindowPlacement& placement,
              const std::vector<std::pair<std::string, std::int32_t>>& integers = {}) const;

private:
    std::string m_fileName;
    std::string m_section;
};

// The login dialog's remembered position in its user list.
constexpr std::string_view kItemIndexKey = "cbName_ItemIndex";
