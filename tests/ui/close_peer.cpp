// The program's main window in a process of its own, run as app/main.cpp runs it (the
// application object, then RunMainWindow: the log hub, the close signals and the session's close
// request, Startup, the event loop, FormDestroy), for the test of the close that the system asks
// for (test_system_close). Only what a person would do is scripted: the login as the built-in
// administrator, and "Полный обмен" once the window is up. Lines on stdout:
//   polling   the poll is about to start
//   polled    it has ended and the measurements are unsaved
//   box: <text>   at the end, for every box and question that was shown (none may be)
// The program folder comes from KELVO_HOME, the port's device from KELVO_PORT_<n>.
#include "UiFixture.h"
#include "model/log/LogHub.h"
#include "ui/Application.h"
#include "ui/FMain.h"
#include "ui/RunMainWindow.h"

#include <QAction>
#include <QDialog>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class PeerMain final : public TfmMain {
public:
    explicit PeerMain(std::unique_ptr<ScriptedPrompts> prompts)
        : TfmMain(QCoreApplication::arguments(), std::move(prompts)) {}
    using TfmMain::acFullExchg;
};

} // namespace

int main(int argc, char* argv[]) {
    TKelvoApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvo"));
    QApplication::setOrganizationName(QStringLiteral("kelvo"));

    auto prompts = std::make_unique<ScriptedPrompts>();
    const ScriptedPrompts& shown = *prompts;
    // The login, then the polling window, which runs as it does for a person.
    prompts->dialogs = {script::Login("Admin", kAdminPassword),
                        [](QDialog& dialog) { return dialog.exec(); }};
    LogHub logHub;
    PeerMain window(std::move(prompts));
    const int result = RunMainWindow(window, logHub, [&window] {
        QTimer::singleShot(0, &window, [&window] {
            window.updateCommandStates();
            if (!window.acFullExchg->isEnabled()) {
                Say("not ready");
                return;
            }
            Say("polling");
            window.acFullExchg->trigger();
            Say(window.Modified() ? "polled" : "not modified");
        });
    });
    for (const auto& box : shown.boxes)
        Say(("box: " + box.text.toStdString()).c_str());
    return result;
}
