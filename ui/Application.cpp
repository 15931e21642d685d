#include "ui/Application.h"

#include "ui/Fonts.h"
#include "ui/Guarded.h"
#include "ui/ProgramStyle.h"

TKelvoApplication::TKelvoApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InstallFontSubstitutions();
    InstallProgramStyle();
}

bool TKelvoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}
