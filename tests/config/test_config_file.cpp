/*
 * Exercises the configuration file's read at start and save at close, through a ConfigFile that
 * init builds over a fresh temporary directory holding both the configuration file and the install
 * file. A test writes INI text, then calls Read, which fills the window properties, parameters and
 * state and reports the placement and whether reading finished. It then changes those members and
 * calls Save, which hands the same members to SaveAtClose. Checks look at the raw file bytes, at
 * single keys reloaded through LoadIniFile, or at a second Read. init resets every member first,
 * so nothing carries over from one test to the next.
 */
#include "model/config/ConfigFile.h"

#include "PostedLines.h"
#include "model/base/Cp1251.h"
#include "model/config/IniStore.h"
#include "model/config/PlacementStore.h"
#include "model/config/UserCipher.h"
#include "model/script/PSExpress.h"

#include <QtTest>

#include <csignal>
#include <functional>
#include <map>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The configuration file as the main window reads it at its first show and writes it at its
// close: every key, the silo bodies, the procedure, the users, "TfmMain", and the rules that keep
// a half-read or failing configuration from damaging the file.
class TestConfigFile : public QObject {
    Q_OBJECT
private slots:
    void init();

    void goldenFileReadAndWrittenBackUnchanged();
    void noFileGivesDefaultsAndTheWritersOrder();
    void values_data();
    void values();
    void valuesWrittenBackAsRead();
    void procedure_data();
    void procedure();
    void longerProcedureKeysStay();
    void procedureLimit_data();
    void procedureLimit();
    void siloBodies();
    void users();
    void deletedUsersLeaveNoKeys();
    void halfReadFileIsNeverWritten_data();
    void halfReadFileIsNeverWritten();
    void failedWriteKeepsTheOldFile();
    void othersWritesBetweenReadAndSaveSurvive();
    void mainSectionProperties();

private:
    std::string ConfigPath() const { return (m_dir->path() + "/kelvo.INI").toStdString(); }
    std::string InstallPath() const { return (m_dir->path() + "/kelvo.install").toStdString(); }
    // Writes the configuration file from UTF-8 text, in code page 1251.
    void WriteConfig(const char* utf8) const;
    // Writes the install file as given, without code-page conversion. The mode defaults to
    // owner-only, because a mode that lets others read the file makes Read stop unfinished, as one
    // half-read case shows.
    void WriteInstall(const char* text, mode_t mode = 0600) const;
    // Also stores the returned placement in m_placement, so a following Save writes back what was
    // read.
    ConfigReadResult Read();
    // Returns what SaveAtClose returns: false when it refuses to write. Some failures throw
    // EConfigError instead.
    bool Save();

    // Recreated by init for every test, so each test starts with no configuration file and a new
    // install file.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Rebuilt over the new paths by init. A test that needs a second program start replaces it
    // with a new instance.
    std::unique_ptr<ConfigFile> m_file;
    // Read fills these and Save takes them unchanged, so whatever a test changes between the two
    // calls is what the close writes.
    MainWindowProperties m_main;
    Parameters m_params;
    ConfigState m_state;
    // Set from the placement that Read returned, as the window would report it back. This is the
    // placement Save writes.
    WindowPlacement m_placement;
};

namespace {

// The pixels per inch passed to Read and put into every placement, so a restored placement is
// written back with the same density.
constexpr int kDpi = 96;

// The whole file as raw bytes, used to show that a file stayed byte for byte the same.
std::string FileBytes(const std::string& path) {
    std::string bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

// Creates or truncates the file, writes exactly the given bytes and sets the mode. A failed
// QVERIFY or QCOMPARE here returns only from this helper, so the test is marked failed but the
// caller carries on.
void PutFile(const std::string& path, const std::string& bytes, mode_t mode) {
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
    file.close();
    QCOMPARE(::chmod(path.c_str(), mode), 0);
}

// The value a key holds in the file now, as UTF-8.
QString Stored(const std::string& path, const char* section, const std::string& key) {
    // Reloads the file on every call, so it sees what the last Save left. "<missing>" keeps an
    // absent key distinct from an empty value.
    const auto raw = LoadIniFile(path).Value(section, key);
    return raw ? QString::fromStdString(Cp1251ToUtf8(*raw)) : QStringLiteral("<missing>");
}

// The placement as the ui would give it back after restoring `read`.
WindowPlacement PlacementOf(const PlacementRead& read) {
    // A missing rectangle or show state falls back to an empty rectangle and Normal.
    WindowPlacement p;
    p.Normal = read.Normal.value_or(WindowRect{});
    p.State = read.State.value_or(WindowShowState::Normal);
    p.PixelsPerInch = kDpi;
    return p;
}

// Keeps the order of the state's user list, which is the order the tests compare against.
QStringList UserNames(const ConfigState& state) {
    QStringList names;
    for (const auto& user : state.Users) {
        names << QString::fromStdString(user->Name);
    }
    return names;
}

} // namespace

// Runs before every test. The cipher key and administrator password written here are the ones the
// users test enciphers with and expects back.
void TestConfigFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = std::make_unique<ConfigFile>(ConfigPath(), InstallPath());
    m_main = MainWindowProperties{};
    m_params = Parameters{};
    m_state = ConfigState{};
    m_placement = WindowPlacement{};
    WriteInstall("[Install]\r\nCipherKey=abcdefghij\r\nAdminPassword=qwerty\r\n");
}

void TestConfigFile::WriteConfig(const char* utf8) const {
    PutFile(ConfigPath(), Utf8ToCp1251(utf8), 0600);
}

void TestConfigFile::WriteInstall(const char* text, mode_t mode) const {
    PutFile(InstallPath(), text, mode);
}

ConfigReadResult TestConfigFile::Read() {
    ConfigReadResult result = m_file->Read(kDpi, m_main, m_params, m_state);
    m_placement = PlacementOf(result.Placement);
    return result;
}

bool TestConfigFile::Save() {
    return m_file->SaveAtClose(m_placement, m_main, m_params, m_state);
}

void TestConfigFile::goldenFileReadAndWrittenBackUnchanged() {
    // Every key, an unknown section and comments, a stale "Процедура12" and "Силкорпус_03", a
    // user whose cipher text needs quotes: read at the start and written at the close, the file
    // stays byte for byte as it was.
    QFile fixture(KELVO_CONFIG_FIXTURE);
    // The fixture path comes from the build as KELVO_CONFIG_FIXTURE.
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const std::string golden = fixture.readAll().toStdString();
    PutFile(ConfigPath(), golden, 0600);

    const ConfigReadResult result = Read();
    QVERIFY2(result.Finished, result.Error.c_str());
    // The checks below sample keys from every section, not every key.
    QCOMPARE(m_state.LastBackup, EncodeDateTime(2026, 12, 13, 9, 5, 7, 0));
    QCOMPARE(m_params.Tmax, 35);
    QCOMPARE(m_params.ColorCheckT2, TColor(0xFF0000));
    QCOMPARE(m_params.CheckSpeed, 0.75);
    QCOMPARE(m_params.Requisites.Elevator, std::string("Элеватор №2"));
    QCOMPARE(m_params.Hard.SiloBinCount(), 2);
    QCOMPARE(m_params.Hard.BlockCount, 24);
    QCOMPARE(m_params.Hard.AirCable, 11);
    QVERIFY(m_state.ColorPrint);
    QVERIFY(!m_state.SortByNo);
    QCOMPARE(m_params.ProcedureText, std::string("begin\r\n  Result := (U1 - U2) / Ri;\r\nend;"));
    QCOMPARE(m_params.Hard.SiloBinBlocks(1), (BlockInSiloBin{10, 11, 12}));
    QCOMPARE(m_params.U2k, 1.25);
    QCOMPARE(int(m_params.PauseRequest), 50);
    QCOMPARE(int(m_params.ArchAddress), 1);
    QCOMPARE(m_params.AxisMax, 40.5);
    QCOMPARE(m_params.Lines[5].LineWidth, 6);
    QCOMPARE(m_params.Lines[5].Color, TColor(8421504));
    QVERIFY(m_params.Lines[5].ShowPoints);
    QCOMPARE(m_params.DBConnection,
             std::string("driver=QSQLITE;database=/srv/elevator/archive.db"));
    QVERIFY(m_params.DBAutoExport);
    QCOMPARE(m_params.AvgPeriod, 0);
    QCOMPARE(UserNames(m_state), (QStringList{"Admin", "Оператор", "їжак"}));
    QVERIFY(m_state.Users[0]->IsAdmin && !m_state.Users[1]->IsAdmin);
    QCOMPARE(m_state.Users[0]->Password, std::string("secret"));
    QCOMPARE(m_state.Users[1]->Password, std::string("смена 2"));
    QVERIFY(!m_state.CurrentUser); // an administrator was stored: none is added
    QCOMPARE(m_main.Port.Number, 3);
    QCOMPARE(m_main.Port.EofChar, 'Z');
    QCOMPARE(m_placement.State, WindowShowState::Maximized);
    QCOMPARE(m_placement.Normal, (WindowRect{10, 20, 810, 620}));

    // The writes alone, applied to the fixture, change nothing ...
    IniDocument doc = IniDocument::Parse(golden);
    // The install settings are those init wrote. Serializing back to the golden text therefore
    // also proves that the user keys encipher to the same text the fixture holds.
    ConfigurationWrites(InstallSettings{"abcdefghij", "qwerty"}, m_placement, m_main, m_params,
                        m_state)
        .ApplyTo(doc);
    QCOMPARE(doc.Serialize(), golden);
    // ... and neither does the close.
    QVERIFY(Save());
    QCOMPARE(FileBytes(ConfigPath()), golden);
}

void TestConfigFile::noFileGivesDefaultsAndTheWritersOrder() {
    // With neither file present, Read still finishes and falls back to the built-in cipher key and
    // administrator password, which are checked below.
    QFile::remove(QString::fromStdString(InstallPath()));
    const ConfigReadResult result = Read();
    QVERIFY(result.Finished);
    Parameters defaults;
    defaults.SetDefaults();
    QCOMPARE(m_params.ProcedureText, defaults.ProcedureText);
    // Beyond the procedure text, a few default values are checked directly.
    QCOMPARE(m_params.Hard.SiloBinCount(), 6);
    QCOMPARE(int(m_params.PauseOff), 4000);
    QCOMPARE(UserNames(m_state), QStringList{"Admin"});
    // The built-in administrator is added and made current because no administrator was stored.
    QVERIFY(m_state.CurrentUser == m_state.Users[0].get());
    QCOMPARE(m_state.CurrentUser->Password, std::string(kDefaultAdminPassword));

    QVERIFY(Save());
    struct stat st {};
    QCOMPARE(::stat(ConfigPath().c_str(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600)); // it holds reversible passwords

    const QString text = QString::fromStdString(Cp1251ToUtf8(FileBytes(ConfigPath())));
    QStringList sections;
    // Sections are found by their header lines after splitting on CR LF, so the list below is the
    // writer's own order for a new file.
    for (const QString& line : text.split("\r\n")) {
        if (line.startsWith('[')) {
            sections << line;
        }
    }
    QCOMPARE(sections,
             (QStringList{"[TfmMain]", "[Общие]", "[Реквизиты]", "[Конфигурация]", "[Силкорпус_01]",
                          "[Силкорпус_02]", "[Силкорпус_03]", "[Силкорпус_04]", "[Силкорпус_05]",
                          "[Силкорпус_06]", "[Пользователи]"}));
    // A blank line separates sections, and a backup date that was never set is written as the zero
    // date 30.12.1899.
    QVERIFY(text.contains("\r\n\r\n[Общие]\r\nПоследний бэкап=30.12.1899\r\nТмах=30\r\n"));
    // Procedure lines are stored with a leading dot, as the procedure cases below pin down.
    QVERIFY(text.contains("Процедура0=."));
    QVERIFY(text.contains("Cтрок в процедуре=")); // Latin C
    // A silo body with no blocks still gets its own section, containing Блоков=0.
    QVERIFY(text.contains("\r\nБлоков=0\r\n\r\n[Силкорпус_02]"));
    QCOMPARE(Stored(ConfigPath(), "Пользователи", "Count"), QString("1"));
    // User names are stored enciphered with the key in force, here the built-in one.
    QCOMPARE(LoadIniFile(ConfigPath()).Value("Пользователи", "Name0"),
             std::optional<std::string>(Encipher("Admin", kDefaultCipherKey)));

    // The next start reads "Admin" back as an ordinary stored user.
    m_file = std::make_unique<ConfigFile>(ConfigPath(), InstallPath());
    // A new ConfigFile stands for the next program start.
    QVERIFY(Read().Finished);
    QCOMPARE(UserNames(m_state), QStringList{"Admin"});
    QVERIFY(!m_state.CurrentUser);
}

// Each row writes one key and reads it through Read. Text that cannot be read leaves the field at
// its default, such as 30 for Тмах or 0.5 for CheckSpeed, as the rows with unreadable text show.
void TestConfigFile::values_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    const QString gen = "Общие", cfg = "Конфигурация";
    QTest::newRow("hex") << gen << "Тмах"
                         << "0x1F" << 31.0;
    QTest::newRow("hex without digits") << gen << "Тмах"
                                        << "0x" << 30.0;
    QTest::newRow("trailing letters") << gen << "Тмах"
                                      << "12abc" << 30.0;
    // A 16-bit field keeps the low bits: 70000 − 65536 = 4464, and −1 becomes 65535.
    QTest::newRow("16-bit keeps low bits") << cfg << "Пауза включения модуля"
                                           << "70000" << 4464.0;
    QTest::newRow("16-bit negative") << cfg << "Пауза отключения модуля"
                                     << "-1" << 65535.0;
    // An 8-bit field keeps the low bits as well: 300 − 256 = 44.
    QTest::newRow("8-bit keeps low bits") << cfg << "адрес контроллера ПИП"
                                          << "300" << 44.0;
    // Records per request are clamped to 1..5: 0 reads as 1 and 7 reads as 5.
    QTest::newRow("records per request 0 read as 1") << cfg << "Силосов в одном запросе ПИПа"
                                                     << "0" << 1.0;
    QTest::newRow("records per request 7 read as 5") << cfg << "Силосов в одном запросе ПИПа"
                                                     << "7" << 5.0;
    QTest::newRow("records per request 3") << cfg << "Силосов в одном запросе ПИПа"
                                           << "3" << 3.0;
    // A boolean is true for any non-zero integer. The word True is not an integer, so it gives the
    // default.
    QTest::newRow("Boolean 2") << gen << "UseCheckSpeed"
                               << "2" << 1.0;
    QTest::newRow("Boolean True: default") << gen << "UseCheckSpeed"
                                           << "True" << 0.0;
    // Both a comma and a point are accepted as the decimal separator, but trailing text makes the
    // float unreadable.
    QTest::newRow("float comma") << gen << "CheckSpeed"
                                 << "0,25" << 0.25;
    QTest::newRow("float point") << gen << "CheckSpeed"
                                 << "0.25" << 0.25;
    QTest::newRow("float unreadable") << gen << "CheckSpeed"
                                      << "0,25 C" << 0.5;
    QTest::newRow("float exponent") << cfg << "U1k"
                                    << "1E15" << 1e15;
    // A colour keeps all 32 bits: −2147483643 + 2^32 = 0x80000005.
    QTest::newRow("colour, all bits") << gen << "ColorX"
                                      << "-2147483643" << double(0x80000005u);
    QTest::newRow("quoted") << gen << "Температура число знаков"
                            << "\"2\"" << 2.0;
    // A date is day.month.year with an optional time. Year-first text is not accepted and leaves
    // 0.
    QTest::newRow("date and time")
        << gen << "Последний бэкап"
        << "13.12.2026 9:05:07" << EncodeDateTime(2026, 12, 13, 9, 5, 7, 0);
    QTest::newRow("date only") << gen << "Последний бэкап"
                               << "13.12.2026" << EncodeDate(2026, 12, 13);
    QTest::newRow("date unreadable") << gen << "Последний бэкап"
                                     << "2026-12-13" << 0.0;
    // The key is present, yet the field stays 0.
    QTest::newRow("averaging period not read") << gen << "Период усреднения"
                                               << "60" << 0.0;
}

void TestConfigFile::values() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(double, expected);
    // The file holds one section with one key, using CR LF endings.
    const QString file = "[" + section + "]\r\n" + key + "=" + text + "\r\n";
    WriteConfig(file.toUtf8().constData());
    QVERIFY(Read().Finished);
    const std::map<QString, std::function<double()>> fields = {
        {"Тмах", [&] { return double(m_params.Tmax); }},
        {"Пауза включения модуля", [&] { return double(m_params.PauseOn); }},
        {"Пауза отключения модуля", [&] { return double(m_params.PauseOff); }},
        {"Силосов в одном запросе ПИПа", [&] { return double(m_params.ArchSilosPerRequest); }},
        {"адрес контроллера ПИП", [&] { return double(m_params.ArchAddress); }},
        {"UseCheckSpeed", [&] { return double(m_params.UseCheckSpeed); }},
        {"CheckSpeed", [&] { return m_params.CheckSpeed; }},
        {"U1k", [&] { return m_params.U1k; }},
        {"ColorX", [&] { return double(m_params.ColorX); }},
        {"Температура число знаков", [&] { return double(m_params.Decimals); }},
        {"Последний бэкап", [&] { return m_state.LastBackup; }},
        {"Период усреднения", [&] { return double(m_params.AvgPeriod); }},
    };
    // The map picks the field that this row's key fills. at() throws for a key the map does not
    // list.
    QCOMPARE(fields.at(key)(), expected);
}

void TestConfigFile::valuesWrittenBackAsRead() {
    // A float written with a point is read, so the close writes its value, not the default.
    WriteConfig("[Общие]\r\nCheckSpeed=0.75\r\nColorX=-2147483643\r\n"
                "[Конфигурация]\r\nU1k=1.25\r\nМакс шкалы Т=1E15\r\n");
    QVERIFY(Read().Finished);
    QVERIFY(Save());
    // Floats are written back with a comma, and a large one in exponent form, whatever separator
    // the file had.
    QCOMPARE(Stored(ConfigPath(), "Общие", "CheckSpeed"), QString("0,75"));
    QCOMPARE(Stored(ConfigPath(), "Общие", "ColorX"), QString("-2147483643"));
    QCOMPARE(Stored(ConfigPath(), "Конфигурация", "U1k"), QString("1,25"));
    QCOMPARE(Stored(ConfigPath(), "Конфигурация", "Макс шкалы Т"), QString("1E15"));
}

// Each stored line gets a leading dot, so blank lines and lines starting with a dot survive the
// value trimming. A trailing break adds no line, and a lone CR or LF splits a line and comes back
// as CR LF.
void TestConfigFile::procedure_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("stored"); // "Процедура0", "Процедура1", ...
    QTest::addColumn<QString>("readBack");   // "" means the built-in default text
    QTest::newRow("leading blanks, empty middle line")
        << "  a := 1;\r\n\r\n\tb" << QStringList{".  a := 1;", ".", ".\tb"}
        << "  a := 1;\r\n\r\n\tb";
    QTest::newRow("trailing break dropped") << "a\r\nb\r\n" << QStringList{".a", ".b"} << "a\r\nb";
    QTest::newRow("lone CR and LF") << "a\rb\nc" << QStringList{".a", ".b", ".c"} << "a\r\nb\r\nc";
    QTest::newRow("line starting with a dot") << ".x" << QStringList{"..x"} << ".x";
    QTest::newRow("empty: the default") << "" << QStringList{} << "";
    QTest::newRow("one empty line") << "\r\n" << QStringList{"."} << "";
}

void TestConfigFile::procedure() {
    QFETCH(QString, text);
    QFETCH(QStringList, stored);
    QFETCH(QString, readBack);
    // Reading first gives Save a finished read, as at program start.
    QVERIFY(Read().Finished);
    m_params.ProcedureText = text.toStdString();
    QVERIFY(Save());
    // The line count key starts with a Latin C, as the writer spells it.
    QCOMPARE(Stored(ConfigPath(), "Конфигурация", "Cтрок в процедуре"),
             QString::number(stored.size()));
    for (int i = 0; i < stored.size(); ++i) {
        QCOMPARE(Stored(ConfigPath(), "Конфигурация", "Процедура" + std::to_string(i)), stored[i]);
    }
    QVERIFY(Read().Finished);
    if (readBack.isEmpty()) {
        // An empty text, or one empty line, comes back as what is stored: 0 lines give the
        // built-in default, 1 empty line an empty text.
        QCOMPARE(m_params.ProcedureText, stored.isEmpty() ? DefaultProcedureText() : std::string());
    } else {
        QCOMPARE(QString::fromStdString(m_params.ProcedureText), readBack);
    }
}

// Shrinking the procedure from ten lines to three leaves Процедура3..9 in the file. The read stops
// at the stored count, so those lines never reach the text.
void TestConfigFile::longerProcedureKeysStay() {
    QVERIFY(Read().Finished);
    m_params.ProcedureText = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10";
    QVERIFY(Save());
    m_params.ProcedureText = "a\r\nb\r\nc";
    QVERIFY(Save());
    QCOMPARE(Stored(ConfigPath(), "Конфигурация", "Процедура3"), QString(".4"));
    QCOMPARE(Stored(ConfigPath(), "Конфигурация", "Процедура9"), QString(".10"));
    QVERIFY(Read().Finished);
    QCOMPARE(m_params.ProcedureText, std::string("a\r\nb\r\nc"));
}

// Sizes around kMaxProcedureLines. A final break adds no line, so the editor's form counts the
// same as the bare one.
void TestConfigFile::procedureLimit_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("breakAtEnd"); // as the editor stores it
    QTest::newRow("one line") << 1 << false;
    QTest::newRow("one below the limit") << kMaxProcedureLines - 1 << true;
    QTest::newRow("at the limit") << kMaxProcedureLines << false;
    QTest::newRow("at the limit, as the editor stores it") << kMaxProcedureLines << true;
    QTest::newRow("one beyond the limit") << kMaxProcedureLines + 1 << true;
}

// Whatever procedure the writer stores, the reader reads back, and everything after it with it
// (the silo bodies, the rest of "Конфигурация", the users). A longer one the writer refuses before
// the file is touched.
void TestConfigFile::procedureLimit() {
    // Each generated line is different, so a dropped or repeated line shows up in the comparison.
    QFETCH(int, lines);
    QFETCH(bool, breakAtEnd);
    QVERIFY(Read().Finished);
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "  x := " + std::to_string(i) + ";";
        if (i + 1 < lines || breakAtEnd)
            text += "\r\n";
    }
    QCOMPARE(ProcedureLineCount(text), lines);
    m_params.ProcedureText = text;
    // Values stored after the procedure, to show the reader stays in step past the last procedure
    // line.
    m_params.Hard.SetSiloBinCount(2);
    m_params.Hard.SiloBinBlocks(1) = {7};
    m_params.DBTable = "after the procedure";
    m_state.Users.push_back(std::make_unique<TUser>("Keep", "1"));
    // A snapshot taken before the save, compared after a refused one.
    const std::string before = FileBytes(ConfigPath());

    if (lines > kMaxProcedureLines) {
        QVERIFY_THROWS_EXCEPTION(EConfigError, Save());
        QCOMPARE(FileBytes(ConfigPath()), before);
        return;
    }
    QVERIFY(Save());
    const ConfigReadResult read = Read();
    QVERIFY2(read.Finished, read.Error.c_str());
    // The text comes back without a trailing break, so the expected text drops its final CR LF.
    if (breakAtEnd)
        text.resize(text.size() - 2);
    QCOMPARE(m_params.ProcedureText, text);
    QCOMPARE(m_params.Hard.SiloBinBlocks(1), BlockInSiloBin{7});
    QCOMPARE(m_params.DBTable, std::string("after the procedure"));
    QVERIFY(UserNames(m_state).contains("Keep"));
}

void TestConfigFile::siloBodies() {
    // Section and key names match without letter case. Body 1 lacks Блок_00, which reads as 0.
    // Body 2 names no blocks, and body 3 has no section. Body 4 lies beyond the count of 3.
    WriteConfig("[Конфигурация]\r\nСилкорпусов=3\r\n"
                "[силкорпус_01]\r\nблоков=2\r\nБЛОК_01=7\r\n"
                "[Силкорпус_02]\r\nБлоков=3\r\n"
                "[Силкорпус_04]\r\nБлоков=1\r\nБлок_00=99\r\n");
    QVERIFY(Read().Finished);
    QCOMPARE(m_params.Hard.SiloBinCount(), 3);
    QCOMPARE(m_params.Hard.SiloBinBlocks(0), (BlockInSiloBin{0, 7})); // lower-case section
    QCOMPARE(m_params.Hard.SiloBinBlocks(1), (BlockInSiloBin{10, 11, 12}));
    QCOMPARE(m_params.Hard.SiloBinBlocks(2), BlockInSiloBin{});

    // Lowering the count to 2 before saving.
    m_params.Hard.SetSiloBinCount(2);
    QVERIFY(Save());
    // Silo body 4 was never read and stays; silo body 3 is no longer written.
    QCOMPARE(Stored(ConfigPath(), "Силкорпус_04", "Блок_00"), QString("99"));
    QVERIFY(!LoadIniFile(ConfigPath()).HasSection("Силкорпус_03"));
    QCOMPARE(Stored(ConfigPath(), "Силкорпус_02", "Блок_02"), QString("12"));
}

void TestConfigFile::users() {
    // Repeated and empty names are passed over; a missing code gives an operator without
    // password; with no administrator among them, the built-in one is added and current.
    const std::string key = "abcdefghij";
    // Names and passwords are enciphered from their code-page 1251 form with the key from init.
    const auto stored = [&](const char* text) { return Encipher(Utf8ToCp1251(text), key); };
    // Count is 5, so the sixth pair is never read. Name1 is empty and Name2 repeats Name0, so both
    // are skipped, while иван differs only in letter case and is kept. The first character of a
    // stored password is not part of the password: 0один gives один.
    const std::string file = Utf8ToCp1251("[Пользователи]") +
                             "\r\nCount=5\r\nName0=" + stored("Иван") +
                             "\r\nPsw0=" + stored("0один") + "\r\nName1=\r\nPsw1=" + stored("1x") +
                             "\r\nName2=" + stored("Иван") + "\r\nPsw2=" + stored("1два") +
                             "\r\nName3=" + stored("иван") + "\r\nName4=" + stored("Пётр") +
                             "\r\nPsw4=" + stored("0") + "\r\nName5=" + stored("Сверх") + "\r\n";
    PutFile(ConfigPath(), file, 0600);
    QVERIFY(Read().Finished);
    QCOMPARE(UserNames(m_state), (QStringList{"Иван", "иван", "Пётр", "Admin"}));
    QCOMPARE(m_state.Users[0]->Password, std::string("один"));
    QVERIFY(!m_state.Users[1]->IsAdmin && m_state.Users[1]->Password.empty());
    // The built-in administrator is appended last, with the install file's password.
    QVERIFY(m_state.CurrentUser == m_state.Users[3].get());
    QCOMPARE(m_state.CurrentUser->Password, std::string("qwerty"));

    QVERIFY(Save());
    // Once saved, that administrator is stored like any other user, so the next read adds none and
    // makes no one current.
    QVERIFY(Read().Finished);
    QCOMPARE(UserNames(m_state), (QStringList{"Иван", "иван", "Пётр", "Admin"}));
    QVERIFY(!m_state.CurrentUser);
}

void TestConfigFile::deletedUsersLeaveNoKeys() {
    QVERIFY(Read().Finished);
    m_state.Users.push_back(std::make_unique<TUser>("Оператор", "0смена"));
    m_state.Users.push_back(std::make_unique<TUser>("Наладчик", "1пароль"));
    QVERIFY(Save());
    QCOMPARE(Stored(ConfigPath(), "Пользователи", "Count"), QString("3"));
    // A stale key from an older file beyond the count goes as well.
    IniEdits stale;
    // Written straight to the file, as an older file might have a key beyond the count.
    stale.WriteRaw("Пользователи", "Psw7", "x");
    SaveIniFile(ConfigPath(), stale);

    // Keeps only the first user.
    m_state.Users.erase(m_state.Users.begin() + 1, m_state.Users.end());
    QVERIFY(Save());
    const IniDocument doc = LoadIniFile(ConfigPath());
    QCOMPARE(doc.Value("Пользователи", "Count"), std::optional<std::string>("1"));
    QVERIFY(doc.Value("Пользователи", "Name0") && doc.Value("Пользователи", "Psw0"));
    // Every numbered user key at or past the new count goes, whatever its index.
    for (const char* gone : {"Name1", "Psw1", "Name2", "Psw2", "Psw7"}) {
        QVERIFY2(!doc.Value("Пользователи", gone), gone);
    }
}

// Each row makes the read stop unfinished, either with a value out of range or with an install
// file others may read. The reason must appear both in the returned error and in the single logged
// line.
void TestConfigFile::halfReadFileIsNeverWritten_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("install"); // empty: the valid one of init()
    QTest::addColumn<QString>("reason");  // part of the logged line
    QTest::newRow("cables per block 13") << "[Конфигурация]\r\nТУРов=13\r\n"
                                         << ""
                                         << "Термоподвесок может быть от 1 до 12";
    QTest::newRow("silo bodies 0") << "[Конфигурация]\r\nСилкорпусов=0\r\n"
                                   << ""
                                   << "Силкорпусов";
    QTest::newRow("FormVersion -1") << "[TfmMain]\r\nFormVersion=-1\r\nPort_Number=5\r\n"
                                    << ""
                                    << "FormVersion";
    QTest::newRow("negative block count") << "[Силкорпус_02]\r\nБлоков=-1\r\n"
                                          << ""
                                          << "Силкорпус_02";
    QTest::newRow("a million blocks") << "[Силкорпус_01]\r\nБлоков=1000000\r\n"
                                      << ""
                                      << "от 0 до 256";
    QTest::newRow("procedure lines -1") << "[Конфигурация]\r\nCтрок в процедуре=-1\r\n"
                                        << ""
                                        << "Строк в процедуре";
    QTest::newRow("install file others may read") << "[Общие]\r\nТмах=40\r\n"
                                                  << "0644"
                                                  << "0600";
}

void TestConfigFile::halfReadFileIsNeverWritten() {
    QFETCH(QString, config);
    QFETCH(QString, install);
    QFETCH(QString, reason);
    // A user section is appended so the check on login can apply. The install mode, when given, is
    // octal text.
    WriteConfig((config + "[Пользователи]\r\nCount=1\r\nName0=x\r\n").toUtf8().constData());
    if (!install.isEmpty()) {
        QCOMPARE(::chmod(InstallPath().c_str(), mode_t(install.toUInt(nullptr, 8))), 0);
    }
    const std::string before = FileBytes(ConfigPath());

    const ConfigReadResult result = Read();
    QVERIFY(!result.Finished);
    QVERIFY2(QString::fromStdString(result.Error).contains(reason), result.Error.c_str());
    // A bad FormVersion rejects the placement and every stored property in that section, so
    // Port_Number=5 is not applied.
    if (config.contains("FormVersion")) {
        QVERIFY(!result.Placement.Accepted);
        QCOMPARE(m_main.Port.Number, 0); // not even the stored properties
    }
    QVERIFY(!m_state.CurrentUser); // no login can succeed

    // Collects the lines posted while the save runs, so its one error can be checked below.
    PostedLines lines;
    // A changed value shows that the file stays as it was even when there is something to write.
    m_params.Tmax = 99;
    QVERIFY(!Save());
    QCOMPARE(FileBytes(ConfigPath()), before);
    const auto errors = lines.OfKind(lkError);
    QCOMPARE(errors.size(), size_t(1));
    QVERIFY2(QString::fromStdString(errors[0]).contains(reason), errors[0].c_str());
    // The logged error also names the configuration file's path.
    QVERIFY(errors[0].find(ConfigPath()) != std::string::npos);
}

void TestConfigFile::failedWriteKeepsTheOldFile() {
    WriteConfig("[Общие]\r\nТмах=40\r\n");
    QVERIFY(Read().Finished);
    const std::string before = FileBytes(ConfigPath());

    // Caps the size of files this process may write, so the save fails partway. SIGXFSZ is ignored
    // so that the write fails with an error instead of ending the process.
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 256; // the whole configuration is far larger
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    // Save is expected to throw. If it returns instead, message stays empty and the check below
    // fails.
    try {
        Save();
    } catch (const EConfigError& e) {
        message = QString::fromStdString(e.Message());
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY2(message.contains(QString::fromStdString(ConfigPath())), qPrintable(message));
    QCOMPARE(FileBytes(ConfigPath()), before);
}

void TestConfigFile::othersWritesBetweenReadAndSaveSurvive() {
    // A section that this test's Read and Save never change. Another process rewrites it in
    // between.
    WriteConfig("[TfmHardCfg]\r\nFormVersion=0\r\nNormPos=1,1,2,2\r\n");
    QVERIFY(Read().Finished);
    // Another copy of the program closes a dialog after our start.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child saves as another running copy would. It exits with 1 on any exception and never
    // returns into the test framework.
    if (child == 0) {
        int rc = 0;
        try {
            PlacementStore(ConfigPath(), "TfmHardCfg")
                .Save(WindowPlacement{{100, 200, 500, 600}, WindowShowState::Normal, 120});
        } catch (...) {
            rc = 1;
        }
        ::_exit(rc);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The close writes onto the file as it is at save time, not onto the copy read at start, so
    // the other process's placement survives.
    QVERIFY(Save());
    QCOMPARE(Stored(ConfigPath(), "TfmHardCfg", "NormPos"), QString("100,200,500,600"));
    QCOMPARE(Stored(ConfigPath(), "TfmHardCfg", "PixelsPerInch"), QString("120"));
}

void TestConfigFile::mainSectionProperties() {
    // Each Port_ key is taken on its own. An unreadable or out-of-range value is ignored and
    // leaves the member as it was set before Read.
    WriteConfig("[TfmMain]\r\nPort_Number=3\r\nPort_ParamBaudRate=19200\r\nPort_is485=True\r\n"
                "Port_Echo=true\r\nPort_ParamByteSize=abc\r\nPort_ParamParity=300\r\n"
                "Port_ParamXonChar=AB\r\nPort_ParamXoffChar=S\r\nacShowErr_Checked=1\r\n");
    // Values set before Read reveal which keys were ignored.
    m_main.Port.ByteSize = 8;
    m_main.Port.Parity = 1;
    m_main.Port.XonChar = 'q';
    const ConfigReadResult result = Read();
    QVERIFY(result.Finished);
    QCOMPARE(m_main.Port.Number, 3);
    QCOMPARE(m_main.Port.BaudRate, 19200u);
    QVERIFY(m_main.Port.is485 && m_main.Port.Echo);
    QCOMPARE(int(m_main.Port.ByteSize), 8); // "abc" cannot be read back: ignored
    QCOMPARE(int(m_main.Port.Parity), 1);   // 300 does not fit a byte: ignored
    QCOMPARE(m_main.Port.XonChar, 'q');     // two characters: ignored
    QCOMPARE(m_main.Port.XoffChar, 'S');
    QVERIFY(!m_main.ShowErrChecked); // only "True" or "False"

    // A control character or a blank is not written. A printable character is written.
    m_main.Port.XonChar = '\x11';
    m_main.Port.XoffChar = ' ';
    m_main.Port.EvtChar = 'e';
    m_main.ShowErrChecked = true;
    QVERIFY(Save());
    const IniDocument doc = LoadIniFile(ConfigPath());
    // A control character or a blank is not written: the file keeps what it had.
    QCOMPARE(doc.Value("TfmMain", "Port_ParamXonChar"), std::optional<std::string>("AB"));
    QCOMPARE(doc.Value("TfmMain", "Port_ParamXoffChar"), std::optional<std::string>("S"));
    QVERIFY(!doc.Value("TfmMain", "Port_ParamErrorChar"));
    QCOMPARE(doc.Value("TfmMain", "Port_ParamEvtChar"), std::optional<std::string>("e"));
    QCOMPARE(doc.Value("TfmMain", "acShowErr_Checked"), std::optional<std::string>("True"));
    // ByteSize was ignored on read, so the close writes the member's value in place of abc.
    QCOMPARE(doc.Value("TfmMain", "Port_ParamByteSize"), std::optional<std::string>("8"));
    QCOMPARE(doc.Value("TfmMain", "Visible"), std::optional<std::string>("0"));
}

QTEST_GUILESS_MAIN(TestConfigFile)
#include "test_config_file.moc"
