#include "ui/RunMainWindow.h"

#include "model/log/LogHub.h"
#include "ui/CloseSignals.h"
#include "ui/FMain.h"

#include <QApplication>
#include <QSessionManager>

int RunMainWindow(TfmMain& window, LogHub& logHub, const std::function<void()>& started) {
    logHub.SetReceiver(
        [&window](const std::string& text, int kind) { window.WMLogMessage(text, kind); });

    // The end of the session and the system's requests to stop run the ordinary close.
    TCloseSignals closeSignals;
    QObject::connect(&closeSignals, &TCloseSignals::Requested, &window, &TfmMain::RequestClose);
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.RequestClose(); });

    // Lines still queued reach the window's lists and log before it goes; later ones (a database
    // worker's, while the program waits for it to end) go straight to the "debug" log, since the
    // end may come by _exit before any event loop would deliver them.
    const auto finish = [&logHub] {
        logHub.WriteStraight();
        logHub.SetReceiver({});
    };
    if (!window.Startup()) {
        finish();
        return 0;
    }
    if (started)
        started();
    const int result = QApplication::exec();
    window.FormDestroy();
    finish();
    return result;
}
