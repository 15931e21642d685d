// The main window's controllers command.
#include "ui/FMain.h"

#include "exchange/CommPort.h"
#include "model/Parameters.h"
#include "ui/dialogs/FControllers.h"
#include "ui/dialogs/RefusedNumbers.h"

void TfmMain::acControllersExecute() {
    // Without the administrator's rule the command does nothing.
    if (!AdminRule())
        return;
    RControlService service(Port());
    TfmControllers dialog(
        service,
        [this](QWidget& parent, const QString& text) -> std::optional<bool> {
            const bool yes = prompts().Ask(&parent, PromptIcon::Question, text);
            // The system's close ends the box (CloseWhenFree): that is nobody's No.
            if (m_closeRequested)
                return std::nullopt;
            return yes;
        },
        this);
    TellRefusedNumbers(dialog, prompts());
    // The dialog starts from the controller settings held in Params; its changes are stored back
    // only when it ends accepted, so a cancel leaves Params as they were.
    dialog.SetSettings(ControllerSettings::From(Params));
    if (prompts().Exec(dialog) == QDialog::Accepted)
        dialog.Settings().StoreTo(Params);
}
