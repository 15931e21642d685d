/*
 * Implements the serial back end on a Linux descriptor. Open claims the device with flock and
 * TIOCEXCL, and ApplyLine writes the line through termios2, so the baud rate goes in as a plain
 * number. Each other call wraps one ioctl, read, write or ppoll. Every call after Open first
 * checks m_fd, answers EBADF while it is closed, and reports failure as an errno value rather than
 * by raising. Because the descriptor is non-blocking, Write and ReadSome return at once, and the
 * caller sleeps in Wait until the device is ready. Close undoes TIOCEXCL and resets m_fd to -1;
 * the destructor runs it.
 */
#include "exchange/SerialBackEnd.h"

// termios2 and BOTHER live in the kernel's header, which cannot be mixed with <termios.h>.
#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

namespace {

// Turns a system call's return into this file's result: errno only when the call returned a
// negative value, otherwise 0, so an old errno never follows a success.
int ErrnoOf(int rc) {
    return rc < 0 ? errno : 0;
}

} // namespace

PosixSerialBackEnd::~PosixSerialBackEnd() {
    Close();
}

int PosixSerialBackEnd::Open(const std::string& path) {
    // A second Open on an open object is refused instead of replacing the held descriptor, so the
    // caller must Close first.
    if (m_fd >= 0) {
        return EBUSY;
    }
    // O_NONBLOCK keeps open from waiting for modem carrier and makes later reads and writes return
    // at once. O_NOCTTY keeps the tty from becoming the controlling terminal, and O_CLOEXEC keeps
    // the descriptor out of child processes.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // Two copies of the program must never share the line; the lock dies with the descriptor.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A lock held elsewhere reports EWOULDBLOCK, mapped to EBUSY so every "already in use"
        // case looks the same. errno is read before close, which could overwrite it.
        int e = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return e;
    }
    // The lock comes first and this test second, so an ordinary file is rejected with ENOTTY
    // before any tty ioctl is tried on it.
    if (!::isatty(fd)) {
        ::close(fd);
        return ENOTTY;
    }
    // Keeps other programs from opening the device meanwhile; undone in Close, since the flag
    // stays on the tty after the last close.
    ::ioctl(fd, TIOCEXCL);
    m_fd = fd;
    return 0;
}

void PosixSerialBackEnd::Close() {
    if (m_fd < 0) {
        return;
    }
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

int PosixSerialBackEnd::ApplyLine(const LineSettings& line) {
    if (m_fd < 0) {
        return EBADF;
    }
    // The current termios2 is read first, so fields not assigned below (c_line, the other control
    // characters) keep their values.
    struct termios2 t {};
    if (::ioctl(m_fd, TCGETS2, &t) != 0) {
        return errno;
    }
    t.c_iflag = line.iflag;
    t.c_oflag = line.oflag;
    t.c_cflag = line.cflag;
    t.c_lflag = line.lflag;
    t.c_cc[VSTART] = line.vstart;
    t.c_cc[VSTOP] = line.vstop;
    // VMIN and VTIME both 0 make read return at once with whatever is buffered, possibly nothing;
    // all waiting is left to Wait.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    // Input and output speed get the same value, so the line never runs split rates.
    t.c_ispeed = line.baud;
    t.c_ospeed = line.baud;
    return ErrnoOf(::ioctl(m_fd, TCSETS2, &t));
}

int PosixSerialBackEnd::SetDtr(bool on) {
    if (m_fd < 0) {
        return EBADF;
    }
    int bit = TIOCM_DTR;
    // TIOCMBIS sets and TIOCMBIC clears only the named bit, so RTS stays as it was when DTR
    // changes, and the other way round.
    return ErrnoOf(::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit));
}

int PosixSerialBackEnd::SetRts(bool on) {
    if (m_fd < 0) {
        return EBADF;
    }
    int bit = TIOCM_RTS;
    return ErrnoOf(::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit));
}

int PosixSerialBackEnd::Purge(bool input, bool output) {
    if (m_fd < 0) {
        return EBADF;
    }
    if (!input && !output) {
        return 0;
    }
    // For example, input alone gives TCIFLUSH and both give TCIOFLUSH.
    int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return ErrnoOf(::ioctl(m_fd, TCFLSH, which));
}

SerialBackEnd::Transfer PosixSerialBackEnd::Write(const std::uint8_t* data, std::size_t count) {
    if (m_fd < 0) {
        return {0, EBADF};
    }
    ssize_t n = ::write(m_fd, data, count);
    if (n < 0) {
        // A full output buffer or an interrupted call comes back as 0 bytes with no error, so the
        // caller waits and retries rather than failing.
        if (errno == EAGAIN || errno == EINTR) {
            return {0, 0};
        }
        return {0, errno};
    }
    return {static_cast<std::size_t>(n), 0};
}

SerialBackEnd::Transfer PosixSerialBackEnd::ReadSome(std::uint8_t* data, std::size_t count) {
    if (m_fd < 0) {
        return {0, EBADF};
    }
    ssize_t n = ::read(m_fd, data, count);
    if (n < 0) {
        // As with Write, no data yet or a signal is 0 bytes without error; with VMIN and VTIME at
        // 0, an empty read also returns 0.
        if (errno == EAGAIN || errno == EINTR) {
            return {0, 0};
        }
        return {0, errno};
    }
    return {static_cast<std::size_t>(n), 0};
}

SerialBackEnd::WaitResult PosixSerialBackEnd::Wait(bool forWrite,
                                                   std::chrono::nanoseconds timeout) {
    if (m_fd < 0) {
        return {Ready::TimedOut, EBADF};
    }
    // A negative timeout is clamped to 0, which makes ppoll check once and return.
    if (timeout.count() < 0) {
        timeout = std::chrono::nanoseconds(0);
    }
    pollfd p{m_fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    timespec ts{};
    // Splits the nanoseconds for ppoll, keeping sub-millisecond precision: 1'500'000'000 ns
    // becomes 1 s plus 500'000'000 ns.
    ts.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(timeout.count() % 1'000'000'000);
    int rc = ::ppoll(&p, 1, &ts, nullptr);
    if (rc < 0) {
        // A signal is reported as a plain time-out with no error, so the caller's own deadline
        // decides whether to wait again.
        if (errno == EINTR) {
            return {Ready::TimedOut, 0};
        }
        return {Ready::TimedOut, errno};
    }
    if (rc == 0) {
        return {Ready::TimedOut, 0};
    }
    // Readiness is tested before the hang-up bits, so bytes still buffered when the other end went
    // away are read first.
    if (p.revents & (forWrite ? POLLOUT : POLLIN)) {
        return {Ready::Yes, 0};
    }
    // POLLNVAL means the kernel no longer has the descriptor open, reported as EBADF like any call
    // on a closed port.
    if (p.revents & POLLNVAL) {
        return {Ready::TimedOut, EBADF};
    }
    // POLLHUP or POLLERR without data: the device went away (a USB adapter unplugged, the other
    // end of a pseudo-terminal closed).
    return {Ready::HungUp, 0};
}

int PosixSerialBackEnd::OutputQueue(std::size_t& bytes) {
    if (m_fd < 0) {
        return EBADF;
    }
    int n = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &n) != 0) {
        return errno;
    }
    // A negative count from the driver reads as 0.
    bytes = n > 0 ? static_cast<std::size_t>(n) : 0;
    return 0;
}

int PosixSerialBackEnd::TransmitterEmpty(bool& empty) {
    if (m_fd < 0) {
        return EBADF;
    }
    unsigned int lsr = 0;
    if (::ioctl(m_fd, TIOCSERGETLSR, &lsr) != 0) {
        return errno;
    }
    // Only the TEMT bit of the line status register is kept.
    empty = (lsr & TIOCSER_TEMT) != 0;
    return 0;
}

int PosixSerialBackEnd::SetKernelRs485(bool on, bool rxDuringTx) {
    if (m_fd < 0) {
        return EBADF;
    }
    serial_rs485 conf{};
    // The driver's current RS-485 settings are read first, so flags and fields not touched here
    // are written back unchanged.
    if (::ioctl(m_fd, TIOCGRS485, &conf) != 0) {
        return errno;
    }
    if (on) {
        // RTS_ON_SEND, with RTS_AFTER_SEND cleared, drives RTS high while sending and low
        // afterwards.
        conf.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        conf.flags &= ~static_cast<__u32>(SER_RS485_RTS_AFTER_SEND);
        if (rxDuringTx) {
            conf.flags |= SER_RS485_RX_DURING_TX;
        } else {
            conf.flags &= ~static_cast<__u32>(SER_RS485_RX_DURING_TX);
        }
        // The driver releases RTS once the shift register is empty; no extra delay.
        conf.delay_rts_before_send = 0;
        conf.delay_rts_after_send = 0;
    } else {
        // Only the enable bit is cleared; the RTS and receive flags keep their earlier values.
        conf.flags &= ~static_cast<__u32>(SER_RS485_ENABLED);
    }
    return ErrnoOf(::ioctl(m_fd, TIOCSRS485, &conf));
}
