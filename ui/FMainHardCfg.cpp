// The main window's hardware-configuration command.
#include "ui/FMain.h"

#include "model/Parameters.h"
#include "ui/dialogs/FHardCfg.h"

void TfmMain::acHardCnfgExecute() {
    if (!AdminRule())
        return;
    const auto apply = [this] { ApplyHardConfig(); };
    // ExecuteHardCfg is handed Params.Hard and a callback that runs ApplyHardConfig on this
    // window.
    ExecuteHardCfg(prompts(), Params.Hard, apply, this);
}
