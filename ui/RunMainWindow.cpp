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

    if (!window.Startup()) {
        logHub.SetReceiver({});
        return 0;
    }
    if (started)
        started();
    const int result = QApplication::exec();
    window.FormDestroy();
    // Lines still queued reach the window's lists and log before it goes; later ones go straight
    // to the "debug" log.
    QCoreApplication::sendPostedEvents(&logHub, QEvent::MetaCall);
    logHub.SetReceiver({});
    return result;
}
