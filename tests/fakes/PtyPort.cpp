#include "fakes/PtyPort.h"

#include "exchange/ExchangeErrors.h"
#include "fakes/FakePort.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyPort::PtyPort(const std::string& path, int readConstantMs, int readPerByteMs)
    : m_readConstantMs(readConstantMs), m_readPerByteMs(readPerByteMs) {
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        throw EPortException(path + ": " + std::strerror(errno));
    }
    termios tio{};
    tcgetattr(m_fd, &tio);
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
    tcflush(m_fd, TCIFLUSH); // late answers of an earlier request must not pass for this one
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(m_fd, buffer + done, count - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            throw EPortException(std::string("Ошибка записи: ") + std::strerror(errno));
        } else {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) == 0) {
                throw EPortException("Тайм-аут при передаче");
            }
        }
    }
}

int PtyPort::Read(std::uint8_t* buffer, std::size_t count) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(
                                             m_readConstantMs + m_readPerByteMs * int(count));
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = ::read(m_fd, buffer + got, count - got);
        if (n > 0) {
            got += std::size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break; // the line is gone (EIO after the simulator closed it)
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) > 0 && !(p.revents & POLLIN)) {
            break; // hung up or broken
        }
    }
    if (got != count) {
        throw EPortException(ReceivedCountText(got, count));
    }
    return int(count);
}
