// The temperature-state reports: the report table, the template's header texts, the preview page,
// the report options and the rate-of-change scan.
#include "ui/FMain.h"

#include "model/Parameters.h"
#include "model/log/Log.h"
#include "ui/Guarded.h"
#include "ui/Prompts.h"
#include "ui/dialogs/FReportTime.h"
#include "ui/dialogs/FSelTemperature.h"
#include "ui/dialogs/RefusedNumbers.h"
#include "ui/reports/ReportFile.h"
#include "ui/reports/ReportPages.h"
#include "ui/reports/ReportPreview.h"

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QMenu>
#include <QPalette>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kReportFilter = QStringLiteral("Файлы отчетов (*.frp);;Все файлы (*)");
const QString kReportSuffix = QStringLiteral("frp");
constexpr char kNoPollTime[] = "Не выбрано время опроса";
constexpr QSize kPrintPreviewSize(820, 900);

} // namespace

// Builds the preview page inside the pcMain stack, creates the report actions and places them in
// the menus, then calls ReportCommandsUpdate so that the enabled states and check marks are right
// from the start.
void TfmMain::CreateReportCommands() {
    m_frReport = TemperatureReportTemplate();

    tsPreView = new QWidget(pcMain);
    tsPreView->setObjectName("tsPreView");
    tsPreView->setWindowTitle(QStringLiteral("Предпросмотр"));
    frPreview1 = new ReportPreview(*m_prompts, tsPreView);
    auto* layout = new QVBoxLayout(tsPreView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frPreview1);
    pcMain->addWidget(tsPreView);
    // Closing the embedded preview returns to the main view.
    connect(frPreview1, &ReportPreview::closeRequested, this,
            guarded([this] { acMainViewExecute(); }));
    // Every page switch goes through ReportPageChanged, which refreshes the commands and can
    // rebuild the report.
    connect(pcMain, &QStackedWidget::currentChanged, this,
            guarded([this] { ReportPageChanged(); }));

    acPreview = NewAction("acPreview", QStringLiteral("Протокол состояния"),
                          QStringLiteral("Предварительный просмотр протокола"));
    connect(acPreview, &QAction::triggered, this, guarded([this] { acPreviewExecute(); }));
    acPevewErr = NewAction("acPevewErr", QStringLiteral("Протокол состояния (Ошибки)"),
                           QStringLiteral("Предварительный просмотр протокола (только ошибки)"));
    connect(acPevewErr, &QAction::triggered, this, guarded([this] { acPevewErrExecute(); }));
    acPrevewSelTemp =
        NewAction("acPrevewSelTemp", QStringLiteral("Протокол состояния (с выбором температур)"));
    connect(acPrevewSelTemp, &QAction::triggered, this,
            guarded([this] { acPrevewSelTempExecute(); }));
    acPrint = NewAction(
        "acPrint", QStringLiteral("Печать сохранённого протокола..."),
        QStringLiteral("Печать ранее сохранённого протокола температурного режима элеватора"));
    connect(acPrint, &QAction::triggered, this, guarded([this] { acPrintExecute(); }));

    acColorPrint = NewAction("acColorPrint", QStringLiteral("Цветная печать"));
    acColorPrint->setCheckable(true);
    connect(acColorPrint, &QAction::toggled, this,
            [this](bool checked) { m_state.ColorPrint = checked; });
    acSortByNo = NewAction("acSortByNo", QStringLiteral("Сортировать по по номеру силоса"));
    acSortByMB = NewAction("acSortByMB", QStringLiteral("Сортировать по местным блокам"));
    // Ticking one clears the other; clicking the ticked one clears it, leaving neither.
    auto* sortGroup = new QActionGroup(this);
    sortGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* sort : {acSortByNo, acSortByMB}) {
        sort->setCheckable(true);
        sortGroup->addAction(sort);
    }
    // The report reads only acSortByNo's tick (see FillReportData), and only that tick is kept in
    // m_state, so sorting by local blocks means just that sorting by number is off.
    acSortByNo->setChecked(m_state.SortByNo);
    connect(acSortByNo, &QAction::toggled, this,
            [this](bool checked) { m_state.SortByNo = checked; });

    miCheckChangeSpeed =
        NewAction("miCheckChangeSpeed", QStringLiteral("Проверить скорость изменения температуры"));
    // The separator placed before this item in pmArcTM is hidden too, so that no stray line shows
    // while the item is hidden.
    miCheckChangeSpeed->setVisible(false);
    connect(miCheckChangeSpeed, &QAction::triggered, this, guarded([this] {
                // With no poll time selected, the command does nothing.
                if (const std::optional<TDateTime> time = SelectedPollTime())
                    CheckChangeSpeed(*time);
            }));

    mnView->addAction(acPreview);
    mnView->addAction(acPevewErr);
    mnView->addAction(acPrevewSelTemp);
    // Beside the chart's print command when it is there, else first.
    const QList<QAction*> fileItems = mnFile->actions();
    // indexOf gives -1 when acPrintGraph is not in the menu, so value(0) puts acPrint first; with
    // the chart print at index 3, value(4) is the item after it, and when the chart print is last,
    // value() returns null and insertAction appends.
    const qsizetype chartPrint = fileItems.indexOf(acPrintGraph);
    mnFile->insertAction(fileItems.value(chartPrint + 1), acPrint);
    mnReport->insertActions(miReportTimeManual, {acSortByNo, acSortByMB});
    mnReport->addSeparator();
    mnReport->addAction(acColorPrint);
    pmArcTM->addSeparator()->setVisible(false);
    pmArcTM->addAction(miCheckChangeSpeed);
    ReportCommandsUpdate();
}

// One rule for the three report commands; the options may not change under a shown report.
// The stored check marks follow the configuration that Startup reads after the constructor.
void TfmMain::ReportCommandsUpdate() {
    // Calls made before CreateReportCommands has run find acPreview null and change nothing.
    if (!acPreview)
        return;
    const bool selected = PollTimeSelected();
    for (QAction* action : {acPreview, acPevewErr, acPrevewSelTemp})
        action->setEnabled(selected);
    mnReport->menuAction()->setEnabled(pcMain->currentWidget() != tsPreView);
    if (acColorPrint->isChecked() != m_state.ColorPrint)
        acColorPrint->setChecked(m_state.ColorPrint);
    if (acSortByNo->isChecked() != m_state.SortByNo)
        acSortByNo->setChecked(m_state.SortByNo);
}

// The flag is set only while setCurrentWidget emits currentChanged on the spot, so
// ReportPageChanged does not rebuild the full report over the one the command has just built.
// Showing a page that is already current emits nothing.
void TfmMain::ShowPageByCommand(QWidget* page) {
    m_pageByCommand = true;
    pcMain->setCurrentWidget(page);
    m_pageByCommand = false;
}

// The preview brought to front other than by a report command shows the full report.
void TfmMain::ReportPageChanged() {
    ReportCommandsUpdate();
    // Without a selected poll time, BuildReport throws Exception(kNoPollTime).
    if (pcMain->currentWidget() == tsPreView && !m_pageByCommand)
        BuildReport(false, 0, 0);
}

// Fills the header memos, then the data rows, then gives the preview the prepared report and a
// function for page changes. That function stores the new page in m_frReport and prepares again
// from the same rows and hook, so later builds keep the page.
void TfmMain::BuildReport(bool ErrorsOnly, int TMin, int TMax) {
    if (!SelectedPollTime())
        throw Exception(kNoPollTime);
    FillReportHeader(ErrorsOnly, TMin, TMax);
    FillReportData(ErrorsOnly, TMin, TMax);
    // Fields named TD plus a number are temperature cells: "TD3" gives mid(2) = "3", so index 2 is
    // passed. Other fields keep the cell that prepare made.
    const CellHook hook = [this](const ReportRow& row, const QString& field, ReportCell& cell) {
        if (field.startsWith(QLatin1String("TD")))
            cell = dmReportTD1GetText(row, field.mid(2).toInt() - 1);
    };
    frPreview1->SetReport(prepare(m_frReport, m_dmReport.Rows(), hook),
                          [this, hook](const ReportPage& page) {
                              m_frReport.Page = page;
                              return prepare(m_frReport, m_dmReport.Rows(), hook);
                          });
}

void TfmMain::FillReportHeader(bool ErrorsOnly, int TMin, int TMax) {
    const std::optional<TDateTime> pollTime = SelectedPollTime();
    if (!pollTime)
        throw Exception(kNoPollTime);
    // The report time defaults to the poll time. With the manual item ticked, the operator may
    // enter another one; cancelling that dialog keeps the poll time.
    TDateTime reportTime = *pollTime;
    // A ticked item works also while hidden from a non-administrator.
    if (miReportTimeManual->isChecked()) {
        TfmReportTime dialog(this);
        dialog.SetTime(*pollTime);
        if (m_prompts->Exec(dialog) == QDialog::Accepted)
            reportTime = dialog.ReportTime();
    }
    const ReportHeader header =
        MakeReportHeader(reportTime, {ErrorsOnly, TMin, TMax}, Params.Requisites);
    m_frReport.Memo(QStringLiteral("meTime")).Text = header.Time;
    ReportMemo& temp = m_frReport.Memo(QStringLiteral("meTemp"));
    temp.Visible = header.TempVisible;
    temp.Text = header.Temp;
    m_frReport.Memo(QStringLiteral("meError")).Visible = header.ErrorVisible;
    m_frReport.Memo(QStringLiteral("meRegion")).Text = header.Region;
    m_frReport.Memo(QStringLiteral("meArea")).Text = header.Area;
    m_frReport.Memo(QStringLiteral("meCity")).Text = header.City;
    m_frReport.Memo(QStringLiteral("meElevator")).Text = header.Elevator;
    // In the PageHeader and MasterData bands, memos with any frame are centred and memos without
    // frames are not.
    for (ReportMemo& memo : m_frReport.Memos) {
        if (memo.Band == QLatin1String("PageHeader") || memo.Band == QLatin1String("MasterData"))
            memo.Centred = memo.Frames != 0;
    }
}

void TfmMain::FillReportData(bool ErrorsOnly, int TMin, int TMax) {
    const std::optional<TDateTime> pollTime = SelectedPollTime();
    if (!pollTime)
        throw Exception(kNoPollTime);
    // The sort order comes from acSortByNo's tick alone.
    m_dmReport.Fill(m_siloBins, *pollTime, {ErrorsOnly, TMin, TMax},
                    ReportRules::From(Params, acSortByNo->isChecked()));
}

ReportCell TfmMain::dmReportTD1GetText(const ReportRow& row, int k) const {
    // The colour-print tick selects the cell rules. WindowColor is then replaced by the widget's
    // current Base palette colour.
    ReportCellRules rules = ReportCellRules::From(Params, acColorPrint->isChecked());
    rules.WindowColor = palette().color(QPalette::Base);
    return ReportCellOf(row, k, rules);
}

void TfmMain::acPreviewExecute() {
    BuildReport(false, 0, 0);
    ShowPageByCommand(tsPreView);
}

void TfmMain::acPevewErrExecute() {
    BuildReport(true, 0, 0);
    ShowPageByCommand(tsPreView);
}

void TfmMain::acPrevewSelTempExecute() {
    TfmSelTemperature dialog(this);
    TellRefusedNumbers(dialog, *m_prompts);
    if (m_prompts->Exec(dialog) != QDialog::Accepted)
        return;
    // The dialog's Min and Max values become TMin and TMax; ErrorsOnly stays false.
    BuildReport(false, dialog.edMin->value(), dialog.edMax->value());
    ShowPageByCommand(tsPreView);
}

void TfmMain::acPrintExecute() {
    const QString name = m_prompts->OpenFileName(this, kReportFilter, kReportSuffix);
    // An empty name means the file dialog was cancelled.
    if (name.isEmpty())
        return;
    // The loaded report is shown as saved. No re-prepare function is given, unlike in BuildReport.
    PreparedReport report = LoadPreparedReport(name);
    QDialog dialog(this);
    dialog.setObjectName("frPrintPreview");
    dialog.setWindowTitle(report.Title);
    auto* preview = new ReportPreview(*m_prompts, &dialog);
    preview->SetReport(std::move(report));
    // The preview's close request accepts the dialog; Exec's result is not used.
    connect(preview, &ReportPreview::closeRequested, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(preview);
    dialog.resize(kPrintPreviewSize);
    m_prompts->Exec(dialog);
}

void TfmMain::CheckChangeSpeed(TDateTime T) {
    // A warning appears only when the scan returns lines, one message line per entry.
    const QStringList lines = ChangeSpeedLines(m_siloBins, T, Params.CheckSpeed);
    if (!lines.isEmpty())
        m_prompts->Tell(BoxParent(), PromptIcon::Warning, lines.join(QLatin1Char('\n')));
}
