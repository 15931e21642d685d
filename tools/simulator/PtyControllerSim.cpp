/*
 * Runs the in-memory controller on the master side of a pseudo-terminal. The constructor opens
 * both sides with raw settings on the slave, makes the master non-blocking and creates a wake-up
 * pipe. Start runs Run on its own thread; Run reads chunks from the master, passes them to Receive
 * and writes each Reply through Send. Stop sets the stop flag and writes a byte to the pipe, so
 * poll returns and any sleep ends within one step. Every write, Inject's included, goes through
 * WriteAll under one mutex.
 */
#include "tools/simulator/PtyControllerSim.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

// A request whose bytes stop arriving for this long is dropped, so one broken frame cannot
// swallow the next request.
constexpr auto kStaleFrame = std::chrono::milliseconds(500);

std::runtime_error SysError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

PtyControllerSim::PtyControllerSim() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) {
        throw SysError("posix_openpt");
    }
    char name[128] = {};
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
        ptsname_r(m_master, name, sizeof name) != 0) {
        // The error is built before close, which could overwrite errno.
        auto e = SysError("pseudo-terminal");
        ::close(m_master);
        throw e;
    }
    m_slavePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        auto e = SysError("open " + m_slavePath);
        ::close(m_master);
        throw e;
    }
    // Raw bytes both ways: no echo, no CR/LF translation, no signal characters.
    termios tio{};
    tcgetattr(m_slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_slave, TCSANOW, &tio);
    // Non-blocking, so Run's read and WriteAll's write never hang; a full line shows up as EAGAIN,
    // and WriteAll then waits in poll.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        auto e = SysError("pipe2");
        ::close(m_slave);
        ::close(m_master);
        throw e;
    }
}

PtyControllerSim::~PtyControllerSim() {
    Stop();
    // Stop comes first because the thread still reads and writes m_master.
    for (int fd : {m_wake[0], m_wake[1], m_slave, m_master}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void PtyControllerSim::Start() {
    if (m_thread.joinable()) {
        return;
    }
    // A wake-up left by an earlier Stop would end the new thread at once.
    std::uint8_t drain[16];
    while (::read(m_wake[0], drain, sizeof drain) > 0) {
    }
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void PtyControllerSim::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    m_stop = true;
    std::uint8_t b = 1;
    [[maybe_unused]] auto n = ::write(m_wake[1], &b, 1);
    m_thread.join();
}

void PtyControllerSim::Inject(const SimBytes& bytes) {
    WriteAll(bytes.data(), bytes.size(), 0);
}

void PtyControllerSim::Run() {
    std::uint8_t chunk[4096];
    auto lastByte = SimClock::now();
    while (!m_stop) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // The 200 ms timeout lets the loop see m_stop even when no wake-up byte arrives.
        int n = ::poll(fds, 2, 200);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Any event on the pipe ends the thread, whether a byte or an error.
        if (fds[1].revents) {
            break;
        }
        if (!(fds[0].revents & POLLIN)) {
            continue;
        }
        ssize_t got = ::read(m_master, chunk, sizeof chunk);
        if (got <= 0) {
            continue;
        }
        auto now = SimClock::now();
        // Bytes at 0 ms and then at 600 ms: 600 > 500, so the first part is dropped before the new
        // chunk is scanned.
        if (now - lastByte > kStaleFrame) {
            DropPartialFrame();
        }
        lastByte = now;
        for (const Reply& reply : Receive({chunk, std::size_t(got)}, now)) {
            // Replies still queued from this chunk are not sent once stopping.
            if (m_stop) {
                break;
            }
            Send(reply);
        }
    }
}

void PtyControllerSim::Send(const Reply& reply) {
    // What goes out at once and an answer that follows without delay go in one write, so a
    // reader never sees the line idle between the two.
    if (reply.delayMs > 0 || reply.byteGapMs > 0) {
        WriteAll(reply.atOnce.data(), reply.atOnce.size(), 0);
        // A delay cut short by Stop drops the answer; the echo has already gone out.
        if (reply.answer.empty() || (reply.delayMs > 0 && !SleepMs(reply.delayMs))) {
            return;
        }
        WriteAll(reply.answer.data(), reply.answer.size(), reply.byteGapMs);
        return;
    }
    SimBytes out = reply.atOnce;
    out.insert(out.end(), reply.answer.begin(), reply.answer.end());
    WriteAll(out.data(), out.size(), 0);
}

void PtyControllerSim::WriteAll(const std::uint8_t* data, std::size_t count, int gapMs) {
    std::lock_guard lock(m_writeMutex);
    std::size_t done = 0;
    while (done < count && !m_stop) {
        if (gapMs > 0 && !SleepMs(gapMs)) {
            return;
        }
        // With a gap, each write carries one byte, so each byte gets its own pause: 10 bytes at 5
        // ms take at least 50 ms.
        std::size_t chunk = gapMs > 0 ? 1 : count - done;
        ssize_t n = ::write(m_master, data + done, chunk);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        // Any other write error abandons the rest of the bytes.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        }
        // Waits up to 20 ms for room, then tries again while not stopping.
        pollfd out{m_master, POLLOUT, 0};
        ::poll(&out, 1, 20);
    }
}

bool PtyControllerSim::SleepMs(int ms) {
    auto until = SimClock::now() + std::chrono::milliseconds(ms);
    while (!m_stop) {
        auto left = until - SimClock::now();
        if (left <= SimClock::duration::zero()) {
            return true;
        }
        // Sleeps in steps of at most 5 ms, so a Stop ends the wait within about 5 ms.
        std::this_thread::sleep_for(
            std::min<SimClock::duration>(left, std::chrono::milliseconds(5)));
    }
    return false;
}
