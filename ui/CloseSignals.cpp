#include "ui/CloseSignals.h"

#include "model/base/SystemClose.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <cerrno>
#include <system_error>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char kSignalByte = 1;
constexpr char kQuitByte = 0; // the destructor's, to end the watcher

volatile std::sig_atomic_t g_writeFd = -1;

void OnSignal(int) {
    const int savedErrno = errno;
    // The mark first: a worker or a command that looks at it needs no other thread to have run.
    MarkSystemClose();
    const char byte = kSignalByte;
    // A full socket already holds a request; losing this byte loses nothing.
    [[maybe_unused]] const auto written = ::write(g_writeFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

TCloseSignals::TCloseSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_fds) != 0) {
        qWarning("TCloseSignals: socketpair failed (errno %d)", errno);
        return;
    }
    g_writeFd = m_fds[0];
    try {
        m_watcher = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
        // No thread to be had: the event loop reads the socket, so a signal that comes while the
        // main thread waits for a worker reaches the program only once that wait has ended.
        qWarning("TCloseSignals: no watcher thread; signals are read by the event loop");
        m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            if (Drain())
                Begin();
        });
    }

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &m_oldTerm);
    ::sigaction(SIGHUP, &action, &m_oldHup);
}

TCloseSignals::~TCloseSignals() {
    if (m_fds[0] < 0)
        return;
    ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    ::sigaction(SIGHUP, &m_oldHup, nullptr);
    g_writeFd = -1;
    if (m_watcher.joinable()) {
        const char byte = kQuitByte;
        while (::write(m_fds[0], &byte, 1) < 0 && errno == EINTR) {
        }
        m_watcher.join();
    }
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

// The watcher thread: waits for the handler's byte and begins the close from here, so that it
// also reaches a main thread that waits for a worker without serving its event loop.
void TCloseSignals::Watch() {
    for (;;) {
        pollfd readable{m_fds[1], POLLIN, 0};
        if (::poll(&readable, 1, -1) < 0 && errno != EINTR)
            return;
        if (Drain())
            Begin();
        if (m_quit)
            return;
    }
}

bool TCloseSignals::Drain() {
    bool signalled = false;
    char bytes[64];
    for (;;) {
        const auto got = ::read(m_fds[1], bytes, sizeof bytes);
        if (got <= 0)
            return signalled;
        for (auto i = 0; i < got; ++i) {
            if (bytes[i] == kQuitByte)
                m_quit = true;
            else
                signalled = true;
        }
    }
}

void TCloseSignals::Begin() {
    // Every worker's wait first (the poll's stop turns hasty), then the window's close.
    BeginSystemClose();
    QMetaObject::invokeMethod(
        this, [this] { emit Requested(); }, Qt::QueuedConnection);
}
