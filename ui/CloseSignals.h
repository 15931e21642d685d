#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// SIGTERM and SIGHUP (the session ends, the system shuts down, a supervisor stops the program)
// become the signal Requested() in the main thread, through a socket pair that the handler
// writes one byte to: a signal handler may do no more than that. The receiver runs the ordinary
// close. One instance at a time; the previous handlers come back when it is destroyed.
class TCloseSignals : public QObject {
    Q_OBJECT
public:
    explicit TCloseSignals(QObject* parent = nullptr);
    ~TCloseSignals() override;

signals:
    void Requested();

private:
    void Drain();

    int m_fds[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_oldTerm = {};
    struct sigaction m_oldHup = {};
};
