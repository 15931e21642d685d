// The main window's settings commands: set points and colours, particulars, the calculation
// procedure, the averaging period, the display precision, the chart lines and the about box.

#include "ui/FMain.h"

#include "model/Parameters.h"
#include "ui/Guarded.h"
#include "ui/dialogs/SettingsCommands.h"
#include "ui/grids/CableGridRules.h"
#include "ui/grids/CableGridView.h"

#include <QAction>
#include <QMenu>

void TfmMain::CreateSettingsCommands() {
    AdminCommand(acMaxT, &TfmMain::acMaxTExecute);
    AdminCommand(acSetProp, &TfmMain::acSetPropExecute);
    AdminCommand(acExecProc, &TfmMain::acExecProcExecute);
    // On no menu and without a shortcut: the operator cannot run it.
    AdminCommand(acTimePeriod, &TfmMain::acTimePeriodExecute);

    asPrecision = NewAction("asPrecision", QStringLiteral("Отображение температур..."));
    connect(asPrecision, &QAction::triggered, this, guarded([this] { asPrecisionExecute(); }));
    acGraphParam = NewAction("acGraphParam", QStringLiteral("Настройка графиков..."),
                             QStringLiteral("Установка параметров отображения графиков"));
    connect(acGraphParam, &QAction::triggered, this, guarded([this] { acGraphParamExecute(); }));
    acAbout =
        NewAction("acAbout", QStringLiteral("О себе..."), QStringLiteral("Иформация о программе"));
    connect(acAbout, &QAction::triggered, this, guarded([this] { acAboutExecute(); }));

    mnSettings->insertActions(acEdit, {asPrecision, acGraphParam});
    mnHelp->addAction(acAbout);
}

void TfmMain::acMaxTExecute() {
    if (!AdminRule() || !RunSetMaxT(prompts(), Params, this))
        return;
    // The grids take the colours and set points at their next drawing; the Tmax label at once.
    // The cable grid keeps its own copy of them, the sensor grid reads them as it draws.
    ShowMaxT();
    grDT->SetBandColours(BandColoursOf(Params));
    RepaintGrids();
}

void TfmMain::acSetPropExecute() {
    if (AdminRule() && RunProperties(prompts(), Params, this))
        updateCommandStates(); // the particulars enable the polling commands
}

void TfmMain::acExecProcExecute() {
    // The next reading compiles the new text; a text that does not compile shows up there.
    if (AdminRule())
        RunExecProc(prompts(), Params, this);
}

void TfmMain::acTimePeriodExecute() {
    if (!AdminRule() || !RunTimePeriod(prompts(), Params, this))
        return;
    RecalcShownSiloBin();
    RefreshSelection();
}

void TfmMain::asPrecisionExecute() {
    if (RunPrecision(prompts(), Params, this))
        RepaintGrids();
}

void TfmMain::acGraphParamExecute() {
    if (RunGraphParam(prompts(), Params, this))
        ApplyChartSettings();
}

void TfmMain::acAboutExecute() {
    RunAbout(prompts(), this);
}
