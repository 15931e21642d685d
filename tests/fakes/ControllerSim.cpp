/*
 * Simulates a controller on the master side of a pseudo-terminal. Start launches a thread that
 * polls the master and a wake-up pipe, cuts the incoming bytes into frames by their A0 26 leader
 * and L byte, and passes each to HandleFrame. HandleFrame records the request under m_mutex, takes
 * the first matching queued fault and the function's handler, then builds an answer with SimFrame
 * and sends it through WriteAll, which serializes all output on m_writeMutex. The free functions
 * SimCrc16, SimFrame, SimPayload and SimFrameLength build and check the block layout in both
 * directions. Stop must join the thread before the descriptors close, and the destructor does
 * this.
 */
#include "fakes/ControllerSim.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <utility>
#include <unistd.h>

namespace {

constexpr std::uint8_t kLeader1 = 0xA0;
constexpr std::uint8_t kLeader2 = 0x26;
constexpr std::uint8_t kBroadcast = 0xFE;
constexpr std::uint8_t kUserData = 0x88;     // new layout, RSP_UD
constexpr std::uint8_t kNotAvailable = 0x89; // new layout, requested data not available

// A request whose bytes stop arriving for this long is dropped, so one broken frame cannot
// swallow the next request.
constexpr auto kStaleFrame = std::chrono::milliseconds(500);

// Builds the exception while errno still holds the failing call's code; callers create it before
// close(), which could change errno.
std::runtime_error SysError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

// Shifts each byte into the top of the register and reduces it bit by bit with polynomial 0x3D65,
// starting from zero; the result is complemented, so an all-zero block gives 0xFFFF, not 0.
std::uint16_t SimCrc16(const std::uint8_t* data, std::size_t count) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= std::uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            bool top = crc & 0x8000;
            crc = std::uint16_t(crc << 1);
            if (top) {
                crc ^= 0x3D65;
            }
        }
    }
    return std::uint16_t(~crc);
}

// Counts the L byte plus l payload bytes, at least 16, then two checksum bytes per block of up to
// 16, then two leader bytes. For l = 6 the stream is padded to 16, giving 2 + 18 = 20; for l = 20
// it is 21 bytes, giving 2 + 18 + 7 = 27.
std::size_t SimFrameLength(std::uint8_t l) {
    std::size_t remaining = std::max<std::size_t>(16, std::size_t(l) + 1);
    std::size_t length = 2;
    while (remaining > 0) {
        std::size_t take = std::min<std::size_t>(16, remaining);
        length += take + 2;
        remaining -= take;
    }
    return length;
}

SimBytes SimFrame(const SimBytes& payload) {
    SimBytes stream;
    stream.push_back(std::uint8_t(payload.size()));
    stream.insert(stream.end(), payload.begin(), payload.end());
    if (stream.size() < 16) {
        stream.resize(16, 0);
    }
    SimBytes frame{kLeader1, kLeader2};
    for (std::size_t at = 0; at < stream.size(); at += 16) {
        std::size_t take = std::min<std::size_t>(16, stream.size() - at);
        frame.insert(frame.end(), stream.begin() + long(at), stream.begin() + long(at + take));
        std::uint16_t crc = SimCrc16(stream.data() + at, take);
        frame.push_back(std::uint8_t(crc >> 8));
        frame.push_back(std::uint8_t(crc & 0xFF));
    }
    return frame;
}

// Rejects a wrong leader or a frame shorter than its L byte demands; bytes past that length are
// ignored. Each block's checksum is recomputed before its data is kept.
std::optional<SimBytes> SimPayload(const SimBytes& frame) {
    if (frame.size() < 3 || frame[0] != kLeader1 || frame[1] != kLeader2 ||
        frame.size() < SimFrameLength(frame[2])) {
        return std::nullopt;
    }
    std::size_t remaining = std::max<std::size_t>(16, std::size_t(frame[2]) + 1);
    SimBytes stream;
    std::size_t at = 2;
    while (remaining > 0) {
        std::size_t take = std::min<std::size_t>(16, remaining);
        std::uint16_t crc = SimCrc16(frame.data() + at, take);
        if (frame[at + take] != (crc >> 8) || frame[at + take + 1] != (crc & 0xFF)) {
            return std::nullopt;
        }
        stream.insert(stream.end(), frame.begin() + long(at), frame.begin() + long(at + take));
        at += take + 2;
        remaining -= take;
    }
    // Skips the L byte at stream index 0 and stops after L payload bytes, so the first block's
    // zero padding never reaches the caller.
    return SimBytes(stream.begin() + 1, stream.begin() + 1 + frame[2]);
}

// --- SimFault ------------------------------------------------------------------------------------

SimFault SimFault::Silence(int times) {
    // Each factory sets fields on a default fault, so times stays 1 unless Silence or Times sets
    // it.
    SimFault f;
    f.silence = true;
    f.times = times;
    return f;
}
SimFault SimFault::Delay(int ms) {
    SimFault f;
    f.delayMs = ms;
    return f;
}
SimFault SimFault::Noise(SimBytes bytes) {
    SimFault f;
    f.noise = std::move(bytes);
    return f;
}
SimFault SimFault::BadCrc(int block) {
    SimFault f;
    f.badCrcBlock = block;
    return f;
}
SimFault SimFault::CutOff(int bytes) {
    SimFault f;
    f.cutAfter = bytes;
    return f;
}
SimFault SimFault::DevError(std::uint8_t error, std::uint8_t state) {
    SimFault f;
    f.highBit = true;
    f.error = error;
    f.state = state;
    return f;
}
SimFault SimFault::NotAvailable() {
    SimFault f;
    f.highBit = true;
    f.control = kNotAvailable;
    return f;
}
SimFault SimFault::OldLayout() {
    SimFault f;
    f.oldLayout = true;
    return f;
}
SimFault SimFault::OtherChannel(std::uint16_t channel) {
    SimFault f;
    f.channel = channel;
    return f;
}
SimFault SimFault::OtherAddress(std::uint8_t address) {
    SimFault f;
    f.sourceAddress = address;
    return f;
}
SimFault SimFault::Echo() {
    SimFault f;
    f.echo = true;
    return f;
}

// --- ControllerSim -------------------------------------------------------------------------------

ControllerSim::ControllerSim() {
    // O_NOCTTY keeps the pseudo-terminal from becoming the process's controlling terminal.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) {
        throw SysError("posix_openpt");
    }
    char name[128] = {};
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
        ptsname_r(m_master, name, sizeof name) != 0) {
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
    // The master is non-blocking, so Run's read never stalls and WriteAll sees EAGAIN when the
    // slave side is full.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Stop writes to this pipe to wake Run's poll; non-blocking lets Start drain it without
    // waiting.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        auto e = SysError("pipe2");
        ::close(m_slave);
        ::close(m_master);
        throw e;
    }

    m_handlers[0x50] = [this](const SimRequest& r) { return Answer50(r); };
    m_handlers[0x14] = [this](const SimRequest& r) { return Answer14(r); };
}

ControllerSim::~ControllerSim() {
    // Stop joins the thread before any descriptor closes, so Run never polls a closed descriptor.
    Stop();
    for (int fd : {m_wake[0], m_wake[1], m_slave, m_master}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void ControllerSim::Start() {
    if (m_thread.joinable()) {
        return;
    }
    // A wake-up left by an earlier Stop would end the new thread at once.
    std::uint8_t drain[16];
    while (::read(m_wake[0], drain, sizeof drain) > 0) {
    }
    // m_stop must be cleared before the thread starts, or Run's loop would exit at once.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void ControllerSim::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    // m_stop alone would end Run within its 200 ms poll timeout; the pipe byte wakes poll at once,
    // and a failed write is ignored because the flag still ends the loop.
    m_stop = true;
    std::uint8_t b = 1;
    [[maybe_unused]] auto n = ::write(m_wake[1], &b, 1);
    m_thread.join();
}

void ControllerSim::SetChannel(std::uint8_t block, std::uint16_t channel, Words words) {
    std::lock_guard lock(m_mutex);
    m_words[{block, channel}] = words;
}

void ControllerSim::SetBlockDead(std::uint8_t block, bool dead) {
    std::lock_guard lock(m_mutex);
    if (dead) {
        // A block made dead also goes off; bringing it back to life does not switch it on again.
        m_dead.insert(block);
        m_on.erase(block);
    } else {
        m_dead.erase(block);
    }
}

bool ControllerSim::IsBlockOn(std::uint8_t block) const {
    std::lock_guard lock(m_mutex);
    return m_on.count(block) != 0;
}

std::set<std::uint8_t> ControllerSim::BlocksOn() const {
    std::lock_guard lock(m_mutex);
    return m_on;
}

void ControllerSim::SetOwnAddress(std::uint8_t address) {
    std::lock_guard lock(m_mutex);
    m_ownAddress = address;
}

void ControllerSim::SetHandler(std::uint8_t function, Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handlers[function] = std::move(handler);
}

void ControllerSim::QueueFault(SimFault fault) {
    std::lock_guard lock(m_mutex);
    m_faults.push_back(std::move(fault));
}

void ControllerSim::ClearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::vector<SimRequest> ControllerSim::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t ControllerSim::RequestCount() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

std::vector<SimRequest> ControllerSim::TakeRequests() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_requests, {});
}

void ControllerSim::ClearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

bool ControllerSim::WaitForRequests(std::size_t count, int timeoutMs) const {
    std::unique_lock lock(m_mutex);
    // HandleFrame notifies after each record; the predicate also counts requests recorded before
    // the wait began and absorbs spurious wake-ups.
    return m_recorded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return m_requests.size() >= count; });
}

void ControllerSim::Inject(const SimBytes& bytes) {
    // Shares m_writeMutex with answers, so injected bytes land before or after an answer, never
    // inside; after Stop has set m_stop nothing is written until the next Start.
    WriteAll(bytes.data(), bytes.size(), 0);
}

void ControllerSim::Run() {
    std::uint8_t chunk[4096];
    // The stale-frame timer counts from thread start until the first bytes arrive.
    auto lastByte = SimClock::now();
    while (!m_stop) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // The 200 ms timeout lets the loop recheck m_stop even if no wake-up byte arrives.
        int n = ::poll(fds, 2, 200);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Any event on the wake pipe ends the loop, even with line bytes still pending.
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
        // Partial frame bytes older than kStaleFrame are dropped before the new chunk is appended,
        // so the new bytes start a fresh leader search.
        if (!m_rx.empty() && now - lastByte > kStaleFrame) {
            m_rx.clear();
        }
        lastByte = now;
        TakeBytes(chunk, std::size_t(got));
    }
}

// Our own leader search: skip everything up to A0 26, wait for L and the whole frame.
void ControllerSim::TakeBytes(const std::uint8_t* data, std::size_t count) {
    m_rx.insert(m_rx.end(), data, data + count);
    // One chunk may hold several frames, so frames are cut until less than a full one remains.
    while (!m_stop) {
        std::size_t start = 0;
        while (start + 1 < m_rx.size() &&
               !(m_rx[start] == kLeader1 && m_rx[start + 1] == kLeader2)) {
            ++start;
        }
        // Example: a buffer of 00 A0 ends the scan at start 1 with no leader pair, so 00 is
        // dropped and A0 is kept for the next chunk.
        if (start + 1 >= m_rx.size()) {
            // No leader yet: keep a last A0, it may be the leader's first byte.
            bool keepLast = !m_rx.empty() && m_rx.back() == kLeader1;
            m_rx.erase(m_rx.begin(), m_rx.end() - (keepLast ? 1 : 0));
            return;
        }
        m_rx.erase(m_rx.begin(), m_rx.begin() + long(start));
        if (m_rx.size() < 3) {
            return;
        }
        // The length comes from the L byte alone; checksums are not checked here, so a damaged
        // frame still consumes its full length and reaches HandleFrame.
        std::size_t length = SimFrameLength(m_rx[2]);
        if (m_rx.size() < length) {
            return;
        }
        SimBytes frame(m_rx.begin(), m_rx.begin() + long(length));
        m_rx.erase(m_rx.begin(), m_rx.begin() + long(length));
        HandleFrame(std::move(frame));
    }
}

void ControllerSim::HandleFrame(SimBytes frame) {
    SimRequest request;
    request.time = SimClock::now();
    request.frame = frame;
    auto payload = SimPayload(frame);
    // A payload shorter than six bytes lacks a full header and is recorded with crcOk false, like
    // a checksum failure.
    if (payload && payload->size() >= 6) {
        request.crcOk = true;
        request.payload = *payload;
        const SimBytes& p = *payload;
        request.control = p[0];
        request.destination = p[1];
        request.source = p[2];
        // Bit 7 of the control byte selects the layout: set means the new layout with the function
        // at byte 5, clear means the old layout with it at byte 3.
        request.function = (p[0] & 0x80) ? p[5] : p[3];
        request.data.assign(p.begin() + 6, p.end());
    }

    SimFault fault;
    Handler handler;
    std::uint8_t ownAddress = 1;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        m_recorded.notify_all();
        if (!request.crcOk) {
            return; // a damaged request gets no answer, as on a real line
        }
        // Only the first queued fault that matches the function applies to this request.
        for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
            if (it->function < 0 || it->function == request.function) {
                fault = *it;
                // Positive times count down and the fault is removed at zero; times 0 is never
                // decremented, so that fault stays until ClearFaults. The loop breaks right after
                // the erase, so the invalidated iterator is never used.
                if (it->times > 0 && --it->times == 0) {
                    m_faults.erase(it);
                }
                break;
            }
        }
        // The handler is copied so it runs after the lock is released; Answer50 and Answer14 lock
        // m_mutex themselves and would deadlock under this lock.
        if (auto h = m_handlers.find(request.function); h != m_handlers.end()) {
            handler = h->second;
        }
        ownAddress = m_ownAddress;
    }

    // The echo goes out at once; when the answer follows without delay it goes in the same
    // write, so a reader never sees the line idle between the two.
    SimBytes out;
    if (fault.echo) {
        out = frame;
    }
    // With silence, no handler or a delay, the echo is written now, ahead of the wait or alone;
    // without an echo this writes nothing.
    if (fault.silence || !handler || fault.delayMs > 0) {
        WriteAll(out.data(), out.size(), 0);
        out.clear();
    }
    if (fault.silence || !handler) {
        return;
    }
    // A fault's data replaces the handler's result, even when the handler returned nullopt.
    std::optional<SimBytes> data = handler(request);
    if (fault.data) {
        data = fault.data;
    }
    if (!data) {
        return;
    }
    // Overwrites the little-endian channel address at data bytes 1 and 2, where Answer14 puts it.
    if (fault.channel && request.function == 0x14 && data->size() >= 3) {
        (*data)[1] = std::uint8_t(*fault.channel & 0xFF);
        (*data)[2] = std::uint8_t(*fault.channel >> 8);
    }

    // The answer comes from the address the request was sent to, or from m_ownAddress for a
    // broadcast; an OtherAddress fault overrides both.
    std::uint8_t source = request.destination == kBroadcast ? ownAddress : request.destination;
    if (fault.sourceAddress) {
        source = *fault.sourceAddress;
    }
    std::uint8_t function = std::uint8_t(request.function | (fault.highBit ? 0x80 : 0));
    SimBytes answer;
    // The old layout uses control 0x08, puts this controller's address before the requester's and
    // the function before error and state; the new layout names the requester first and puts the
    // function last.
    if (fault.oldLayout) {
        std::uint8_t c = fault.control ? *fault.control : std::uint8_t(kUserData & 0x7F);
        answer = {c, source, request.source, function, fault.error, fault.state};
    } else {
        std::uint8_t c = fault.control ? *fault.control : kUserData;
        answer = {c, request.source, source, fault.error, fault.state, function};
    }
    for (std::uint8_t b : *data) {
        answer.push_back(b);
    }
    // Noise follows any echo and precedes the answer's leader, so a reader must skip it to find
    // the frame.
    out.insert(out.end(), fault.noise.begin(), fault.noise.end());
    SimBytes answerFrame = SimFrame(answer);
    if (fault.badCrcBlock >= 0) {
        // Block k starts at 2 + 18k and holds min(16, stream length − 16k) data bytes; the low
        // checksum byte after them is flipped. For a six-byte answer and block 0 the stream is 16
        // bytes, so byte 19 of the 20-byte frame changes; a block past the end fails the bounds
        // check.
        std::size_t streamLength = std::max<std::size_t>(16, answer.size() + 1);
        std::size_t blockStart = 2 + 18 * std::size_t(fault.badCrcBlock);
        std::size_t dataInBlock = std::min<std::size_t>(16, streamLength - 16 * fault.badCrcBlock);
        if (blockStart + dataInBlock + 1 < answerFrame.size()) {
            answerFrame[blockStart + dataInBlock + 1] ^= 0x5A;
        }
    }
    // The cut applies to the answer frame only; echo and noise already in out are sent in full.
    if (fault.cutAfter >= 0 && std::size_t(fault.cutAfter) < answerFrame.size()) {
        answerFrame.resize(std::size_t(fault.cutAfter));
    }
    out.insert(out.end(), answerFrame.begin(), answerFrame.end());
    // A Stop during the delay drops the answer.
    if (fault.delayMs > 0 && !SleepMs(fault.delayMs)) {
        return;
    }
    WriteAll(out.data(), out.size(), fault.byteGapMs);
}

std::optional<SimBytes> ControllerSim::Answer50(const SimRequest& request) {
    // Fewer than two data bytes get no answer; only block and on/off flag are read, and the whole
    // data is echoed back.
    if (request.data.size() < 2) {
        return std::nullopt;
    }
    std::uint8_t block = request.data[0];
    std::lock_guard lock(m_mutex);
    if (m_dead.count(block)) {
        return std::nullopt;
    }
    if (request.data[1]) {
        m_on.insert(block);
    } else {
        m_on.erase(block);
    }
    return request.data;
}

std::optional<SimBytes> ControllerSim::Answer14(const SimRequest& request) {
    if (request.data.size() < 3) {
        return std::nullopt;
    }
    // The channel address is little-endian in data bytes 1 and 2; a missing format byte defaults
    // to 2.
    std::uint16_t channel = std::uint16_t(request.data[1] | request.data[2] << 8);
    std::uint8_t format = request.data.size() >= 4 ? request.data[3] : 2;
    Words words{};
    {
        std::lock_guard lock(m_mutex);
        if (m_on.empty()) {
            return std::nullopt; // the measuring modules are off: nobody answers
        }
        // Reads the words of the lowest-numbered block that is on, since std::set iterates in
        // order; a channel never set keeps the zero-filled words.
        if (auto it = m_words.find({*m_on.begin(), channel}); it != m_words.end()) {
            words = it->second;
        }
    }
    // Count code 1 (one channel), the channel, the format with "last value trusted" and "field
    // present", then the four words.
    SimBytes data{0x01, std::uint8_t(channel & 0xFF), std::uint8_t(channel >> 8),
                  std::uint8_t((format & 0x0F) | 0xA0)};
    // Each word goes out low byte first, giving 4 header bytes plus 8 word bytes.
    for (std::uint16_t w : words) {
        data.push_back(std::uint8_t(w & 0xFF));
        data.push_back(std::uint8_t(w >> 8));
    }
    return data;
}

void ControllerSim::WriteAll(const std::uint8_t* data, std::size_t count, int gapMs) {
    std::lock_guard lock(m_writeMutex);
    std::size_t done = 0;
    while (done < count && !m_stop) {
        if (gapMs > 0 && !SleepMs(gapMs)) {
            return;
        }
        // With a gap each write carries one byte; otherwise the rest goes at once and partial
        // writes loop.
        std::size_t chunk = gapMs > 0 ? 1 : count - done;
        ssize_t n = ::write(m_master, data + done, chunk);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        // EAGAIN, EINTR or a zero-byte write waits up to 20 ms for the master to become writable;
        // any other error abandons the rest.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        }
        pollfd out{m_master, POLLOUT, 0};
        ::poll(&out, 1, 20);
    }
}

// Sleeps in slices of at most 5 ms so a Stop cuts the wait short within one slice; returns false
// when m_stop ends it early.
bool ControllerSim::SleepMs(int ms) {
    auto until = SimClock::now() + std::chrono::milliseconds(ms);
    while (!m_stop) {
        auto left = until - SimClock::now();
        if (left <= SimClock::duration::zero()) {
            return true;
        }
        std::this_thread::sleep_for(
            std::min<SimClock::duration>(left, std::chrono::milliseconds(5)));
    }
    return false;
}
