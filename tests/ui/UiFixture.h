#pragma once

#include "fakes/TreeFixture.h"
#include "model/Parameters.h"
#include "model/ProgramFolder.h"
#include "model/base/Cp1251.h"
#include "model/base/DateTime.h"
#include "model/config/ConfigFile.h"
#include "model/config/ConfigPaths.h"
#include "model/config/IniStore.h"
#include "model/config/InstallSettings.h"
#include "ui/FMain.h"
#include "ui/Prompts.h"
#include "ui/dialogs/ConfigBackup.h"
#include "ui/dialogs/FBackup.h"
#include "ui/dialogs/FPassWord.h"
#include "ui/dialogs/FUser.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// The built-in administrator's first password.
inline const QString kAdminPassword =
    QString::fromUtf8(kDefaultAdminPassword.data(), qsizetype(kDefaultAdminPassword.size()));
// The day the window tests stand on: 13 December 2026, 10:00.
inline const TDateTime kToday = 46369 + 10.0 / 24;

// Answers every box and dialog from a script instead of a person, and records what was shown.
// A box or dialog that the script did not expect is answered No / Cancel and noted in
// `unexpected`, which every test checks is empty.
class ScriptedPrompts final : public Prompts {
public:
    struct Box {
        PromptIcon icon;
        QString text;
        bool question;
    };
    using DialogScript = std::function<int(QDialog&)>;

    std::vector<Box> boxes;
    std::deque<bool> answers;                   // one per question, in order
    std::deque<PromptAnswer> threeWay;          // one per Yes/No/Cancel question, in order
    std::deque<DialogScript> dialogs;           // one per dialog run, in order
    std::vector<std::string>* events = nullptr; // "dialog:<objectName>" is appended per dialog
    QString folder;                             // what the folder chooser returns
    QString openName;                           // what the open-file chooser returns
    QString saveName;                           // what the save-file chooser returns
    QStringList fileChoosers; // "open|save:<filter>:<default suffix>", one per chooser shown
    QStringList unexpected;
    int beeps = 0;                    // warning sounds
    std::function<void()> whileAsked; // runs once, while the next Yes/No/Cancel box is open
    // Runs once from a real modal box that the next Yes/No question opens, as a person's box
    // would be open; the answer is Yes when that box is accepted. A box nobody closes is
    // rejected after 3 s and noted in `unexpected`.
    std::function<void()> whileModal;

    bool Ask(QWidget*, PromptIcon icon, const QString& text) override {
        boxes.push_back({icon, text, true});
        if (whileModal) {
            QDialog box;
            QTimer::singleShot(0, &box, std::exchange(whileModal, {}));
            QTimer::singleShot(3000, &box, [this, &box, &text] {
                unexpected << "modal box left open: " + text;
                box.reject();
            });
            return box.exec() == QDialog::Accepted;
        }
        if (answers.empty()) {
            unexpected << "question: " + text;
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    PromptAnswer AskYesNoCancel(QWidget*, PromptIcon icon, const QString& text) override {
        boxes.push_back({icon, text, true});
        if (whileAsked)
            std::exchange(whileAsked, {})();
        if (threeWay.empty()) {
            unexpected << "question: " + text;
            return PromptAnswer::Cancel;
        }
        const PromptAnswer answer = threeWay.front();
        threeWay.pop_front();
        return answer;
    }
    void Tell(QWidget*, PromptIcon icon, const QString& text) override {
        boxes.push_back({icon, text, false});
    }
    int Exec(QDialog& dialog) override {
        if (events)
            events->push_back("dialog:" + dialog.objectName().toStdString());
        if (dialogs.empty()) {
            unexpected << "dialog: " + dialog.objectName();
            dialog.reject();
            return dialog.result();
        }
        DialogScript script = std::move(dialogs.front());
        dialogs.pop_front();
        return script(dialog);
    }
    QString ChooseFolder(QWidget*, const QString&) override { return folder; }
    QString OpenFileName(QWidget*, const QString& filter, const QString& suffix) override {
        fileChoosers << "open:" + filter + ":" + suffix;
        return openName;
    }
    QString SaveFileName(QWidget*, const QString& filter, const QString& suffix) override {
        fileChoosers << "save:" + filter + ":" + suffix;
        return saveName;
    }
    void Beep() override { ++beeps; }

    QStringList Texts() const {
        QStringList texts;
        for (const Box& box : boxes)
            texts << box.text;
        return texts;
    }
};

// Dialog scripts. Each acts on the dialog as the operator would and returns the dialog's result:
// a refused OK leaves the result at Rejected, as if the operator had given up.
namespace script {

inline ScriptedPrompts::DialogScript Cancel() {
    return [](QDialog& dialog) {
        dialog.reject();
        return dialog.result();
    };
}

// Chooses the entry `name` (none when it is not in the list) and types `password`.
inline ScriptedPrompts::DialogScript Login(const QString& name, const QString& password) {
    return [=](QDialog& dialog) {
        auto& login = dynamic_cast<TfmPasswordDlg&>(dialog);
        login.cbName->setCurrentIndex(login.cbName->findText(name));
        login.edPassword->setText(password);
        login.accept();
        return login.result();
    };
}

inline ScriptedPrompts::DialogScript Backup(const QString& folder) {
    return [=](QDialog& dialog) {
        auto& backup = dynamic_cast<TfmBackup&>(dialog);
        backup.edBackupDir->setText(folder);
        backup.accept();
        return backup.result();
    };
}

// Fills the user dialog and presses "Изменить" once.
inline ScriptedPrompts::DialogScript User(const QString& name, const QString& password,
                                          const QString& password1, bool admin) {
    return [=](QDialog& dialog) {
        auto& user = dynamic_cast<TfmUser&>(dialog);
        user.edUser->setText(name);
        user.edPassword->setText(password);
        user.edPassword1->setText(password1);
        user.chAdmin->setChecked(admin);
        user.accept();
        return user.result();
    };
}

} // namespace script

// The main window with its prompts answered by a script.
class ScriptedMain : public TfmMain {
public:
    explicit ScriptedMain(const QStringList& arguments = {QStringLiteral("kelvo")})
        : TfmMain(arguments, std::make_unique<ScriptedPrompts>()) {}

    ScriptedPrompts& Script() { return static_cast<ScriptedPrompts&>(prompts()); }
};

// The main window with its hooks recording their calls in order; the save hooks can be told to
// fail.
class TestMain : public ScriptedMain {
public:
    explicit TestMain(const QStringList& arguments = {QStringLiteral("kelvo")})
        : ScriptedMain(arguments) {
        Script().events = &events;
    }

    std::vector<std::string> events;
    std::function<void()> saveAction; // run by acSaveDATExecute
    std::function<void()> freeAction; // run by FreeSiloBins
    bool saveAsResult = true;         // what SaveAsDAT answers
    bool pollTimeSelected = false;
    bool restoringDuringLoad = false; // IsRestoring() seen by LoadDataFile
    int throwingWrites = 0;           // data-file writes still to fail with std::bad_alloc

protected:
    void SetPortActive(bool active) override {
        events.push_back(active ? "SetPortActive(true)" : "SetPortActive(false)");
    }
    void acMainViewExecute() override { events.push_back("acMainView"); }
    void ApplyHardConfig() override { events.push_back("ApplyHardConfig"); }
    void ApplyChartSettings() override { events.push_back("ApplyChartSettings"); }
    void LoadDataFile() override {
        restoringDuringLoad = IsRestoring();
        events.push_back("LoadDataFile");
    }
    void RepaintGrids() override { events.push_back("RepaintGrids"); }
    void WMResizeGrid() override { events.push_back("WMResizeGrid"); }
    void BuildPortMenu() override { events.push_back("BuildPortMenu"); }
    void acSaveDATExecute() override {
        events.push_back("acSaveDAT");
        if (saveAction)
            saveAction();
    }
    bool SaveAsDAT() override {
        events.push_back("SaveAsDAT");
        return saveAsResult;
    }
    void FreeSiloBins() override {
        events.push_back("FreeSiloBins");
        if (freeAction)
            freeAction();
    }
    bool PollTimeSelected() const override { return pollTimeSelected; }
    void RunDataFileWrite(const std::function<void()>& write) override {
        if (throwingWrites > 0) {
            --throwingWrites;
            throw std::bad_alloc();
        }
        TfmMain::RunDataFileWrite(write);
    }
};

// The main window without its start-up, an administrator logged in; every part runs as it is
// (the hardware configuration is applied for real), only the prompts are scripted.
class PlainMain : public ScriptedMain {
public:
    PlainMain() { State().CurrentUser = &m_admin; }
    using TfmMain::ApplyHardConfig;

private:
    TUser m_admin{"Admin", "1"};
};

namespace fixture {

inline QString ConfigPath() {
    return QString::fromStdString(ConfigFileName());
}

// Empties the program folder (the test's KELVO_HOME): no configuration, no "SiloBins.ini".
inline void ClearProgramFolder() {
    QDir folder(ProgramFolder());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(name);
    // The placements kept per user, too.
    QFile::remove(QString::fromStdString(PlacementFileName()));
}

// Writes a file whose text is given in UTF-8 and stored in code page 1251, as the
// configuration file is.
// Private to its owner, as the program keeps the configuration file (it holds the passwords).
inline void WriteCp1251(const QString& path, const std::string& utf8) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        qFatal("cannot write %s", qPrintable(path));
    const std::string bytes = Utf8ToCp1251(utf8);
    file.write(bytes.data(), qint64(bytes.size()));
}

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A configuration file with every default and these users (name, stored code), written the way
// the program writes it at the close.
inline void WriteConfigWithUsers(const std::vector<std::pair<std::string, std::string>>& users,
                                 TDateTime lastBackup = 0) {
    Parameters params;
    params.SetDefaults();
    ConfigState state;
    state.LastBackup = lastBackup;
    for (const auto& [name, code] : users)
        state.Users.push_back(std::make_unique<TUser>(name, code));
    SaveIniFile(ConfigFileName(), ConfigurationWrites(DefaultInstallSettings(), WindowPlacement{},
                                                      MainWindowProperties{}, params, state));
}

// The configuration's topology: one silo body per block list, `cables` cables a block, `sensors`
// sensors a cable, no outside-air sensor.
inline void UseTreeShape(std::vector<BlockInSiloBin> lists, int cables, int sensors) {
    HardConfig hard = TreeShape(std::move(lists), cables, sensors);
    hard.AirBlock = hard.AirCable = hard.AirSensor = -1;
    Params.Hard = hard;
}

// One turn of the event loop going idle.
inline void RunIdle() {
    emit QAbstractEventDispatcher::instance()->aboutToBlock();
}

inline std::vector<std::string> UserNames(const TfmMain& window) {
    std::vector<std::string> names;
    for (const auto& user : window.Users())
        names.push_back(user->Name);
    return names;
}

} // namespace fixture
