#include "model/log/LogHub.h"

#include "model/log/Log.h"
#include "model/log/LogFile.h"
#include "model/log/LogFolder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QtGlobal>

#include <exception>
#include <mutex>

// What the sink shares with the hub: the sink may run on any thread at any time, also while the
// hub is being destroyed, so it reaches the hub only through this pointer under its lock.
struct LogHub::Shared {
    std::mutex mutex;
    LogHub* hub = nullptr;
};

LogHub::LogHub(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>()) {
    m_shared->hub = this;
    UseProgramFolderForLogs();
    SetLogSink([shared = m_shared](const std::string& text, int kind) {
        std::unique_lock lock(shared->mutex);
        if (LogHub* hub = shared->hub) {
            // Posting under the lock: once the destructor has cleared the pointer, no further
            // line can be queued to the dying object.
            QMetaObject::invokeMethod(
                hub, [hub, text, kind] { hub->Deliver(text, kind); }, Qt::QueuedConnection);
            return;
        }
        lock.unlock();
        WriteDebugLog(text);
    });
}

LogHub::~LogHub() {
    // Queued lines would be dropped with the object.
    WriteStraight();
}

void LogHub::WriteStraight() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->hub = nullptr;
    }
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void LogHub::SetReceiver(Receiver receiver) {
    m_receiver = std::move(receiver);
}

void LogHub::Deliver(const std::string& text, int kind) {
    if (!m_receiver) {
        WriteDebugLog(text);
        return;
    }
    // A copy, so that a receiver may replace or clear itself while it runs.
    Receiver receiver = m_receiver;
    try {
        receiver(text, kind);
    } catch (const std::exception& e) {
        // This runs from the event loop, which an exception must not cross.
        qWarning("log receiver failed: %s", e.what());
    }
}

void LogHub::WriteDebugLog(const std::string& text) {
    try {
        WriteLog("debug", text);
    } catch (const Exception& e) {
        qWarning("%s; line: %s", e.what(), text.c_str());
    }
}
