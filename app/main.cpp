#include "model/base/HugePages.h"
#include "model/log/LogHub.h"
#include "ui/Application.h"
#include "ui/CloseSignals.h"
#include "ui/FMain.h"

#include <QSessionManager>

int main(int argc, char* argv[]) {
    // Before anything is allocated: the archive's heap on huge pages (model/base/HugePages.h).
    RestartWithHugePageHeap(argv);
    TKelvoApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvo"));
    QApplication::setOrganizationName(QStringLiteral("kelvo"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(kProductName));

    LogHub logHub;
    TfmMain window(QCoreApplication::arguments());
    logHub.SetReceiver(
        [&window](const std::string& text, int kind) { window.WMLogMessage(text, kind); });

    // The end of the session and the system's requests to stop run the ordinary close.
    TCloseSignals closeSignals;
    QObject::connect(&closeSignals, &TCloseSignals::Requested, &window, &TfmMain::RequestClose);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.RequestClose(); });

    if (!window.Startup()) {
        logHub.SetReceiver({});
        return 0;
    }
    const int result = QApplication::exec();
    window.FormDestroy();
    // Lines still queued reach the window's lists and log before it goes; later ones go straight
    // to the "debug" log.
    QCoreApplication::sendPostedEvents(&logHub, QEvent::MetaCall);
    logHub.SetReceiver({});
    return result;
}
