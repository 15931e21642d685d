/*
 * Runs each settings dialog modally through Prompts, as a local object destroyed on return. The
 * steps go in this order: build the dialog, hook TellRefusedNumbers where the dialog has number
 * fields, copy the settings in, run it, and copy back only on QDialog::Accepted.
 * TellRefusedNumbers comes right after construction, so the fields it searches for already exist,
 * and before Exec, so refusals during the run are told.
 */
#include "ui/dialogs/SettingsCommands.h"

#include "model/Parameters.h"
#include "ui/Prompts.h"
#include "ui/dialogs/FAbout.h"
#include "ui/dialogs/FExecProc.h"
#include "ui/dialogs/FGraphParam.h"
#include "ui/dialogs/FPrecision.h"
#include "ui/dialogs/FProperties.h"
#include "ui/dialogs/FSetMaxT.h"
#include "ui/dialogs/FTimePeriod.h"
#include "ui/dialogs/RefusedNumbers.h"

#include <QSpinBox>

bool RunSetMaxT(Prompts& prompts, Parameters& params, QWidget* parent) {
    TfmSetMaxT dialog(parent);
    TellRefusedNumbers(dialog, prompts);
    dialog.CopyIn(params);
    if (prompts.Exec(dialog) != QDialog::Accepted)
        return false;
    dialog.CopyOut(params);
    return true;
}

// No TellRefusedNumbers here, so a Refused signal from a field of this dialog reaches no warning
// box.
bool RunProperties(Prompts& prompts, Parameters& params, QWidget* parent) {
    TfmProperties dialog(parent);
    dialog.CopyIn(params.Requisites);
    if (prompts.Exec(dialog) != QDialog::Accepted)
        return false;
    dialog.CopyOut(params.Requisites);
    return true;
}

bool RunExecProc(Prompts& prompts, Parameters& params, QWidget* parent) {
    // This dialog is also given `prompts` itself, unlike the other dialogs here.
    TfmExecProc dialog(prompts, parent);
    dialog.CopyIn(params.ProcedureText);
    if (prompts.Exec(dialog) != QDialog::Accepted)
        return false;
    // The text returned by the dialog replaces ProcedureText whole.
    params.ProcedureText = dialog.ProcedureText();
    return true;
}

bool RunTimePeriod(Prompts& prompts, Parameters& params, QWidget* parent) {
    TfmTimePeriod dialog(parent);
    TellRefusedNumbers(dialog, prompts);
    // The period is set on the widget edAvarage directly, not through a CopyIn.
    dialog.edAvarage->setValue(params.AvgPeriod);
    if (prompts.Exec(dialog) != QDialog::Accepted)
        return false;
    params.AvgPeriod = dialog.edAvarage->value();
    return true;
}

bool RunPrecision(Prompts& prompts, Parameters& params, QWidget* parent) {
    TfmPrecision dialog(parent);
    TellRefusedNumbers(dialog, prompts);
    dialog.CopyIn(params.Decimals);
    if (prompts.Exec(dialog) != QDialog::Accepted)
        return false;
    params.Decimals = dialog.Decimals();
    return true;
}

void RunAbout(Prompts& prompts, QWidget* parent) {
    TAboutForm dialog(parent);
    // The result of Exec is ignored: this dialog copies nothing back.
    prompts.Exec(dialog);
}

bool RunGraphParam(Prompts& prompts, Parameters& params, QWidget* parent) {
    TfmGraphParam dialog(parent);
    TellRefusedNumbers(dialog, prompts);
    dialog.CopyIn(params.AxisMin, params.AxisMax, params.Lines);
    if (prompts.Exec(dialog) != QDialog::Accepted)
        return false;
    // All three values are read while the dialog still exists, before it is destroyed on return.
    params.AxisMin = dialog.AxisMin();
    params.AxisMax = dialog.AxisMax();
    params.Lines = dialog.Series();
    return true;
}

std::optional<DetalTITResult>
RunDetalTIT(Prompts& prompts, const std::vector<SensorCorrection>& sensors, QWidget* parent) {
    TfmDetalTIT dialog(parent);
    TellRefusedNumbers(dialog, prompts);
    dialog.CopyIn(sensors);
    if (prompts.Exec(dialog) != QDialog::Accepted)
        return std::nullopt;
    // Both values are read from the live dialog before it is destroyed.
    return DetalTITResult{dialog.CopyOut(), dialog.AllDevices()};
}
