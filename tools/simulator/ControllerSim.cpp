/*
 * Simulates a controller on a serial line for tests. Bytes fed to Receive are cut into frames at
 * the two leader bytes, each frame's blocks are CRC-checked and its payload is parsed into a
 * SimRequest. HandleFrame records the request, applies the first matching queued SimFault and
 * builds the answer frame from the function's handler. The built-in handlers switch measuring
 * blocks, read channel words, and serve identifier, address, clock, parameter and archive requests
 * from state kept in the object. Test-side setters and readers share that state under m_mutex, and
 * WaitForRequests wakes whenever HandleFrame records a request.
 */
#include "tools/simulator/ControllerSim.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::uint8_t kLeader1 = 0xA0;
constexpr std::uint8_t kLeader2 = 0x26;
constexpr std::uint8_t kBroadcast = 0xFE;
constexpr std::uint8_t kUserData = 0x88;     // new layout, RSP_UD
constexpr std::uint8_t kNotAvailable = 0x89; // new layout, requested data not available

} // namespace

// Bitwise CRC over one block, most significant bit first, starting from zero; the result is
// complemented, and SimFrame stores it high byte first after each block.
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

// Frame size for a length byte l: two leader bytes plus, for every block of at most 16 stream
// bytes, those bytes and a two-byte CRC; the stream is l plus the length byte, never under 16. For
// l = 5 one padded block gives 2 + 18 = 20; for l = 20 the 21 stream bytes split 16 + 5, giving 2
// + 18 + 7 = 27.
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

// Builds the frame that SimFrameLength predicts: the length byte and payload form the stream,
// zero-padded to 16 when shorter, and each 16-byte slice is followed by its CRC. A three-byte
// payload gives a 4-byte stream padded to 16 and a 20-byte frame.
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

// Reverses SimFrame: it rejects a missing leader or a frame shorter than its length byte demands,
// checks every block's CRC, and returns only the L payload bytes, dropping padding and any bytes
// past the computed length.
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
    return SimBytes(stream.begin() + 1, stream.begin() + 1 + frame[2]);
}

// Packs a time into seven bytes: milliseconds within the minute as a little-endian 16-bit value,
// then minute, hour, day, month and the year minus 2000. For 12:30:05.250 the value is 5250,
// stored as 0x82, 0x14.
SimTime2a SimTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    const int ms = second * 1000 + msec;
    return {std::uint8_t(ms & 0xFF),  std::uint8_t(ms >> 8), std::uint8_t(minute),
            std::uint8_t(hour),       std::uint8_t(day),     std::uint8_t(month),
            std::uint8_t(year - 2000)};
}

// Lays out one archive record the way the 0x0C answer carries it: one byte per temperature, the
// silo number as four little-endian bytes, the digits byte and the seven time bytes. Six
// temperatures make 18 bytes.
SimBytes SimArchiveBytes(const SimArchiveRecord& record) {
    SimBytes bytes;
    for (std::int8_t t : record.temps) {
        bytes.push_back(std::uint8_t(t));
    }
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(std::uint8_t(record.siloNo >> shift));
    }
    bytes.push_back(record.digits);
    bytes.insert(bytes.end(), record.time.begin(), record.time.end());
    return bytes;
}

// --- SimFault ------------------------------------------------------------------------------------

SimFault SimFault::Silence(int times) {
    // Each factory sets one kind of fault on an otherwise default SimFault; when times is above
    // zero, HandleFrame drops the fault after that many matching requests.
    SimFault f;
    f.silence = true;
    f.times = times;
    return f;
}
SimFault SimFault::Late(int times) {
    SimFault f;
    f.late = true;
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
    // The answer's function byte gets its high bit, and error and state fill the two header bytes
    // HandleFrame reserves for them.
    f.highBit = true;
    f.error = error;
    f.state = state;
    return f;
}
SimFault SimFault::NotAvailable() {
    SimFault f;
    // Sends the handler's data with the not-available control byte and the function's high bit
    // set.
    f.highBit = true;
    f.control = kNotAvailable;
    return f;
}
SimFault SimFault::OldLayout() {
    SimFault f;
    // HandleFrame then builds the header in the other order with the control byte's high bit
    // clear, and a parser like HandleFrame's reads such a header with the function at byte 3.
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
    // By default only switching (0x50) and channel reads (0x14) are answered; SetHandler or
    // ServeServiceFunctions add or replace functions, and any function without a handler goes
    // unanswered.
    m_handlers[0x50] = [this](const SimRequest& r) { return Answer50(r); };
    m_handlers[0x14] = [this](const SimRequest& r) { return Answer14(r); };
}

// Test shortcut without timing: runs the bytes through Receive as if they arrived at the clock's
// epoch and concatenates every reply, echo bytes first, dropping delays and byte gaps. Bytes of an
// unfinished frame stay buffered for the next call.
SimBytes ControllerSim::Answer(std::span<const std::uint8_t> bytes) {
    SimBytes out;
    for (const Reply& reply : Receive(bytes, SimClock::time_point{})) {
        out.insert(out.end(), reply.atOnce.begin(), reply.atOnce.end());
        out.insert(out.end(), reply.answer.begin(), reply.answer.end());
    }
    return out;
}

void ControllerSim::SetChannel(std::uint8_t block, std::uint16_t channel, Words words) {
    std::lock_guard lock(m_mutex);
    m_words[{block, channel}] = words;
}

// Marking a block dead also switches it off; reviving it leaves it off until a 0x50 request
// switches it on.
void ControllerSim::SetBlockDead(std::uint8_t block, bool dead) {
    std::lock_guard lock(m_mutex);
    if (dead) {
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

std::uint8_t ControllerSim::OwnAddress() const {
    std::lock_guard lock(m_mutex);
    return m_ownAddress;
}

// AnswerService's switch has a case for each of these eight functions; registering them replaces
// any handler set for them before.
void ControllerSim::ServeServiceFunctions() {
    for (std::uint8_t f : {0x01, 0x03, 0x04, 0x05, 0x07, 0x0C, 0x25, 0x3B}) {
        SetHandler(f, [this](const SimRequest& r) { return AnswerService(r); });
    }
}

void ControllerSim::SetArchive(std::vector<SimArchiveRecord> records) {
    std::lock_guard lock(m_mutex);
    m_archive = std::move(records);
}

std::vector<SimArchiveRecord> ControllerSim::Archive() const {
    std::lock_guard lock(m_mutex);
    return m_archive;
}

void ControllerSim::SetIdentifier(std::uint32_t typeId, std::array<std::uint8_t, 5> residentDate) {
    std::lock_guard lock(m_mutex);
    m_typeId = typeId;
    m_residentDate = residentDate;
}

void ControllerSim::SetClock(SimTime2a clock) {
    std::lock_guard lock(m_mutex);
    m_clock = clock;
}

SimTime2a ControllerSim::Clock() const {
    std::lock_guard lock(m_mutex);
    return m_clock;
}

std::optional<SimBytes> ControllerSim::Param(std::uint16_t number, std::uint8_t subIndex) const {
    std::lock_guard lock(m_mutex);
    if (auto it = m_params.find({number, subIndex}); it != m_params.end()) {
        return it->second;
    }
    return std::nullopt;
}

void ControllerSim::SetAnswerDelay(std::uint8_t function, int ms) {
    std::lock_guard lock(m_mutex);
    m_delays[function] = ms;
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

// Counts recorded 0x50 requests for the block whose switch byte is exactly 1 (on) or 0 (off);
// Answer50 treats any nonzero byte as on, so other values switch the block but are not counted
// here.
int ControllerSim::SwitchRequests(std::uint8_t block, bool on) const {
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_requests.begin(), m_requests.end(), [&](const SimRequest& r) {
        return r.function == 0x50 && r.data.size() >= 2 && r.data[0] == block &&
               r.data[1] == (on ? 1 : 0);
    }));
}

// Hands over the recorded requests and leaves the list empty, so a later WaitForRequests counts
// from zero.
std::vector<SimRequest> ControllerSim::TakeRequests() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_requests, {});
}

void ControllerSim::ClearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

// Waits on the condition HandleFrame notifies after recording each request, damaged ones included;
// returns false when the count is not reached within timeoutMs.
bool ControllerSim::WaitForRequests(std::size_t count, int timeoutMs) const {
    std::unique_lock lock(m_mutex);
    return m_recorded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return m_requests.size() >= count; });
}

// Our own leader search: skip everything up to A0 26, wait for L and the whole frame.
std::vector<ControllerSim::Reply> ControllerSim::Receive(std::span<const std::uint8_t> bytes,
                                                         SimClock::time_point arrived) {
    // m_rx keeps unconsumed bytes between calls, so a frame split across reads is completed later;
    // m_rx and m_held are used without the mutex, so calls that feed bytes must not overlap.
    m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
    std::vector<Reply> replies;
    for (;;) {
        std::size_t start = 0;
        while (start + 1 < m_rx.size() &&
               !(m_rx[start] == kLeader1 && m_rx[start + 1] == kLeader2)) {
            ++start;
        }
        // Example: a buffer holding 11 A0 keeps the A0, while 11 22 is emptied.
        if (start + 1 >= m_rx.size()) {
            // No leader yet: keep a last A0, it may be the leader's first byte.
            bool keepLast = !m_rx.empty() && m_rx.back() == kLeader1;
            m_rx.erase(m_rx.begin(), m_rx.end() - (keepLast ? 1 : 0));
            return replies;
        }
        // Bytes before the leader are dropped only once a leader is found, so each pass through
        // the loop starts its frame at index 0.
        m_rx.erase(m_rx.begin(), m_rx.begin() + long(start));
        if (m_rx.size() < 3) {
            return replies;
        }
        // The length byte fixes the whole frame size, so a partial frame waits in m_rx; a complete
        // frame whose CRC fails is still consumed and handed to HandleFrame, which treats it as
        // damaged.
        std::size_t length = SimFrameLength(m_rx[2]);
        if (m_rx.size() < length) {
            return replies;
        }
        SimBytes frame(m_rx.begin(), m_rx.begin() + long(length));
        m_rx.erase(m_rx.begin(), m_rx.begin() + long(length));
        replies.push_back(HandleFrame(std::move(frame), arrived));
    }
}

ControllerSim::Reply ControllerSim::HandleFrame(SimBytes frame, SimClock::time_point arrived) {
    SimRequest request;
    request.time = arrived;
    request.frame = frame;
    auto payload = SimPayload(frame);
    // A payload shorter than the six header bytes counts as damaged, like a CRC error. The control
    // byte's high bit selects the layout: with it the function is byte 5, without it byte 3,
    // matching the two header orders built below.
    if (payload && payload->size() >= 6) {
        request.crcOk = true;
        request.payload = *payload;
        const SimBytes& p = *payload;
        request.control = p[0];
        request.destination = p[1];
        request.source = p[2];
        request.function = (p[0] & 0x80) ? p[5] : p[3];
        request.data.assign(p.begin() + 6, p.end());
    }

    Reply reply;
    // An answer held back from the previous request goes out after this request's own answer,
    // or at once when this one gets none now.
    reply.answer = std::exchange(m_held, {});
    if (!request.crcOk) {
        // A damaged request gets no answer, as on a real line.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        m_recorded.notify_all();
        return reply;
    }

    SimFault fault;
    Handler handler;
    int standingDelayMs = 0;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        m_recorded.notify_all();
        // Only the first queued fault for this function, or for any function when its function is
        // negative, applies. A fault with times above zero is removed after that many uses; one
        // with times zero or less stays and keeps matching.
        for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
            if (it->function < 0 || it->function == request.function) {
                fault = *it;
                if (it->times > 0 && --it->times == 0) {
                    m_faults.erase(it);
                }
                break;
            }
        }
        if (auto h = m_handlers.find(request.function); h != m_handlers.end()) {
            handler = h->second;
        }
        if (auto d = m_delays.find(request.function); d != m_delays.end()) {
            standingDelayMs = d->second;
        }
    }

    // Echo sends the request's own frame back ahead of everything else in this reply.
    if (fault.echo) {
        reply.atOnce = frame;
    }
    // Silence and a missing handler still let an answer held from the previous request go out.
    if (fault.silence || !handler) {
        return reply;
    }
    // The handler runs without the lock: a test's handler may read the records.
    std::optional<SimBytes> data = handler(request);
    // A fault's fixed data replaces the handler's answer, even when the handler gave none.
    if (fault.data) {
        data = fault.data;
    }
    if (!data) {
        return reply;
    }
    // Rewrites the channel bytes of a 0x14 answer, which Answer14 puts little-endian at data bytes
    // 1 and 2.
    if (fault.channel && request.function == 0x14 && data->size() >= 3) {
        (*data)[1] = std::uint8_t(*fault.channel & 0xFF);
        (*data)[2] = std::uint8_t(*fault.channel >> 8);
    }

    // A broadcast is answered from the controller's own address, and so is a new address, which
    // the controller has taken by now.
    std::uint8_t source = request.destination == kBroadcast || request.function == 0x03
                              ? OwnAddress()
                              : request.destination;
    if (fault.sourceAddress) {
        source = *fault.sourceAddress;
    }
    // DevError and NotAvailable set the function byte's high bit; the handler's data is still
    // appended after the header.
    std::uint8_t function = std::uint8_t(request.function | (fault.highBit ? 0x80 : 0));
    std::array<std::uint8_t, 6> header;
    // Old layout: control without its high bit, then the answering address before the requester's,
    // function, error, state. New layout: control, requester, answering address, error, state,
    // function.
    if (fault.oldLayout) {
        std::uint8_t c = fault.control ? *fault.control : std::uint8_t(kUserData & 0x7F);
        header = {c, source, request.source, function, fault.error, fault.state};
    } else {
        std::uint8_t c = fault.control ? *fault.control : kUserData;
        header = {c, request.source, source, fault.error, fault.state, function};
    }
    // Sized once and filled in place.
    SimBytes answer(header.size() + data->size());
    std::copy(data->begin(), data->end(), std::copy(header.begin(), header.end(), answer.begin()));
    SimBytes answerFrame = SimFrame(answer);
    // Spoils one CRC: block k starts at 2 + 18k, and the byte after its data plus one is the CRC's
    // low byte. For a 10-byte answer the stream is one 16-byte block, so byte 19 of the 20-byte
    // frame is flipped; a block outside the frame leaves it intact.
    if (fault.badCrcBlock >= 0) {
        std::size_t streamLength = std::max<std::size_t>(16, answer.size() + 1);
        std::size_t blockStart = 2 + 18 * std::size_t(fault.badCrcBlock);
        std::size_t dataInBlock = std::min<std::size_t>(16, streamLength - 16 * fault.badCrcBlock);
        if (blockStart + dataInBlock + 1 < answerFrame.size()) {
            answerFrame[blockStart + dataInBlock + 1] ^= 0x5A;
        }
    }
    // cutAfter truncates the frame to that many bytes; a value at or past the frame size leaves it
    // whole.
    if (fault.cutAfter >= 0 && std::size_t(fault.cutAfter) < answerFrame.size()) {
        answerFrame.resize(std::size_t(fault.cutAfter));
    }
    // Noise bytes precede the frame. A late answer is kept whole, noise included, for the next
    // request's reply, while any answer already held goes out now.
    SimBytes out = fault.noise;
    out.insert(out.end(), answerFrame.begin(), answerFrame.end());
    if (fault.late) {
        m_held = std::move(out);
        return reply;
    }
    // The previously held answer follows this one, so a late answer arrives just after the next
    // request's own answer.
    out.insert(out.end(), reply.answer.begin(), reply.answer.end());
    reply.answer = std::move(out);
    // The per-request fault delay adds to the standing delay set for this function.
    reply.delayMs = fault.delayMs + standingDelayMs;
    reply.byteGapMs = fault.byteGapMs;
    return reply;
}

// data[0] is the block and data[1] the switch byte; a dead block stays silent, and otherwise the
// request data is echoed back as the answer.
std::optional<SimBytes> ControllerSim::Answer50(const SimRequest& request) {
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

// The channel comes little-endian from data[1] and data[2], and the format from data[3],
// defaulting to 2; data[0] is not read.
std::optional<SimBytes> ControllerSim::Answer14(const SimRequest& request) {
    if (request.data.size() < 3) {
        return std::nullopt;
    }
    std::uint16_t channel = std::uint16_t(request.data[1] | request.data[2] << 8);
    std::uint8_t format = request.data.size() >= 4 ? request.data[3] : 2;
    Words words{};
    {
        std::lock_guard lock(m_mutex);
        if (m_on.empty()) {
            return std::nullopt; // the measuring modules are off: nobody answers
        }
        // Words come from the lowest-numbered block that is on; a channel never set answers with
        // zero words.
        if (auto it = m_words.find({*m_on.begin(), channel}); it != m_words.end()) {
            words = it->second;
        }
    }
    // Count code 1 (one channel), the channel, the format with "last value trusted" and "field
    // present", then the four words.
    SimBytes data{0x01, std::uint8_t(channel & 0xFF), std::uint8_t(channel >> 8),
                  std::uint8_t((format & 0x0F) | 0xA0)};
    // Each word goes out low byte first.
    for (std::uint16_t w : words) {
        data.push_back(std::uint8_t(w & 0xFF));
        data.push_back(std::uint8_t(w >> 8));
    }
    return data;
}

// Every service answer is built under m_mutex, so the clock, address, parameters and archive
// change together with the answer taken from them.
std::optional<SimBytes> ControllerSim::AnswerService(const SimRequest& request) {
    const SimBytes& d = request.data;
    std::lock_guard lock(m_mutex);
    switch (request.function) {
    // Two zero bytes, the type id's low three bytes little-endian, then the resident date.
    case 0x01: {
        SimBytes data{0x00, 0x00, std::uint8_t(m_typeId), std::uint8_t(m_typeId >> 8),
                      std::uint8_t(m_typeId >> 16)};
        data.insert(data.end(), m_residentDate.begin(), m_residentDate.end());
        return data;
    }
    case 0x03:
        if (d.empty()) {
            return std::nullopt;
        }
        // The new address is stored before HandleFrame builds the header, so the answer already
        // comes from it.
        m_ownAddress = d[0];
        return d;
    case 0x04:
        m_archive.clear();
        return SimBytes{};
    case 0x05:
        // A write shorter than the clock is refused; extra bytes are ignored.
        if (d.size() < m_clock.size()) {
            return std::nullopt;
        }
        std::copy_n(d.begin(), m_clock.size(), m_clock.begin());
        return SimBytes{};
    case 0x3B:
        return SimBytes(m_clock.begin(), m_clock.end());
    case 0x07: {
        // 00 01, lead byte, number (2), sub-index, 0, value
        if (d.size() < 7) {
            return std::nullopt;
        }
        // Parameter number from d[3] and d[4], sub-index from d[5], value from d[7] to the end;
        // the whole request is echoed back, and Param reads the stored value.
        const std::uint16_t number = std::uint16_t(d[3] | d[4] << 8);
        m_params[{number, d[5]}] = SimBytes(d.begin() + 7, d.end());
        return d;
    }
    case 0x25: {
        // 00 01, number (2), sub-index, ...
        if (d.size() < 5) {
            return std::nullopt;
        }
        // A read has no lead byte, so the number sits one byte earlier than in 0x07; an unknown
        // parameter reads as four zero bytes.
        const std::uint16_t number = std::uint16_t(d[2] | d[3] << 8);
        SimBytes data{d[2], d[3], d[4], 0x00};
        auto it = m_params.find({number, d[4]});
        const SimBytes value = it != m_params.end() ? it->second : SimBytes(4, 0);
        data.insert(data.end(), value.begin(), value.end());
        return data;
    }
    case 0x0C: {
        // count, index (little-endian); one frame holds at most 13 records.
        if (d.size() < 3) {
            return std::nullopt;
        }
        // Example with six records: count 1 and index 5 return the last record, while index 6 or
        // more returns empty data, which is still sent as an answer.
        const std::size_t count = std::min<std::size_t>(d[0], 13);
        const std::size_t index = std::size_t(d[1] | d[2] << 8);
        SimBytes data;
        for (std::size_t i = index; i < m_archive.size() && i < index + count; ++i) {
            const SimBytes record = SimArchiveBytes(m_archive[i]);
            data.insert(data.end(), record.begin(), record.end());
        }
        return data;
    }
    default:
        return std::nullopt;
    }
}
