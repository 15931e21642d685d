#pragma once

#include <QObject>

#include <csignal>
#include <thread>

class QSocketNotifier;

// SIGTERM and SIGHUP (the session ends, the system shuts down, a supervisor stops the program)
// begin the system close and become the signal Requested() in the main thread. The handler marks
// the close (MarkSystemClose) and writes one byte to a socket pair: a signal handler may do no
// more than that. A watcher thread of this object reads the byte, begins the close for every
// wait (BeginSystemClose: a poll's worker stops in haste even while the main thread waits for
// it) and queues Requested, whose receiver runs the ordinary close. One instance at a time; the
// previous handlers come back when it is destroyed.
class TCloseSignals : public QObject {
    Q_OBJECT
public:
    explicit TCloseSignals(QObject* parent = nullptr);
    ~TCloseSignals() override;

signals:
    void Requested();

private:
    void Watch();
    // Empties the socket; true when a signal's byte was among its bytes.
    bool Drain();
    void Begin();

    int m_fds[2] = {-1, -1};
    std::thread m_watcher;
    bool m_quit = false;                   // read by the thread that drains the socket only
    QSocketNotifier* m_notifier = nullptr; // only when no watcher thread could be started
    struct sigaction m_oldTerm = {};
    struct sigaction m_oldHup = {};
};
