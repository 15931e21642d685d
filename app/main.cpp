#include "model/base/HugePages.h"
#include "model/database/WorkerThreads.h"
#include "model/log/LogHub.h"
#include "ui/Application.h"
#include "ui/FMain.h"
#include "ui/RunMainWindow.h"

int main(int argc, char* argv[]) {
    // Before anything is allocated: the archive's heap on huge pages (model/base/HugePages.h).
    RestartWithHugePageHeap(argv);
    TKelvoApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvo"));
    QApplication::setOrganizationName(QStringLiteral("kelvo"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(kProductName));

    LogHub logHub;
    TfmMain window(QCoreApplication::arguments());
    const int result = RunMainWindow(window, logHub);
    // A database worker still stuck in its driver must not run into the end of the program.
    EndWorkerThreads(result);
    return result;
}
