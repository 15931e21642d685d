/*
 * Maps a window placement to and from the keys of one INI section. ReadPlacement parses a loaded
 * document into a PlacementRead, and AddPlacementWrites queues the seven keys into IniEdits.
 * PlacementStore binds a file name and a section. It reloads the file on each Read or ReadInteger
 * and writes every key in one SaveIniFile on Save.
 */
#include "model/config/PlacementStore.h"

#include "model/base/Format.h"
#include "model/config/IniStore.h"

namespace {

// Window show commands as the files keep them.
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;

// Several stored commands collapse onto one state; any other value gives nothing, so the caller
// keeps its designed state.
std::optional<WindowShowState> StateOf(std::int32_t showCmd) {
    switch (showCmd) {
    case 1:
    case 5:
    case 9:
        return WindowShowState::Normal;
    case 2:
    case 6:
    case 7:
        return WindowShowState::Minimized;
    case 3:
        return WindowShowState::Maximized;
    default:
        return std::nullopt;
    }
}

// Normal breaks out of the switch and takes kShowNormal; the other two states return their own
// commands.
int ShowCmdOf(WindowShowState state) {
    switch (state) {
    case WindowShowState::Minimized:
        return kShowMinimized;
    case WindowShowState::Maximized:
        return kShowMaximized;
    case WindowShowState::Normal:
        break;
    }
    return kShowNormal;
}

// "l,t,r,b": four integers, blanks around each allowed.
std::optional<WindowRect> ParseRect(std::string_view text) {
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        // The first three fields end at the next comma and the last takes the rest: "10,
        // 20,300,400" gives 10, 20, 300, 400, while "10,20,30" has too few commas and is rejected.
        const size_t comma = i < 3 ? text.find(',') : text.size();
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        const auto value = ParseIniInteger(IniDocument::ReadAs(text.substr(0, comma)));
        if (!value) {
            return std::nullopt;
        }
        values[i] = *value;
        // Skips the comma after each of the first three fields; after the last, removing the whole
        // remainder leaves the view empty.
        text.remove_prefix(i < 3 ? comma + 1 : comma);
    }
    return WindowRect{values[0], values[1], values[2], values[3]};
}

} // namespace

PlacementRead ReadPlacement(const IniDocument& doc, std::string_view section,
                            int screenPixelsPerInch) {
    const IniReader reader(doc, std::string(section));
    PlacementRead result;
    // A missing FormVersion reads as 0 and is accepted; only a negative stored value rejects the
    // section.
    if (reader.ReadInteger("FormVersion", 0) < 0) {
        result.Accepted = false;
        return result;
    }
    // A missing PixelsPerInch defaults to the screen's value and so matches; a stored 120 on a 96
    // screen leaves Normal empty, but ShowCmd still applies.
    if (reader.ReadInteger("PixelsPerInch", screenPixelsPerInch) == screenPixelsPerInch) {
        if (const auto pos = reader.Raw("NormPos")) {
            const auto rect = ParseRect(*pos);
            // A rect whose Right is not above Left, such as 0,0,0,0, is dropped.
            if (rect && rect->Right > rect->Left) {
                result.Normal = rect;
            }
        }
    }
    // An unparsable ShowCmd leaves State empty, as an unknown number does.
    if (const auto raw = reader.Raw("ShowCmd")) {
        if (const auto showCmd = ParseIniInteger(*raw)) {
            result.State = StateOf(*showCmd);
        }
    }
    return result;
}

void AddPlacementWrites(IniEdits& edits, std::string_view section,
                        const WindowPlacement& placement) {
    const WindowRect& r = placement.Normal;
    edits.WriteInteger(section, "FormVersion", 0);
    edits.WriteInteger(section, "Flags", 0);
    edits.WriteInteger(section, "ShowCmd", ShowCmdOf(placement.State));
    edits.WriteInteger(section, "PixelsPerInch", placement.PixelsPerInch);
    edits.WriteRaw(section, "MinMaxPos", "-1,-1,-1,-1");
    edits.WriteRaw(section, "NormPos", Format("%d,%d,%d,%d", {r.Left, r.Top, r.Right, r.Bottom}));
    edits.WriteInteger(section, "Visible", 0);
}

PlacementRead PlacementStore::Read(int screenPixelsPerInch) const {
    return ReadPlacement(LoadIniFile(m_fileName), m_section, screenPixelsPerInch);
}

std::optional<std::int32_t> PlacementStore::ReadInteger(std::string_view key) const {
    const auto raw = LoadIniFile(m_fileName).Value(m_section, key);
    return raw ? ParseIniInteger(*raw) : std::nullopt;
}

// The placement keys are queued first and the extra integers after them, so an extra integer with
// a placement key's name is queued after that key.
void PlacementStore::Save(const WindowPlacement& placement,
                          const std::vector<std::pair<std::string, std::int32_t>>& integers) const {
    IniEdits edits;
    AddPlacementWrites(edits, m_section, placement);
    for (const auto& [key, value] : integers) {
        edits.WriteInteger(m_section, key, value);
    }
    SaveIniFile(m_fileName, edits);
}
