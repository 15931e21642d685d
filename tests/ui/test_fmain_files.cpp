// The main window's data-file commands: open, save, save as, clear the archive and delete one
// poll, with the unsaved mark, the questions and the views they refresh. The file formats and
// whole-file writes have their own tests (tests/files); here the window's side is checked.
#include "PostedLines.h"
#include "UiFixture.h"
#include "fakes/ScratchMount.h"
#include "fakes/TreeFixture.h"
#include "model/base/DateTime.h"
#include "model/files/DataFile.h"
#include "model/base/SystemClose.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The window without its start-up: its views are stand-ins that record what was asked of them.
class FilesMain : public ScriptedMain {
public:
    using ScriptedMain::ScriptedMain;
    using TfmMain::acSaveDATExecute;

    std::vector<std::string> events;
    std::optional<TDateTime> selected;

protected:
    void ShowDataFileName() override { events.push_back("panel:" + Params.DataFile); }
    void ReselectCurrentCell() override { events.push_back("reselect"); }
    void ClearPollTimes() override { events.push_back("clearPollTimes"); }
    std::optional<TDateTime> SelectedPollTime() const override { return selected; }
    void RefreshSelection() override { events.push_back("refresh"); }
    void acExportExecute() override { events.push_back("export"); }
};

const TDateTime kNoon = EncodeDateTime(2024, 2, 1, 12, 0, 0, 0);

// Every sensor of every silo body gets the points at these millisecond offsets from noon, valued
// by its silo body.
void Fill(const SiloBinTree& tree, std::initializer_list<int> offsetsMs) {
    const ReadingRules rules = DefaultRules();
    for (TSiloBin* siloBin : tree) {
        for (int i = 0; i < siloBin->DevCount(); ++i) {
            const TDev& dev = siloBin->GetDev(i);
            for (int j = 0; j < dev.TITCount(); ++j) {
                std::vector<ArchPoint> arch;
                for (int offset : offsetsMs)
                    arch.push_back({10.0 * siloBin->No(), kNoon + offset / 86400000.0});
                dev.GetTIT(j)->LoadArch(std::move(arch), rules);
            }
        }
    }
}

int PointCount(const SiloBinTree& tree) {
    int count = 0;
    for (TSiloBin* siloBin : tree)
        for (int i = 0; i < siloBin->DevCount(); ++i)
            for (int j = 0; j < siloBin->GetDev(i).TITCount(); ++j)
                count += siloBin->GetDev(i).GetTIT(j)->ArchCount();
    return count;
}

std::vector<std::string> Events(std::initializer_list<const char*> names) {
    return std::vector<std::string>(names.begin(), names.end());
}

bool PutFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const QString kChooser = QStringLiteral("Файлы данных (*.dat);;Все файлы (*):dat");

} // namespace

class TestFMainFiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void saveEnabledByName_data();
    void saveEnabledByName();
    void saveFromCodeWhileDisabledDoesNothing();
    void saveWritesAndExports_data();
    void saveWritesAndExports();
    void failedWriteKeepsModified();
    void saveAsWritesACopy();
    void openAsksWhenModified_data();
    void openAsksWhenModified();
    void openMissingName();
    void closeSavesOrStaysOpen_data();
    void closeSavesOrStaysOpen();
    void autosaveCloseOnReadOnlyMount();
    void systemCloseSavesWithoutAsking_data();
    void systemCloseSavesWithoutAsking();
    void clearRetro_data();
    void clearRetro();
    void delTM_data();
    void delTM();
    void menus();

private:
    // A window with two silo bodies of one cable of two sensors, all points at noon and
    // noon + 1 min, unsaved, with an administrator logged in.
    std::unique_ptr<FilesMain> Window(const QStringList& arguments = {"kelvo"});
    QString Path(const char* name) const { return m_dir->filePath(QString::fromUtf8(name)); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PostedLines> m_lines;
};

void TestFMainFiles::init() {
    fixture::ClearProgramFolder();
    Params = Parameters{};
    Params.SetDefaults();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_lines = std::make_unique<PostedLines>();
}

void TestFMainFiles::cleanup() {
    m_lines.reset();
    m_dir.reset();
    ResetSystemCloseForTesting(); // a close the test began ends with it
}

std::unique_ptr<FilesMain> TestFMainFiles::Window(const QStringList& arguments) {
    auto window = std::make_unique<FilesMain>(arguments);
    window->SiloBins().Rebuild(TreeShape({{0}, {1}}, 1, 2));
    Fill(window->SiloBins(), {0, 60000});
    window->SetModified();
    window->State().Users.push_back(std::make_unique<TUser>("Admin", "1"));
    window->State().CurrentUser = window->State().Users.back().get();
    return window;
}

void TestFMainFiles::saveEnabledByName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("no name") << QString() << false;
    QTest::newRow("a name") << "a.dat" << true;
    QTest::newRow("a blank") << " " << true;
}

// "Сохранить" follows the data-file name alone; open, save as and clear are always there, also
// for an operator who is not an administrator.
void TestFMainFiles::saveEnabledByName() {
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    FilesMain window;
    Params.DataFile = name.toStdString();
    window.updateCommandStates();
    QCOMPARE(window.acSaveDAT->isEnabled(), enabled);
    QVERIFY(window.acOpenDAT->isEnabled());
    QVERIFY(window.acSaveAsDAT->isEnabled());
    QVERIFY(window.acClearRetro->isEnabled());
}

// The close query calls the save from code: without a name it writes nothing, posts nothing and
// keeps the measurements marked unsaved, whatever the action's last state was.
void TestFMainFiles::saveFromCodeWhileDisabledDoesNothing() {
    auto window = Window();
    Params.DataFile = "a.dat";
    window->updateCommandStates();
    QVERIFY(window->acSaveDAT->isEnabled());
    Params.DataFile.clear();
    Params.DBAutoExport = true;

    window->acSaveDATExecute();
    QVERIFY(!window->acSaveDAT->isEnabled());
    QVERIFY(window->Modified());
    QVERIFY(window->events.empty());
    QVERIFY(m_lines->Take().empty());
    QVERIFY(!QFile::exists(DataFilePath("a.dat")));
}

void TestFMainFiles::saveWritesAndExports_data() {
    QTest::addColumn<bool>("autoExport");
    QTest::newRow("automatic export") << true;
    QTest::newRow("no export") << false;
}

void TestFMainFiles::saveWritesAndExports() {
    QFETCH(bool, autoExport);
    auto window = Window();
    Params.DataFile = Path("a.dat").toStdString();
    Params.DBAutoExport = autoExport;
    window->updateCommandStates();

    window->acSaveDAT->trigger();
    QVERIFY(!window->Modified());
    QCOMPARE(window->events, autoExport ? Events({"export"}) : Events({}));
    QVERIFY(m_lines->Take().empty());

    // What was written reads back into a fresh tree whole.
    SiloBinTree read(window->SiloBins().Hard());
    QVERIFY(LoadDataFile(read, Params.DataFile, DefaultRules()).Complete);
    QCOMPARE(PointCount(read), 8);
}

// A path below a regular file cannot be created, also for root. One line, from the writer; the
// window adds none, exports nothing and keeps the mark. The failure is shown too: with the error
// list hidden the line alone would go unseen.
void TestFMainFiles::failedWriteKeepsModified() {
    auto window = Window();
    QFile plain(Path("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    Params.DataFile = Path("plain/a.dat").toStdString();
    Params.DBAutoExport = true;
    window->updateCommandStates();

    window->acSaveDAT->trigger();
    QVERIFY(window->Modified());
    QVERIFY(window->events.empty());
    const auto lines = m_lines->Take();
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0].first, int(lkError));
    QVERIFY2(QString::fromStdString(lines[0].second)
                 .startsWith("При записи файла \"" + Path("plain/a.dat") + "\" ошибка: "),
             lines[0].second.c_str());
    QCOMPARE(window->Script().boxes.size(), size_t(1));
    QCOMPARE(window->Script().boxes[0].icon, PromptIcon::Error);
    QCOMPARE(window->Script().boxes[0].text,
             "Результаты измерений не сохранены.\n" + QString::fromStdString(lines[0].second));

    // The same through "Сохранить как...".
    window->Script().saveName = Path("plain/b.dat");
    window->acSaveAsDAT->trigger();
    QVERIFY(window->Modified());
    QVERIFY(window->events.empty());
    QCOMPARE(m_lines->Take().size(), size_t(1));
    QCOMPARE(window->Script().boxes.size(), size_t(2));
    QVERIFY2(window->Script().boxes[1].text.contains("\"" + Path("plain/b.dat") + "\""),
             qPrintable(window->Script().boxes[1].text));
    QVERIFY(window->Script().unexpected.isEmpty());
}

// The copy is written and the mark cleared; the configured name and its panel stay, and the next
// "Сохранить" writes the configured file again. A cancelled choice changes nothing.
void TestFMainFiles::saveAsWritesACopy() {
    auto window = Window();
    Params.DataFile = Path("a.dat").toStdString();
    window->Script().saveName = Path("b.dat");

    window->acSaveAsDAT->trigger();
    QCOMPARE(window->Script().fileChoosers, QStringList{"save:" + kChooser});
    QVERIFY(QFile::exists(Path("b.dat")));
    QVERIFY(!QFile::exists(Path("a.dat")));
    QCOMPARE(Params.DataFile, Path("a.dat").toStdString());
    QVERIFY(!window->Modified());
    QVERIFY(window->events.empty());

    window->SetModified();
    window->Script().saveName.clear();
    window->acSaveAsDAT->trigger();
    QVERIFY(window->Modified());

    window->updateCommandStates();
    window->acSaveDAT->trigger();
    QVERIFY(QFile::exists(Path("a.dat")));
    QVERIFY(!window->Modified());
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestFMainFiles::openAsksWhenModified_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("writable"); // the configured data file can be written
    QTest::addColumn<bool>("saved");    // the configured file now holds the measurements
    QTest::addColumn<bool>("opened");   // the chooser was shown and the other file read
    QTest::newRow("Cancel") << int(PromptAnswer::Cancel) << true << false << false;
    QTest::newRow("No") << int(PromptAnswer::No) << true << false << true;
    QTest::newRow("Yes") << int(PromptAnswer::Yes) << true << true << true;
    QTest::newRow("Yes, the save fails") << int(PromptAnswer::Yes) << false << false << false;
}

// Unsaved measurements are offered for saving before another file replaces them.
void TestFMainFiles::openAsksWhenModified() {
    QFETCH(int, answer);
    QFETCH(bool, writable);
    QFETCH(bool, saved);
    QFETCH(bool, opened);
    // The other file: one point per sensor.
    {
        SiloBinTree other(TreeShape({{0}, {1}}, 1, 2));
        Fill(other, {0});
        SaveDataFile(other, Path("other.dat"));
    }
    auto window = Window();
    if (!writable) {
        QFile plain(Path("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    const QString current = Path(writable ? "a.dat" : "plain/a.dat");
    Params.DataFile = current.toStdString();
    window->Script().threeWay = {PromptAnswer(answer)};
    window->Script().openName = Path("other.dat");

    window->acOpenDAT->trigger();
    // The question, and for a failed save the box that names the file.
    QCOMPARE(window->Script().boxes.size(), size_t(writable ? 1 : 2));
    QVERIFY(window->Script().boxes[0].text.startsWith(
        "Результаты измерений не сохранены в архивном файле!"));
    if (!writable)
        QVERIFY2(window->Script().boxes[1].text.contains("\"" + current + "\""),
                 qPrintable(window->Script().boxes[1].text));
    QCOMPARE(QFile::exists(current), saved);
    QCOMPARE(window->Script().fileChoosers,
             opened ? QStringList{"open:" + kChooser} : QStringList{});
    QCOMPARE(PointCount(window->SiloBins()), opened ? 4 : 8);
    QCOMPARE(window->Modified(), !opened);
    QCOMPARE(Params.DataFile, (opened ? Path("other.dat") : current).toStdString());
    const std::vector<std::string> views = {"panel:" + Params.DataFile, "reselect"};
    QCOMPARE(window->events, opened ? views : Events({}));
    QVERIFY(window->Script().unexpected.isEmpty());
}

// A name typed for a file that does not exist becomes the data file: its read error is logged,
// the measurements stay in memory and stay marked unsaved, and "Сохранить" then creates it.
void TestFMainFiles::openMissingName() {
    auto window = Window();
    Params.DataFile = Path("a.dat").toStdString();
    window->Script().threeWay = {PromptAnswer::No};
    window->Script().openName = Path("new.dat");

    window->acOpenDAT->trigger();
    QCOMPARE(Params.DataFile, Path("new.dat").toStdString());
    QCOMPARE(PointCount(window->SiloBins()), 8);
    QVERIFY(window->Modified());
    const auto lines = m_lines->Take();
    QCOMPARE(lines.size(), size_t(1));
    QVERIFY(QString::fromStdString(lines[0].second)
                .startsWith("При чтении файла \"" + Path("new.dat") + "\" ошибка: "));

    window->updateCommandStates();
    window->acSaveDAT->trigger();
    QVERIFY(QFile::exists(Path("new.dat")));
    QVERIFY(!window->Modified());

    // Now nothing is unsaved: no question before the chooser, and a cancelled choice keeps all.
    window->Script().openName.clear();
    window->acOpenDAT->trigger();
    QCOMPARE(window->Script().boxes.size(), size_t(1));
    QCOMPARE(Params.DataFile, Path("new.dat").toStdString());
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestFMainFiles::closeSavesOrStaysOpen_data() {
    QTest::addColumn<QString>("dataFile");
    QTest::addColumn<QString>("saveAsName");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("written");
    QTest::newRow("configured file") << "a.dat" << QString() << true << "a.dat";
    QTest::newRow("write fails") << "plain/a.dat" << QString() << false << QString();
    QTest::newRow("no name: save as") << QString() << "b.dat" << true << "b.dat";
    QTest::newRow("no name: save as fails") << QString() << "plain/b.dat" << false << QString();
    QTest::newRow("no name: choice cancelled") << QString() << QString() << false << QString();
}

// The close question answered Yes: the window closes only when the measurements reached a file.
void TestFMainFiles::closeSavesOrStaysOpen() {
    QFETCH(QString, dataFile);
    QFETCH(QString, saveAsName);
    QFETCH(bool, closes);
    QFETCH(QString, written);
    QFile plain(Path("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    auto window = Window();
    Params.DataFile = dataFile.isEmpty() ? std::string() : Path(qPrintable(dataFile)).toStdString();
    window->Script().answers = {true};
    if (!saveAsName.isEmpty())
        window->Script().saveName = Path(qPrintable(saveAsName));
    // A failed write is shown: the operator stays.
    const bool failed = dataFile.startsWith("plain") || saveAsName.startsWith("plain");
    if (failed)
        window->Script().threeWay = {PromptAnswer::Cancel};

    QCOMPARE(window->close(), closes);
    QCOMPARE(window->Modified(), !closes);
    if (!written.isEmpty())
        QVERIFY(QFile::exists(Path(qPrintable(written))));
    QStringList files = {"plain"};
    if (!written.isEmpty())
        files.prepend(written);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), files);
    // A failed write is one line, the writer's, and one box that names the file.
    QCOMPARE(window->Script().boxes.size(), size_t(failed ? 2 : 1));
    if (failed) {
        const QString path = Path(qPrintable(dataFile.isEmpty() ? saveAsName : dataFile));
        QVERIFY2(window->Script().boxes[1].text.contains("\"" + path + "\""),
                 qPrintable(window->Script().boxes[1].text));
    }
    // (The configuration was never read here, so its refused write at the close is a line too.)
    const std::vector<std::string> errors = m_lines->OfKind(lkError);
    const auto writeErrors = std::count_if(errors.begin(), errors.end(), [](const auto& line) {
        return line.starts_with("При записи файла");
    });
    QCOMPARE(writeErrors, failed ? 1 : 0);
    QVERIFY(window->Script().unexpected.isEmpty());
}

// Autosave on, the data file on a read-only mount, the error list hidden, "Выход": the failure is
// shown with the file and the system's reason, and "Нет" closes without saving.
void TestFMainFiles::autosaveCloseOnReadOnlyMount() {
    QVERIFY(QDir(m_dir->path()).mkdir("ro"));
    ScratchMount mount(Path("ro"), 64 * 1024);
    KELVO_SKIP_UNLESS_MOUNTED(mount);
    QVERIFY(mount.MakeReadOnly());
    auto window = Window({"kelvo", "autosave"});
    Params.DataFile = Path("ro/a.dat").toStdString();
    window->Script().threeWay = {PromptAnswer::Cancel, PromptAnswer::No};

    QVERIFY(!window->close());
    QCOMPARE(window->Script().boxes.size(), size_t(1));
    const auto& box = window->Script().boxes[0];
    QCOMPARE(box.icon, PromptIcon::Error);
    QVERIFY2(box.text.contains(Path("ro/a.dat")) && box.text.contains(std::strerror(EROFS)),
             qPrintable(box.text));
    QVERIFY(window->close());
    QVERIFY(window->Modified());
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestFMainFiles::systemCloseSavesWithoutAsking_data() {
    QTest::addColumn<QString>("dataFile");
    QTest::addColumn<bool>("toDataFile"); // else to a new file in the program folder
    QTest::newRow("configured file") << "a.dat" << true;
    QTest::newRow("no name") << QString() << false;
    QTest::newRow("configured file cannot be written") << "plain/a.dat" << false;
}

// A close that the system asked for asks nothing and shows nothing: the measurements go to the
// data file, or to a new file in the program folder that a line names. A failed write is a line.
void TestFMainFiles::systemCloseSavesWithoutAsking() {
    QFETCH(QString, dataFile);
    QFETCH(bool, toDataFile);
    QVERIFY(PutFile(Path("plain"), "not a folder"));
    auto window = Window();
    Params.DataFile = dataFile.isEmpty() ? std::string() : Path(qPrintable(dataFile)).toStdString();
    SetClockForTesting([] { return EncodeDateTime(2026, 12, 13, 10, 0, 0, 0); });
    const QString rescue = ProgramFolder() + "/Измерения 13.12.2026 10-00-00.dat";
    // An older file of that name stays: the new one gets a number.
    QVERIFY(PutFile(rescue, "older"));
    const QString written = toDataFile ? QString::fromStdString(Params.DataFile)
                                       : ProgramFolder() + "/Измерения 13.12.2026 10-00-00 (2).dat";

    window->RequestClose();
    QVERIFY(window->close());
    SetClockForTesting({});
    QVERIFY(window->Script().boxes.empty());
    QVERIFY(window->Script().fileChoosers.isEmpty());
    QVERIFY(!window->Modified());
    SiloBinTree read(TreeShape({{0}, {1}}, 1, 2));
    QVERIFY(LoadDataFile(read, written.toStdString(), DefaultRules()).Complete);
    QCOMPARE(PointCount(read), 8);
    QCOMPARE(fixture::ReadAll(rescue), QByteArray("older"));
    const std::vector<std::string> errors = m_lines->OfKind(lkError);
    const auto named = std::count_if(errors.begin(), errors.end(), [&](const auto& line) {
        return QString::fromStdString(line).contains("\"" + written + "\"");
    });
    QCOMPARE(named, toDataFile ? 0 : 1);
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestFMainFiles::clearRetro_data() {
    QTest::addColumn<bool>("empty");
    QTest::newRow("points") << false;
    QTest::newRow("already empty") << true;
}

// Every silo body loses its points; the mark is set even when nothing was there; no question,
// no administrator needed.
void TestFMainFiles::clearRetro() {
    QFETCH(bool, empty);
    auto window = Window();
    Params.DataFile = Path("a.dat").toStdString();
    window->updateCommandStates();
    window->acSaveDAT->trigger();
    QVERIFY(!window->Modified());
    if (empty)
        Fill(window->SiloBins(), {});
    window->State().CurrentUser = nullptr;
    window->updateCommandStates();

    window->acClearRetro->trigger();
    QCOMPARE(PointCount(window->SiloBins()), 0);
    QVERIFY(window->Modified());
    QCOMPARE(window->events, Events({"clearPollTimes", "reselect"}));
    QVERIFY(window->Script().boxes.empty());
}

void TestFMainFiles::delTM_data() {
    QTest::addColumn<bool>("admin");
    QTest::addColumn<int>("selectedMs"); // offset from noon; -1: no entry selected
    QTest::addColumn<int>("left");       // points left in the whole tree
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("refreshed");
    // Per sensor: noon, noon + 0.999 s, noon + 1 s, noon + 1 min; four sensors.
    QTest::newRow("the poll at noon") << true << 0 << 8 << true << true;
    QTest::newRow("nothing in the window") << true << 30000 << 16 << false << true;
    QTest::newRow("no entry selected") << true << -1 << 16 << false << false;
    QTest::newRow("not an administrator") << false << 0 << 16 << false << false;
}

// The poll is removed from every silo body, not only the one shown: a point stamped exactly one
// second later stays.
void TestFMainFiles::delTM() {
    QFETCH(bool, admin);
    QFETCH(int, selectedMs);
    QFETCH(int, left);
    QFETCH(bool, modified);
    QFETCH(bool, refreshed);
    auto window = Window();
    Fill(window->SiloBins(), {0, 999, 1000, 60000});
    Params.DataFile = Path("a.dat").toStdString();
    window->updateCommandStates();
    window->acSaveDAT->trigger();
    QVERIFY(!window->Modified());
    if (!admin)
        window->State().Users.back()->IsAdmin = false;
    if (selectedMs >= 0)
        window->selected = kNoon + selectedMs / 86400000.0;
    window->updateCommandStates();
    QCOMPARE(window->acDelTM->isEnabled(), admin && selectedMs >= 0);

    // Triggered from code as the poll-time list's Delete key does, the handler checks the
    // administrator rule itself.
    window->acDelTM->setEnabled(true);
    window->acDelTM->trigger();
    QCOMPARE(PointCount(window->SiloBins()), left);
    QCOMPARE(window->Modified(), modified);
    QCOMPARE(window->events, refreshed ? Events({"refresh"}) : Events({}));
    if (left == 8) {
        for (TSiloBin* siloBin : window->SiloBins()) {
            const TTIT& tit = *siloBin->GetDev(0).GetTIT(1);
            QCOMPARE(tit.Arch()[0].Time, kNoon + 1000 / 86400000.0);
        }
    }
}

void TestFMainFiles::menus() {
    FilesMain window;
    const QList<QAction*> file = window.mnFile->actions();
    QCOMPARE(file.mid(0, 3),
             (QList<QAction*>{window.acOpenDAT, window.acSaveDAT, window.acSaveAsDAT}));
    QVERIFY(file[3]->isSeparator());
    QVERIFY(window.mnExchange->actions().contains(window.acClearRetro));
    QCOMPARE(window.acOpenDAT->text(), QStringLiteral("Открыть..."));
    QCOMPARE(window.acOpenDAT->statusTip(), QStringLiteral("Открыть файл данных"));
    QCOMPARE(window.acSaveDAT->text(), QStringLiteral("Сохранить"));
    QCOMPARE(window.acSaveAsDAT->text(), QStringLiteral("Сохранить как..."));
    QCOMPARE(window.acSaveAsDAT->statusTip(), QStringLiteral("Сохранить данные в файл"));
    QCOMPARE(window.acClearRetro->statusTip(), QStringLiteral("Очистить архив измерений"));
}

QTEST_MAIN(TestFMainFiles)
#include "test_fmain_files.moc"
