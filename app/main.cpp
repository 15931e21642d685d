#include "ui/FMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvo"));
    QApplication::setOrganizationName(QStringLiteral("kelvo"));
    TfmMain window;
    window.show();
    return app.exec();
}
