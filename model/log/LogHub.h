#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

// The receiving end of PostLog in the main thread. Created once in the main thread (before the
// main window); it installs itself as the PostLog sink and hands every line, with its kind, to one
// receiver through a queued call, so a worker thread never touches a window.
//
// Until a receiver is set, after it has been cleared, and after the hub itself is gone, a line is
// written straight to the "debug" log instead, so no line is lost. A failure of that write is not
// posted again (it would fail the same way); it goes to the developer's console.
class LogHub : public QObject {
    Q_OBJECT
public:
    // text is UTF-8; kind is one of LogKind (model/log/Log.h).
    using Receiver = std::function<void(const std::string& text, int kind)>;

    // Also points the named logs at the program folder (UseProgramFolderForLogs).
    explicit LogHub(QObject* parent = nullptr);
    // Lines still queued are delivered before the hub goes; later lines go to the "debug" log.
    ~LogHub() override;

    // Main thread only. An empty function clears the receiver.
    void SetReceiver(Receiver receiver);

    // Main thread, at the program's end: the lines still queued are handed over now, and every
    // later line goes straight to the "debug" log on the thread that posts it, since no event
    // loop will deliver it any more (the end may come by _exit, EndWorkerThreads).
    void WriteStraight();

    // Writes a line to the "debug" log; a failure goes to the console, never back to PostLog.
    static void WriteDebugLog(const std::string& text);

private:
    struct Shared;

    void Deliver(const std::string& text, int kind);

    std::shared_ptr<Shared> m_shared;
    Receiver m_receiver;
};
