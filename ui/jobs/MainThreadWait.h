#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <functional>
#include <utility>

// Any thread: runs `call` on the main thread, through the application object. A worker thread
// holds a WorkerTicket (model/database/WorkerThreads.h), so the program does not begin to take
// the application object apart while the worker may still call this. A queued call also wakes a
// ServeEventsUntil.
template <typename Call>
void OnMainThread(Call call, Qt::ConnectionType type = Qt::QueuedConnection) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(call), type);
}

// Main thread: serves the event loop until `done()` holds or `timeout` has passed; true when
// done. A wait on a worker: it also ends at the bound of a system close (WorkerWaitBound), also one
// begun while it waits. It sleeps between events, so whatever makes `done()` true also queues a
// call to the main thread (OnMainThread). A plain loop rather than a nested QEventLoop, which
// returns at once while the application is quitting.
bool ServeEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
