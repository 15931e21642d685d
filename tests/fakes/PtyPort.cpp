/*
 * Drives a pseudo-terminal as a port: the descriptor is opened non-blocking and raw, sends write
 * until done, and reads copy from a local buffer that Fill tops up, waiting with poll. A read's
 * deadline grows with its length, and bytes left unread stay buffered for the next read unless
 * m_purgeOnSend clears them on send.
 */
#include "fakes/PtyPort.h"

#include "exchange/CommPort.h"
#include "exchange/ExchangeErrors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyPort::PtyPort(const std::string& path, int readConstantMs, int readPerByteMs)
    : m_readConstantMs(readConstantMs), m_readPerByteMs(readPerByteMs) {
    // O_NONBLOCK lets Fill read without waiting and leaves all waiting to poll; O_NOCTTY keeps the
    // terminal from becoming the process's controlling one.
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        throw EPortException(path + ": " + std::strerror(errno));
    }
    termios tio{};
    tcgetattr(m_fd, &tio);
    // Raw mode passes frames byte for byte, without echo or character translation.
    cfmakeraw(&tio);
    tcsetattr(m_fd, TCSANOW, &tio);
}

PtyPort::~PtyPort() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void PtyPort::SetReadTimeout(int readConstantMs, int readPerByteMs) {
    m_readConstantMs = readConstantMs;
    m_readPerByteMs = readPerByteMs;
}

void PtyPort::Send(const std::uint8_t* buffer, std::size_t count) {
    // Late answers of an earlier request must not pass for this one.
    if (m_purgeOnSend) {
        tcflush(m_fd, TCIFLUSH);
        m_queue.clear();
        m_head = 0;
    }
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(m_fd, buffer + done, count - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            throw EPortException(std::string("Ошибка записи: ") + std::strerror(errno));
        } else {
            pollfd p{m_fd, POLLOUT, 0};
            // A whole second without room to write fails the send.
            if (::poll(&p, 1, 1000) == 0) {
                throw EPortException("Тайм-аут при передаче");
            }
        }
    }
}

bool PtyPort::Fill(int waitMs) {
    // Once the buffer is fully consumed it is reset, so it does not grow across reads.
    if (m_head == m_queue.size()) {
        m_queue.clear();
        m_head = 0;
    }
    std::uint8_t chunk[512];
    ssize_t n = ::read(m_fd, chunk, sizeof chunk);
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return false; // the line is gone (EIO after the simulator closed it)
    }
    if (n <= 0 && waitMs > 0) {
        pollfd p{m_fd, POLLIN, 0};
        int ready = ::poll(&p, 1, waitMs);
        if (ready > 0 && !(p.revents & POLLIN)) {
            return false; // hung up or broken
        }
        if (ready > 0) {
            n = ::read(m_fd, chunk, sizeof chunk);
        }
    }
    if (n > 0) {
        m_queue.insert(m_queue.end(), chunk, chunk + n);
    }
    return true;
}

int PtyPort::Read(std::uint8_t* buffer, std::size_t count) {
    using Clock = std::chrono::steady_clock;
    // For example, a 100 ms constant and 2 ms per byte give a 10-byte read 120 ms.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(m_readConstantMs + m_readPerByteMs * int(count));
    std::size_t got = 0;
    for (;;) {
        while (got < count && m_head < m_queue.size()) {
            buffer[got++] = m_queue[m_head++];
        }
        if (got == count) {
            return int(count);
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        std::size_t before = m_queue.size() - m_head;
        // Stops when the line is broken, or when the deadline has passed and the last Fill added
        // nothing; a negative time left becomes a Fill that does not wait.
        if (!Fill(int(std::max<long long>(left.count(), 0))) ||
            (m_queue.size() - m_head == before && Clock::now() >= deadline)) {
            break;
        }
    }
    throw EPortException(ShortReadText(got, count));
}
