#include "exchange/window/WaitCursorHook.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>

void WaitCursorHook::Enter() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // A click that arrived meanwhile must not start another command under this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WaitCursorHook::Leave() {
    QGuiApplication::restoreOverrideCursor();
}
