#pragma once

#include "model/Parameters.h"
#include "model/base/DateTime.h"
#include "model/config/InstallSettings.h"
#include "model/config/IniDocument.h"
#include "model/config/IniValues.h"
#include "model/config/PlacementStore.h"
#include "model/config/TUser.h"

#include <cstdint>
#include <string>
#include <string_view>

// The configuration file: every field of Params, the users (names and codes enciphered), the
// date of the last configuration backup, two report switches, and the main window's section
// "TfmMain" with its placement and the serial port's stored properties. The main window reads it
// once, when it is first shown, and writes it once, when it closes; the dialogs keep their
// placements in it too (PlacementStore).
//
// Sections, in the order a new file gets them: "TfmMain", "Общие", "Реквизиты", "Конфигурация",
// "Силкорпус_01" .. one per silo body, "Пользователи". ConfigFile.cpp lists the keys in the
// order of the file, each with its value form (IniValues.h); a key the file lacks leaves the field
// at its default (Parameters::SetDefaults, the initial values of ConfigState).

// What the main window keeps of the file besides Params and the port.
struct ConfigState {
    TDateTime LastBackup = 0; // 0: never
    bool ColorPrint = false;  // check mark of acColorPrint
    bool SortByNo = true;     // check mark of acSortByNo
    TUserList Users;
    TUser* CurrentUser = nullptr; // set to the built-in administrator when the reader adds it
};

// The serial port's stored properties, "Port_" + the property's name: the port number, the line
// parameters field for field in the width of the port's parameter record, and the RS-485 and echo
// switches. The ui fills them from the port before the read (a value the file lacks or that
// cannot be read back keeps what is there) and applies them after it.
struct PortProperties {
    std::int32_t Number = 0;
    std::uint32_t DCBlength = 0;
    std::uint32_t BaudRate = 0;
    std::int32_t Flags = 0;
    std::uint16_t XonLim = 0;
    std::uint16_t XoffLim = 0;
    std::uint8_t ByteSize = 0;
    std::uint8_t Parity = 0;
    std::uint8_t StopBits = 0;
    char XonChar = 0; // a character field is not written while it is a control character or blank
    char XoffChar = 0;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    std::uint16_t wReserved = 0;
    std::uint16_t wReserved1 = 0;
    bool is485 = false;
    bool Echo = false;

    bool operator==(const PortProperties&) const = default;
};

// The stored properties of the main window's section.
struct MainWindowProperties {
    PortProperties Port;
    bool ShowErrChecked = false; // acShowErr_Checked: "Отображать ошибки в панели сообщений"
};

struct ConfigReadResult {
    PlacementRead Placement; // the main window's
    bool Finished = false;   // every key and the users were read
    std::string Error;       // why the reading stopped
};

// The longest calculation procedure, in lines, and one limit for all three that handle it: the
// procedure editor refuses a longer text, the writer refuses to store one (EConfigError, before
// the file is touched) and the reader refuses a larger "Cтрок в процедуре" like a bad hardware
// count instead of building millions of empty lines. So whatever the program writes, it reads.
constexpr std::int32_t kMaxProcedureLines = 1000;

// The number of lines the file stores for a procedure text: the text split at CR LF, a lone CR
// or a lone LF, where a break at the very end starts no further line.
std::int32_t ProcedureLineCount(std::string_view text);

// The reading of one document, in this order: the section "TfmMain" (placement and stored
// properties, only when its "FormVersion" is missing or 0 or more), then "Общие", "Реквизиты",
// "Конфигурация" up to "Цветная печать", the procedure, the silo bodies' sections, the rest of
// "Конфигурация", the users and the built-in administrator. `params` first gets its defaults and
// `state` is emptied, so what the file lacks has its default.
//
// It stops at the first refused value: a hardware count outside its setter's limits, a silo
// body's "Блоков" below 0 or above 256, a procedure line count below 0 or above
// kMaxProcedureLines, or "FormVersion" below 0. What was read before stays, and the result says
// why it stopped.
ConfigReadResult ReadConfiguration(const IniDocument& doc, const InstallSettings& install,
                                   int screenPixelsPerInch, MainWindowProperties& main,
                                   Parameters& params, ConfigState& state);

// The writes of a close, in order: the section "TfmMain" (placement, then the stored
// properties), then every other key in the order above. "Name%d" and "Psw%d" beyond the users
// written are removed; the keys of a longer earlier procedure and the sections of silo bodies
// beyond "Силкорпусов" stay as they are. Refuses with EConfigError a text holding a line feed and
// a procedure longer than kMaxProcedureLines.
IniEdits ConfigurationWrites(const InstallSettings& install, const WindowPlacement& placement,
                             const MainWindowProperties& main, const Parameters& params,
                             const ConfigState& state);

// The main window's configuration file: one read at the first show, one save at the close.
class ConfigFile {
public:
    ConfigFile(std::string fileName, std::string installFileName)
        : m_fileName(std::move(fileName)), m_installFileName(std::move(installFileName)) {}

    const std::string& FileName() const { return m_fileName; }

    // Loads the file and reads it (ReadConfiguration); the installation settings are loaded
    // when the reading reaches the users. A file that cannot be read, or installation settings
    // that are refused, stop the reading like a refused value. The caller logs an unfinished
    // reading's Error (kind 4); it names the file.
    ConfigReadResult Read(int screenPixelsPerInch, MainWindowProperties& main, Parameters& params,
                          ConfigState& state);

    // The close: applies ConfigurationWrites to the file as it is now, in one save (SaveIniFile).
    // When the read did not finish (or never ran), nothing is written, so that settings and users
    // that were never loaded are not replaced by defaults: a line of kind 4 says why, and the
    // result is false. A save that fails raises EConfigError naming the file, the old file whole.
    bool SaveAtClose(const WindowPlacement& placement, const MainWindowProperties& main,
                     const Parameters& params, const ConfigState& state);

private:
    std::string m_fileName;
    std::string m_installFileName;
    InstallSettings m_install;
    bool m_finished = false;
    std::string m_unfinished = "файл не читался";
};
