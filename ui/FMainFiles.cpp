#include "ui/FMain.h"

#include "model/Parameters.h"
#include "model/files/SiloBinsFile.h"
#include "ui/BesideEventLoop.h"
#include "ui/Guarded.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QMenu>

namespace {

// Both file choosers list the data files first and everything else second; a name typed without
// a suffix gets ".dat".
const QString kDataFileFilter = QStringLiteral("Файлы данных (*.dat);;Все файлы (*)");
const QString kDataFileSuffix = QStringLiteral("dat");

QString SaveFailedMessage(const std::string& line) {
    return QStringLiteral("Результаты измерений не сохранены.\n") + QString::fromStdString(line);
}

QString UnsavedBeforeOpen() {
    return QStringLiteral("Результаты измерений не сохранены в архивном файле!\n\n"
                          "Сохранить их перед открытием другого файла?");
}

} // namespace

void TfmMain::CreateFileCommands() {
    acOpenDAT =
        NewAction("acOpenDAT", QStringLiteral("Открыть..."), QStringLiteral("Открыть файл данных"));
    connect(acOpenDAT, &QAction::triggered, this,
            guarded([this] { ShowingSaveFailure([this] { acOpenDATExecute(); }); }));
    acSaveDAT = NewAction("acSaveDAT", QStringLiteral("Сохранить"),
                          QStringLiteral("Сохранить данные в файл"));
    connect(acSaveDAT, &QAction::triggered, this,
            guarded([this] { ShowingSaveFailure([this] { acSaveDATExecute(); }); }));
    acSaveAsDAT = NewAction("acSaveAsDAT", QStringLiteral("Сохранить как..."),
                            QStringLiteral("Сохранить данные в файл"));
    connect(acSaveAsDAT, &QAction::triggered, this,
            guarded([this] { ShowingSaveFailure([this] { acSaveAsDATExecute(); }); }));
    acClearRetro = NewAction("acClearRetro", QStringLiteral("Очистить архив"),
                             QStringLiteral("Очистить архив измерений"));
    connect(acClearRetro, &QAction::triggered, this, guarded([this] { acClearRetroExecute(); }));
    AdminCommand(acDelTM, &TfmMain::acDelTMExecute);
    acSaveDATUpdate();
    // A year of a large elevator takes longer to write than a window may stand still: the file
    // is written on a worker while the window keeps painting (and takes no input).
    m_files.SetWriteRunner([this](const std::function<void()>& write) { RunDataFileWrite(write); });

    QAction* first = mnFile->actions().isEmpty() ? nullptr : mnFile->actions().constFirst();
    mnFile->insertActions(first, {acOpenDAT, acSaveDAT, acSaveAsDAT});
    mnFile->insertSeparator(first);
    mnExchange->addAction(acClearRetro);
}

void TfmMain::RunDataFileWrite(const std::function<void()>& write) {
    // A close that the system asked for writes here: nobody waits for the window to paint, and
    // a thread or an event loop of the write's own could fail for want of a descriptor or a
    // process where the plain write still succeeds.
    if (m_closeRequested) {
        write();
        return;
    }
    RunBesideEventLoop(*this, write);
}

void TfmMain::acSaveDATUpdate() {
    acSaveDAT->setEnabled(m_files.CanSave());
}

// Start-up and "Открыть...": the measurements of Params.DataFile replace those in memory as far
// as the file reaches; a read error is logged by the reader and the views show what was read.
void TfmMain::LoadDataFile() {
    ShowDataFileName();
    m_files.Load();
    ReselectCurrentCell();
}

// Unsaved measurements are offered for saving first (Cancel keeps them and ends the command). A
// name that does not exist yet still becomes the data file: the next "Сохранить" creates it.
void TfmMain::acOpenDATExecute() {
    if (Modified()) {
        switch (m_prompts->AskYesNoCancel(BoxParent(), PromptIcon::Warning, UnsavedBeforeOpen())) {
        case PromptAnswer::Cancel:
            return;
        case PromptAnswer::Yes:
            if (!SaveOrSaveAs())
                return;
            break;
        case PromptAnswer::No:
            break;
        }
    }
    const QString name = m_prompts->OpenFileName(BoxParent(), kDataFileFilter, kDataFileSuffix);
    if (name.isEmpty())
        return;
    Params.SetDataFile(name.toStdString());
    LoadDataFile();
}

// Run from code (the close query, the question of "Открыть...") as well as from the menu, so the
// enabled state is brought up to date here: without a data-file name nothing is written.
void TfmMain::acSaveDATExecute() {
    acSaveDATUpdate();
    if (!acSaveDAT->isEnabled())
        return;
    FinishSave(m_files.Save());
}

// The chosen file is a copy: Params.DataFile and its panel stay, and the next "Сохранить" writes
// the configured file again.
bool TfmMain::SaveAsDAT() {
    const QString name = m_prompts->SaveFileName(BoxParent(), kDataFileFilter, kDataFileSuffix);
    if (name.isEmpty())
        return false;
    FinishSave(m_files.SaveAs(name.toStdString()));
    return true;
}

bool TfmMain::SaveOrSaveAs() {
    if (!m_files.CanSave())
        return SaveAsDAT();
    acSaveDATExecute();
    return true;
}

void TfmMain::acSaveAsDATExecute() {
    SaveAsDAT();
}

// The writer has already logged a failure; ESaveFailed stops whatever asked for the save (the
// close, the open) without a second line. The export runs only after a complete write.
void TfmMain::FinishSave(const DataFileCommands::Saved& saved) {
    if (!saved.Written)
        throw ESaveFailed(saved.Error);
    if (saved.Export)
        acExportExecute();
}

void TfmMain::ShowingSaveFailure(const std::function<void()>& command) {
    try {
        command();
    } catch (const ESaveFailed& e) {
        m_prompts->Tell(BoxParent(), PromptIcon::Error, SaveFailedMessage(e.Message()));
    }
}

void TfmMain::acClearRetroExecute() {
    m_files.ClearRetro();
    ClearPollTimes();
    ReselectCurrentCell();
}

// Removes the poll of the first selected poll-time entry from every silo body, not only the one
// shown. An averaging period of a day or more stops it before anything changes.
void TfmMain::acDelTMExecute() {
    if (!AdminRule())
        return;
    const std::optional<TDateTime> selected = SelectedPollTime();
    if (!selected)
        return;
    m_files.DelTM(selected);
    RefreshSelection();
}

// The calibration file is written from the silo bodies as they stand; a failed write is logged
// and leaves the previous file.
void TfmMain::FreeSiloBins() {
    ::FreeSiloBins(m_siloBins, SiloBinsPath());
}

// --- Hooks of the views that show the data: their parts fill them in ---
