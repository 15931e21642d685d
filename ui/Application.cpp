#include "ui/Application.h"

#include "ui/Fonts.h"
#include "ui/Guarded.h"

TKelvoApplication::TKelvoApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InstallFontSubstitutions();
}

bool TKelvoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}
