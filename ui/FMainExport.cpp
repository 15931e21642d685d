#include "ui/FMain.h"

#include "model/Parameters.h"
#include "model/database/ArchiveDatabase.h"
#include "model/database/TreeRows.h"
#include "model/log/Log.h"
#include "model/tree/ModelLock.h"
#include "model/tree/ReadingRules.h"
#include "ui/Guarded.h"
#include "ui/Prompts.h"
#include "ui/dialogs/FSelectTable.h"
#include "ui/jobs/FProgress.h"

#include <QAction>
#include <QMenu>

#include <memory>
#include <vector>

namespace {

// The silo bodies as the worker walks them, and held by it: a worker left behind after a stop
// keeps reading them (or finds it has been stopped) while the main thread may build new ones.
struct HeldSiloBins {
    explicit HeldSiloBins(const SiloBinTree& tree)
        : held(tree.Shared()), bins(tree.begin(), tree.end()) {}
    std::vector<std::shared_ptr<TSiloBin>> held;
    std::vector<TSiloBin*> bins;
};

} // namespace

void TfmMain::CreateExportCommands() {
    acExport = NewAction("acExport", QStringLiteral("Экспорт данных..."),
                         QStringLiteral("Экспорт архива в базу данных"));
    connect(acExport, &QAction::triggered, this, guarded([this] { acExportExecute(); }));
    acImport = NewAction("acImport", QStringLiteral("Импорт данных..."),
                         QStringLiteral("Импорт архива из базы данных"));
    connect(acImport, &QAction::triggered, this, guarded([this] { acImportExecute(); }));
    AdminCommand(acSelExportDB, &TfmMain::acSelExportDBExecute);

    // After the data-file commands, in a group of their own.
    const QList<QAction*> actions = mnFile->actions();
    const qsizetype saveAs = actions.indexOf(acSaveAsDAT);
    QAction* before = saveAs >= 0 && saveAs + 1 < actions.size() ? actions[saveAs + 1] : nullptr;
    mnFile->insertSeparator(before);
    mnFile->insertActions(before, {acExport, acImport});
}

void TfmMain::ReportDatabaseFailure(const QString& what, const std::string& reason) {
    const QString text = what + ": " + QString::fromStdString(reason);
    PostLog(text.toStdString(), lkError);
    m_prompts->Tell(BoxParent(), PromptIcon::Error, text);
}

// The whole archive appended to Params.DBTable; the model is only read. Also run after every
// save of a data file while Params.DBAutoExport is set. A failure (no connection, no table, a
// missing column, a lost connection) is told once, after the worker has ended; single refused
// rows are error lines of the writer and no failure.
void TfmMain::acExportExecute() {
    const std::string connection = Params.DBConnection;
    const std::string table = Params.DBTable;
    auto siloBins = std::make_shared<const HeldSiloBins>(m_siloBins);
    std::int64_t total = 0;
    {
        ModelReadGuard guard;
        for (TSiloBin* siloBin : siloBins->bins)
            for (int i = 0; i < siloBin->DevCount(); ++i)
                for (int j = 0; j < siloBin->GetDev(i).TITCount(); ++j)
                    total += siloBin->GetDev(i).GetTIT(j)->ArchCount();
    }
    const DbTimeouts timeouts = m_dbTimeouts;
    const ProgressOutcome outcome = RunWithProgress(
        *m_prompts, this, QStringLiteral("Экспорт архивных данных"), total,
        [siloBins, connection, table, timeouts](RowProgress& progress) {
            ExportArchive(siloBins->bins, connection, table, progress, timeouts);
        },
        {}, m_progressInterval);
    if (outcome.Error)
        ReportDatabaseFailure(QStringLiteral("Экспорт архивных данных не выполнен"),
                              *outcome.Error);
}

// The archive replaced by the table's rows. The worker counts the rows first, so the window is up
// (and "Прервать операцию" works) while a slow server answers; when the connection or the count
// fails, nothing has changed and nothing is refreshed. The worker reads the whole table before
// the first sensor changes, so a database error or a stop while reading leaves the archive as it
// was; once the window has closed no sensor changes any more. Past the count, whatever the end,
// the views are refreshed; the data is marked unsaved only when a sensor took the table's rows,
// and as the window hands the sensors back: a close that the system asks for during the import
// runs before this command ends, and must find them unsaved.
void TfmMain::acImportExecute() {
    const std::string connection = Params.DBConnection;
    const std::string table = Params.DBTable;
    auto siloBins = std::make_shared<const HeldSiloBins>(m_siloBins);
    const ReadingRules rules = ReadingRulesOf(Params);
    const DbTimeouts timeouts = m_dbTimeouts;
    const ProgressOutcome outcome = RunWithProgress(
        *m_prompts, this, QStringLiteral("Импорт архивных данных"), 0,
        [siloBins, connection, table, rules, timeouts](RowProgress& progress) {
            ImportArchive(siloBins->bins, connection, table, progress, rules, timeouts);
        },
        [this] { SetModified(); }, m_progressInterval);
    if (outcome.Total >= 0)
        ReselectCurrentCell();
    if (outcome.Error)
        ReportDatabaseFailure(QStringLiteral("Импорт архивных данных не выполнен"), *outcome.Error);
}

// The values reach the configuration file when the window writes it at the close.
void TfmMain::acSelExportDBExecute() {
    if (!AdminRule())
        return;
    TfmSelectTable dialog(this, *m_prompts, Params.DBConnection, Params.DBTable,
                          Params.DBAutoExport, m_dbTimeouts, m_dialogCommandTimeout);
    if (m_prompts->Exec(dialog) != QDialog::Accepted)
        return;
    Params.DBConnection = dialog.Connection().toStdString();
    Params.DBTable = dialog.Table().toStdString();
    Params.DBAutoExport = dialog.AutoExport();
}
