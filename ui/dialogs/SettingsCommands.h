#pragma once

#include "ui/dialogs/FDetalTIT.h"

#include <optional>
#include <vector>

struct Parameters;
class Prompts;
class QWidget;

// The settings commands of the main window, one per dialog: each makes its dialog, copies the
// settings in, runs it through `prompts` and copies the values back only when it ends with OK
// (any other end, the close box and Esc included, changes nothing). Each answers whether OK
// ended it, so the caller refreshes what depends on the values. The administrator rule is the
// caller's to check.

bool RunSetMaxT(Prompts& prompts, Parameters& params, QWidget* parent);
bool RunProperties(Prompts& prompts, Parameters& params, QWidget* parent);
bool RunExecProc(Prompts& prompts, Parameters& params, QWidget* parent);
// Sets `AvgPeriod`; the caller then rebuilds the averaged points of the shown silo body.
bool RunTimePeriod(Prompts& prompts, Parameters& params, QWidget* parent);
// Sets `Decimals`; the caller then repaints the grids.
bool RunPrecision(Prompts& prompts, Parameters& params, QWidget* parent);
void RunAbout(Prompts& prompts, QWidget* parent);
// Sets `AxisMin`, `AxisMax` and `Lines`; the caller then applies the chart settings.
bool RunGraphParam(Prompts& prompts, Parameters& params, QWidget* parent);

struct DetalTITResult {
    std::vector<SensorCorrection> Sensors; // sensor 1 first, as many as were given (up to six)
    bool AllDevices = false; // "Применить ко всем выбранным ТУРам"
};
// The correction of the sensors of one cable; nothing unless OK ended the dialog.
std::optional<DetalTITResult>
RunDetalTIT(Prompts& prompts, const std::vector<SensorCorrection>& sensors, QWidget* parent);
