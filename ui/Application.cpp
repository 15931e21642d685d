#include "ui/Application.h"

#include "ui/Guarded.h"

TKelvoApplication::TKelvoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKelvoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}
