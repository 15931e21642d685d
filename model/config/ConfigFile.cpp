/*
 * Reads the program's INI configuration into the main window's properties, the Parameters and the
 * ConfigState, and builds the edits that write them back. Each key list is spelt once, in
 * VisitHead, VisitTail and VisitProperties, and run by a reader or a writer visitor. Both
 * directions therefore keep the same keys and the same order: placement, window properties, head,
 * procedure, silo bodies, tail, users. ReadWith starts from defaults and stops at the first
 * Exception, leaving Finished false. ConfigFile remembers that, and SaveAtClose then refuses to
 * write, so a file read only in part is not overwritten.
 */
#include "model/config/ConfigFile.h"

#include "model/base/Cp1251.h"
#include "model/base/Format.h"
#include "model/config/IniStore.h"
#include "model/config/UserCipher.h"
#include "model/log/Log.h"
#include "model/script/PSExpress.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>

namespace {

constexpr std::string_view kMain = "TfmMain";
constexpr std::string_view kGeneral = "Общие";
constexpr std::string_view kRequisites = "Реквизиты";
constexpr std::string_view kConfig = "Конфигурация";
constexpr std::string_view kUsers = "Пользователи";
// The first letter is a Latin C: files in use have the key spelt so.
constexpr std::string_view kProcedureLines = "Cтрок в процедуре";
constexpr std::string_view kProcedureLine = "Процедура";
constexpr std::string_view kSiloBinSection = "Силкорпус_%.2d";
constexpr std::string_view kSiloBinBlocks = "Блоков";
constexpr std::string_view kSiloBinBlock = "Блок_%.2d";
constexpr std::string_view kUserCount = "Count";
constexpr std::string_view kUserName = "Name";
constexpr std::string_view kUserCode = "Psw";

// The readers and writers of the key lists below: one visitor per direction, one method per
// value form. A reader's default is the field's value when it is called: Params has just had
// its defaults, ConfigState is fresh.
class KeyReader {
public:
    // The document must outlive the reader. Each key is read through a fresh IniReader for the
    // section set last by Section.
    explicit KeyReader(const IniDocument& doc) : m_doc(doc) {}

    // Only a view of the name is kept; VisitHead and VisitTail pass only the string_view constants
    // above, which live as long as the program.
    void Section(std::string_view section) { m_section = section; }
    void Integer(std::string_view key, std::int32_t& field) {
        field = Read().ReadInteger(key, field);
    }
    // 16-bit and 8-bit fields keep the low bits of the integer: 70000 gives 4464.
    void Word(std::string_view key, std::uint16_t& field) {
        field = std::uint16_t(Read().ReadInteger(key, field));
    }
    // Keeps the low 8 bits: 300 gives 44.
    void Byte(std::string_view key, std::uint8_t& field) {
        field = std::uint8_t(Read().ReadInteger(key, field));
    }
    void Boolean(std::string_view key, bool& field) { field = Read().ReadBool(key, field); }
    // The colour is read as the signed 32-bit integer of its bits, with the current colour as the
    // default.
    void Color(std::string_view key, TColor& field) {
        field = TColor(Read().ReadInteger(key, std::int32_t(field)));
    }
    void Float(std::string_view key, double& field) { field = Read().ReadFloat(key, field); }
    void Date(std::string_view key, TDateTime& field) { field = Read().ReadDateTime(key, field); }
    void Text(std::string_view key, std::string& field) { field = Read().ReadString(key, field); }
    // Written for the record, never read: the averaging period starts at 0 in every run.
    void WrittenOnly(std::string_view, std::int32_t& field) { field = 0; }
    // A count that its setter checks; a refusal names the key.
    void Count(std::string_view key, int current, HardConfig& hard, void (HardConfig::*set)(int)) {
        // A missing key passes the current count to the setter again.
        const std::int32_t value = Read().ReadInteger(key, current);
        try {
            (hard.*set)(value);
        } catch (Exception& e) {
            e.Extend(Format(" (\"%s\" = %d)", {key, value}));
            throw;
        }
    }

private:
    // Built per call because the section changes between keys.
    IniReader Read() const { return IniReader(m_doc, std::string(m_section)); }

    const IniDocument& m_doc;
    std::string_view m_section;
};

class KeyWriter {
public:
    explicit KeyWriter(IniEdits& edits) : m_edits(edits) {}

    void Section(std::string_view section) { m_section = section; }
    void Integer(std::string_view key, std::int32_t field) {
        m_edits.WriteInteger(m_section, key, field);
    }
    void Word(std::string_view key, std::uint16_t field) {
        m_edits.WriteInteger(m_section, key, field);
    }
    void Byte(std::string_view key, std::uint8_t field) {
        m_edits.WriteInteger(m_section, key, field);
    }
    void Boolean(std::string_view key, bool field) { m_edits.WriteBool(m_section, key, field); }
    // A colour is stored as the signed 32-bit integer of its bits.
    void Color(std::string_view key, TColor field) {
        m_edits.WriteInteger(m_section, key, std::int32_t(field));
    }
    void Float(std::string_view key, double field) { m_edits.WriteFloat(m_section, key, field); }
    void Date(std::string_view key, TDateTime field) {
        m_edits.WriteDateTime(m_section, key, field);
    }
    void Text(std::string_view key, const std::string& field) {
        m_edits.WriteString(m_section, key, field);
    }
    void WrittenOnly(std::string_view key, std::int32_t field) { Integer(key, field); }
    // The writer ignores the setter and writes the count as it stands.
    void Count(std::string_view key, int current, const HardConfig&, void (HardConfig::*)(int)) {
        m_edits.WriteInteger(m_section, key, current);
    }

private:
    IniEdits& m_edits;
    std::string_view m_section;
};

// "Общие", "Реквизиты" and "Конфигурация" up to "Цветная печать", in the order of the file.
// P and S are Parameters and ConfigState, const for the writer.
template <class V, class P, class S> void VisitHead(V& v, P& p, S& s) {
    v.Section(kGeneral);
    v.Date("Последний бэкап", s.LastBackup);
    v.Integer("Тмах", p.Tmax);
    v.Integer("CheckT1", p.CheckT1);
    v.Integer("CheckT2", p.CheckT2);
    v.Integer("CheckT3", p.CheckT3);
    v.Color("ColorMaxT", p.ColorMaxT);
    v.Color("ColorCheckT1", p.ColorCheckT1);
    v.Color("ColorCheckT2", p.ColorCheckT2);
    v.Color("ColorCheckT3", p.ColorCheckT3);
    v.Color("ColorX", p.ColorX);
    v.Color("ColorKz", p.ColorKz);
    v.Boolean("UseCheckSpeed", p.UseCheckSpeed);
    v.Float("CheckSpeed", p.CheckSpeed);
    v.Color("ColorSpeed", p.ColorSpeed);
    v.Text("Данные", p.DataFile);
    v.WrittenOnly("Период усреднения", p.AvgPeriod);
    v.Integer("Температура число знаков", p.Decimals);

    v.Section(kRequisites);
    v.Text("Область", p.Requisites.Region);
    v.Text("Район", p.Requisites.District);
    v.Text("Город", p.Requisites.City);
    v.Text("Элеватор", p.Requisites.Elevator);

    v.Section(kConfig);
    // Reading sets the silo body count here, and ReadSiloBins, which runs after VisitHead, relies
    // on it for how many sections to read.
    v.Count("Силкорпусов", p.Hard.SiloBinCount(), p.Hard, &HardConfig::SetSiloBinCount);
    v.Count("Блоков", p.Hard.BlockCount, p.Hard, &HardConfig::SetBlockCount);
    v.Count("ТУРов", p.Hard.CablesPerBlock, p.Hard, &HardConfig::SetCablesPerBlock);
    v.Count("ТД в ТУР", p.Hard.SensorsPerCable, p.Hard, &HardConfig::SetSensorsPerCable);
    v.Integer("Период", p.Hard.Period);
    v.Integer("Местный блок датчика температуры воздуха", p.Hard.AirBlock);
    v.Integer("Подвеска датчика температуры воздуха", p.Hard.AirCable);
    v.Integer("Датчик температуры воздуха", p.Hard.AirSensor);
    v.Boolean("Цветная печать", s.ColorPrint);
}

// "Конфигурация" from "Контроллер" on, after the procedure and the silo bodies' sections.
template <class V, class P, class S> void VisitTail(V& v, P& p, S& s) {
    v.Section(kConfig);
    v.Integer("Контроллер", p.ControllerMode);
    v.Integer("Резистор", p.Resistor);
    v.Float("U1k", p.U1k);
    v.Float("U2k", p.U2k);
    v.Integer("Опросов в измерении", p.PollsPerMeasure);
    v.Word("Пауза включения модуля", p.PauseOn);
    v.Word("Пауза отключения модуля", p.PauseOff);
    v.Word("Пауза между командами запроса", p.PauseRequest);
    v.Word("Время ожидания ответа на команду \"Выбор модуля\"", p.SelectTimeout);
    v.Word("Время ожидания ответа на команду \"Запрос данных\"", p.DataTimeout);
    v.Word("Тайм-аут очистки архива ПИП", p.ArchClearTimeout);
    v.Byte("Силосов в одном запросе ПИПа", p.ArchSilosPerRequest);
    v.Byte("адрес контроллера ПИП", p.ArchAddress);
    v.Float("Мин шкалы Т", p.AxisMin);
    v.Float("Макс шкалы Т", p.AxisMax);
    // The key index counts from 0 ("Толщина линии 0" is the first line); how many lines there are
    // comes from p.Lines, not from the file.
    for (size_t i = 0; i < p.Lines.size(); ++i) {
        auto& line = p.Lines[i];
        const int n = int(i);
        v.Integer(Format("Толщина линии %d", {n}), line.LineWidth);
        v.Color(Format("Цвет линии %d", {n}), line.Color);
        v.Boolean(Format("Использовать точки линии %d", {n}), line.ShowPoints);
        v.Integer(Format("Тип точек линии %d", {n}), line.PointStyle);
    }
    v.Boolean("Сортировка в отчете по №", s.SortByNo);
    v.Text("БД", p.DBConnection);
    v.Text("БД таблица", p.DBTable);
    v.Boolean("БД автоэкспорт", p.DBAutoExport);
}

// The procedure: "Cтрок в процедуре" lines "Процедура%d", each stored behind one "." so that
// blanks at its start and empty lines survive the trimming of values.
void ReadProcedure(const IniDocument& doc, Parameters& p) {
    // A missing count reads as 0 and gives the default procedure text, as an explicit 0 does.
    const std::int32_t count = IniReader(doc, std::string(kConfig)).ReadInteger(kProcedureLines, 0);
    if (count == 0) {
        p.ProcedureText = DefaultProcedureText();
        return;
    }
    // A negative count or one above kMaxProcedureLines stops the whole read, so the save at close
    // is refused.
    if (count < 0 || count > kMaxProcedureLines) {
        throw Exception(Format("Строк в процедуре может быть от 0 до %d (\"%s\" = %d)",
                               {kMaxProcedureLines, kProcedureLines, count}));
    }
    // A line missing from the file reads as empty and keeps its place.
    const auto stored = doc.NumberedValues(kConfig, kProcedureLine, count);
    std::string text;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto it = stored.find(i);
        std::string_view line = it == stored.end() ? std::string_view() : it->second;
        // Only one "." is removed: "..a" gives ".a".
        if (!line.empty() && line.front() == '.') {
            line.remove_prefix(1);
        }
        // Stored in CP1251 and held in UTF-8.
        text += Cp1251ToUtf8(line);
        // Lines are joined with CR LF and the last gets none: a count of 2 with ". a" and "."
        // gives " a\r\n".
        if (i + 1 < count) {
            text += "\r\n";
        }
    }
    p.ProcedureText = std::move(text);
}

// Lines split at CR LF, a lone CR or a lone LF; a break at the very end starts no further line.
std::vector<std::string_view> ProcedureLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // For example, "a\r\nb\nc\r" gives "a", "b", "c"; "a\n\nb" gives "a", "", "b"; "" gives no
    // line.
    while (start < text.size()) {
        const size_t brk = text.find_first_of("\r\n", start);
        if (brk == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, brk - start));
        // CR LF is one break; a CR followed by anything else is a break on its own.
        start = brk + (text.compare(brk, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

void WriteProcedure(IniEdits& edits, const Parameters& p) {
    const auto lines = ProcedureLines(p.ProcedureText);
    // Thrown out of ConfigurationWrites, so the SaveIniFile call in SaveAtClose is never reached
    // and nothing is saved.
    if (lines.size() > size_t(kMaxProcedureLines)) {
        throw EConfigError(Format("Процедура не записана: строк в процедуре может быть от 0 до %d, "
                                  "а в ней %d",
                                  {kMaxProcedureLines, std::int64_t(lines.size())}));
    }
    edits.WriteInteger(kConfig, kProcedureLines, std::int64_t(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string value = ".";
        value += lines[i];
        // Keys count from 0: "Процедура0" holds the first line.
        edits.WriteString(kConfig, Format("%s%d", {kProcedureLine, int(i)}), value);
    }
}

// One section per silo body: its block count and block numbers. A missing block number is
// 10 x (silo body index) + position.
void ReadSiloBins(const IniDocument& doc, Parameters& p) {
    for (int i = 0; i < p.Hard.SiloBinCount(); ++i) {
        // Sections count from 1 ("Силкорпус_01") and block keys from 0 ("Блок_00").
        const std::string section = Format(kSiloBinSection, {i + 1});
        const IniReader reader(doc, section);
        const std::int32_t count = reader.ReadInteger(kSiloBinBlocks, 0);
        // A count outside 0..kMaxBlocks stops the read before the block list is resized.
        if (count < 0 || count > HardConfig::kMaxBlocks) {
            throw Exception(Format("Блоков в силкорпусе может быть от 0 до %d ([%s] \"%s\" = %d)",
                                   {HardConfig::kMaxBlocks, section, kSiloBinBlocks, count}));
        }
        BlockInSiloBin& blocks = p.Hard.SiloBinBlocks(i);
        blocks.assign(size_t(count), 0);
        for (std::int32_t j = 0; j < count; ++j) {
            // The default is 10 × i + j, with i counting from 0: the fourth block (j = 3) of the
            // second silo body (i = 1) defaults to 13. The value read keeps its low 8 bits.
            blocks[size_t(j)] =
                std::uint8_t(reader.ReadInteger(Format(kSiloBinBlock, {j}), 10 * i + j));
        }
    }
}

void WriteSiloBins(IniEdits& edits, const Parameters& p) {
    for (int i = 0; i < p.Hard.SiloBinCount(); ++i) {
        const std::string section = Format(kSiloBinSection, {i + 1});
        const BlockInSiloBin& blocks = p.Hard.SiloBinBlocks(i);
        edits.WriteInteger(section, kSiloBinBlocks, std::int64_t(blocks.size()));
        for (size_t j = 0; j < blocks.size(); ++j) {
            edits.WriteInteger(section, Format(kSiloBinBlock, {int(j)}), blocks[j]);
        }
    }
}

// "Count" users, "Name%d" and "Psw%d" enciphered. An empty name and a name already read are
// passed over; a missing code gives a user without the administrator mark and password.
void ReadUsers(const IniDocument& doc, const InstallSettings& install, ConfigState& s) {
    const std::int32_t count = IniReader(doc, std::string(kUsers)).ReadInteger(kUserCount, 0);
    const auto names = doc.NumberedValues(kUsers, kUserName, count);
    const auto codes = doc.NumberedValues(kUsers, kUserCode, count);
    // Only names drive the loop; a code is matched to its name by index, and a code without a name
    // is ignored.
    for (const auto& [i, stored] : names) {
        // Names and codes are enciphered CP1251 under the installation's cipher key; the name is
        // compared after its conversion to UTF-8.
        const std::string name = Cp1251ToUtf8(Decipher(LoadCipherText(stored), install.CipherKey));
        const auto same = [&](const auto& user) { return user->Name == name; };
        if (name.empty() || std::any_of(s.Users.begin(), s.Users.end(), same)) {
            continue;
        }
        const auto code = codes.find(i);
        const std::string plainCode =
            code == codes.end() ? std::string()
                                : Decipher(LoadCipherText(code->second), install.CipherKey);
        s.Users.push_back(std::make_unique<TUser>(name, Cp1251ToUtf8(plainCode)));
    }
    // Added after the stored users; when AddBuiltInAdmin returns a user, that user becomes the
    // current one.
    if (TUser* admin = AddBuiltInAdmin(s.Users, install.AdminPassword)) {
        s.CurrentUser = admin;
    }
}

void WriteUsers(IniEdits& edits, const InstallSettings& install, const ConfigState& s) {
    const auto count = std::int64_t(s.Users.size());
    edits.WriteInteger(kUsers, kUserCount, count);
    // Users are written as Name0/Psw0 upward in list order, so the indices read back match the
    // list.
    for (std::int64_t i = 0; i < count; ++i) {
        const TUser& user = *s.Users[size_t(i)];
        const auto stored = [&](const std::string& text) {
            return StoreCipherText(Encipher(Utf8ToCp1251(text), install.CipherKey));
        };
        edits.WriteRaw(kUsers, Format("%s%d", {kUserName, i}), stored(user.Name));
        edits.WriteRaw(kUsers, Format("%s%d", {kUserCode, i}), stored(user.Code()));
    }
    // A deleted user's password must not stay in the file.
    edits.RemoveNumbered(kUsers, kUserName, count);
    edits.RemoveNumbered(kUsers, kUserCode, count);
}

// The stored properties: numbers in decimal, a character as itself, switches "True" or "False".
// A value that does not fit its field is ignored and the field keeps its value.
template <class T> void ReadProperty(const IniReader& reader, std::string_view key, T& field) {
    // A missing key leaves the field untouched.
    const auto raw = reader.Raw(key);
    if (!raw) {
        return;
    }
    std::int64_t value = 0;
    // from_chars takes only a plain decimal that spans the whole value, so " 5", "5x" and "+5" are
    // ignored. For a uint8 field, "300" and "-1" are out of range and ignored too.
    const auto [end, ec] = std::from_chars(raw->data(), raw->data() + raw->size(), value);
    if (ec == std::errc() && end == raw->data() + raw->size() &&
        value >= std::int64_t(std::numeric_limits<T>::min()) &&
        value <= std::int64_t(std::numeric_limits<T>::max())) {
        field = T(value);
    }
}

template <> void ReadProperty<char>(const IniReader& reader, std::string_view key, char& field) {
    const auto raw = reader.Raw(key);
    // Only a value of exactly one character is taken; otherwise the field keeps its value.
    if (raw && raw->size() == 1) {
        field = raw->front();
    }
}

template <> void ReadProperty<bool>(const IniReader& reader, std::string_view key, bool& field) {
    const auto raw = reader.Raw(key);
    if (!raw) {
        return;
    }
    std::string folded = *raw;
    for (char& c : folded) {
        // Folded with FoldCp1251, so "TRUE" and "True" both read as true; any other text leaves
        // the field as it is.
        c = char(FoldCp1251(static_cast<unsigned char>(c)));
    }
    if (folded == "true") {
        field = true;
    } else if (folded == "false") {
        field = false;
    }
}

// The stored properties in the order they are written; V is a ReadProperty or write visitor.
template <class V, class M> void VisitProperties(V&& v, M& main) {
    // The field's type picks the ReadProperty specialisation or the PropertyWriter overload: a
    // char field is a character and a bool field is a switch.
    auto& port = main.Port;
    v("Port_Number", port.Number);
    v("Port_ParamDCBlength", port.DCBlength);
    v("Port_ParamBaudRate", port.BaudRate);
    v("Port_ParamFlags", port.Flags);
    v("Port_ParamXonLim", port.XonLim);
    v("Port_ParamXoffLim", port.XoffLim);
    v("Port_ParamByteSize", port.ByteSize);
    v("Port_ParamParity", port.Parity);
    v("Port_ParamStopBits", port.StopBits);
    v("Port_ParamXonChar", port.XonChar);
    v("Port_ParamXoffChar", port.XoffChar);
    v("Port_ParamErrorChar", port.ErrorChar);
    v("Port_ParamEofChar", port.EofChar);
    v("Port_ParamEvtChar", port.EvtChar);
    v("Port_ParamwReserved", port.wReserved);
    v("Port_ParamwReserved1", port.wReserved1);
    v("Port_is485", port.is485);
    v("Port_Echo", port.Echo);
    v("acShowErr_Checked", main.ShowErrChecked);
}

class PropertyWriter {
public:
    explicit PropertyWriter(IniEdits& edits) : m_edits(edits) {}

    // Any other number is written in decimal through int64.
    template <class T> void operator()(std::string_view key, T value) {
        m_edits.WriteInteger(kMain, key, std::int64_t(value));
    }
    // For char and bool arguments, these non-template overloads are chosen over the template.
    void operator()(std::string_view key, char value) {
        const auto byte = static_cast<unsigned char>(value);
        // A blank, a control character or DEL is not written at all; ReadProperty then finds no
        // key and keeps the field's value.
        if (byte > ' ' && byte != 0x7F) {
            m_edits.WriteRaw(kMain, key, std::string(1, value));
        }
    }
    void operator()(std::string_view key, bool value) {
        m_edits.WriteRaw(kMain, key, value ? "True" : "False");
    }

private:
    IniEdits& m_edits;
};

// The values a fresh ConfigState holds before reading: no users, no current user, sorting by
// number on.
void ResetState(ConfigState& state) {
    state.LastBackup = 0;
    state.ColorPrint = false;
    state.SortByNo = true;
    state.Users.clear();
    state.CurrentUser = nullptr;
}

ConfigReadResult ReadWith(const IniDocument& doc,
                          const std::function<const InstallSettings&()>& install,
                          int screenPixelsPerInch, MainWindowProperties& main, Parameters& params,
                          ConfigState& state) {
    // Everything starts from defaults, so a key missing from the file gives its default. A failed
    // read leaves the defaults plus whatever was read before the failure.
    params.SetDefaults();
    ResetState(state);
    ConfigReadResult result;
    try {
        // Placement is read first; a FormVersion it does not accept stops the whole read.
        result.Placement = ReadPlacement(doc, kMain, screenPixelsPerInch);
        if (!result.Placement.Accepted) {
            throw Exception(
                Format("[%s] \"FormVersion\" = %d: раздел, настройки и пользователи не прочитаны",
                       {kMain, IniReader(doc, std::string(kMain)).ReadInteger("FormVersion", 0)}));
        }
        const IniReader mainReader(doc, std::string(kMain));
        VisitProperties(
            [&](std::string_view key, auto& field) { ReadProperty(mainReader, key, field); }, main);

        KeyReader reader(doc);
        VisitHead(reader, params, state);
        ReadProcedure(doc, params);
        ReadSiloBins(doc, params);
        VisitTail(reader, params, state);
        // The archive read stops at an answer shorter than it asked for, so 0 would ask for
        // nothing for ever; the controllers dialog offers 1..5.
        params.ArchSilosPerRequest = std::clamp<std::uint8_t>(params.ArchSilosPerRequest, 1, 5);
        // install() is called only here, after every setting is read, so ConfigFile::Read loads
        // the installation file only when the read gets this far.
        ReadUsers(doc, install(), state);
        result.Finished = true;
    } catch (const Exception& e) {
        result.Error = e.Message();
    }
    return result;
}

} // namespace

std::int32_t ProcedureLineCount(std::string_view text) {
    return std::int32_t(ProcedureLines(text).size());
}

ConfigReadResult ReadConfiguration(const IniDocument& doc, const InstallSettings& install,
                                   int screenPixelsPerInch, MainWindowProperties& main,
                                   Parameters& params, ConfigState& state) {
    // The settings are already in hand, so the lambda only returns them.
    return ReadWith(
        doc, [&]() -> const InstallSettings& { return install; }, screenPixelsPerInch, main, params,
        state);
}

IniEdits ConfigurationWrites(const InstallSettings& install, const WindowPlacement& placement,
                             const MainWindowProperties& main, const Parameters& params,
                             const ConfigState& state) {
    IniEdits edits;
    // Same order as ReadWith: placement, properties, head, procedure, silo bodies, tail, users.
    AddPlacementWrites(edits, kMain, placement);
    VisitProperties(PropertyWriter(edits), main);
    KeyWriter writer(edits);
    VisitHead(writer, params, state);
    WriteProcedure(edits, params);
    WriteSiloBins(edits, params);
    VisitTail(writer, params, state);
    WriteUsers(edits, install, state);
    return edits;
}

ConfigReadResult ConfigFile::Read(int screenPixelsPerInch, MainWindowProperties& main,
                                  Parameters& params, ConfigState& state) {
    IniDocument doc;
    ConfigReadResult result;
    try {
        // LoadIniFile may throw EConfigError; that and any EConfigError that leaves ReadWith are
        // caught below.
        doc = LoadIniFile(m_fileName);
        result = ReadWith(
            doc,
            [this]() -> const InstallSettings& {
                m_install = LoadInstallSettings(m_installFileName);
                return m_install;
            },
            screenPixelsPerInch, main, params, state);
    } catch (const EConfigError& e) {
        // Unlike a failure inside ReadWith, this one resets everything to defaults and drops the
        // partial result.
        params.SetDefaults();
        ResetState(state);
        result = ConfigReadResult{};
        result.Error = e.Message();
    }
    // m_finished and m_unfinished tell SaveAtClose whether it may write and, if not, why.
    m_finished = result.Finished;
    if (!m_finished) {
        // The file's name is added to the message so the user and the log know which file was read
        // only in part.
        result.Error += Format(" (файл конфигурации \"%s\")", {m_fileName});
        m_unfinished = result.Error;
    }
    return result;
}

bool ConfigFile::SaveAtClose(const WindowPlacement& placement, const MainWindowProperties& main,
                             const Parameters& params, const ConfigState& state) {
    if (!m_finished) {
        PostLog(Format("Файл конфигурации \"%s\" не записан: при запуске он прочитан не полностью "
                       "и запись заменила бы непрочитанные настройки. Причина: %s",
                       {m_fileName, m_unfinished}),
                lkError);
        return false;
    }
    // m_install is the one loaded during Read: m_finished is true only when ReadWith reached
    // ReadUsers, which loaded it.
    SaveIniFile(m_fileName, ConfigurationWrites(m_install, placement, main, params, state));
    return true;
}
