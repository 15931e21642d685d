#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A controller line on the master side of a pseudo-terminal, for tests and for trying the
// program without hardware. It finds request frames with its own leader search, checks them with
// its own bitwise checksum and answers in the new payload layout:
//   0x50  switch a local block on or off (data: block, 1/0, attempt), answered by echoing the data
//   0x14  current data of one channel of the block that is on: count code 1, channel address,
//         format byte, four little-endian words; no block on means no answer
// Further functions (0x01, 0x03, 0x04, 0x05, 0x07, 0x0C, 0x25, 0x3B) are answered by handlers
// that tests install with SetHandler; a function without a handler gets no answer.
//
// Faults are queued and consumed by the next requests they match (SimFault). Every request is
// recorded with the time it was complete.
//
// It shares no code with the frame layer it tests: the checksum below is computed bit by bit,
// the frames are scanned by their own rules. Qt-free; it runs its own thread.

using SimBytes = std::vector<std::uint8_t>;
using SimClock = std::chrono::steady_clock;

// CRC-16/EN-13757 as stored in a frame (complemented), computed bit by bit, high byte in the
// upper half.
std::uint16_t SimCrc16(const std::uint8_t* data, std::size_t count);

// The frame for a payload: A0 26, then L and the payload in blocks of 16 data bytes (the first
// block padded with zeros), each followed by its checksum, high byte first.
SimBytes SimFrame(const SimBytes& payload);

// Splits a frame into its payload; nullopt when a block's checksum is wrong or the frame is too
// short for its L.
std::optional<SimBytes> SimPayload(const SimBytes& frame);

// The number of bytes of a frame whose L byte is `l`.
std::size_t SimFrameLength(std::uint8_t l);

struct SimRequest {
    SimClock::time_point time; // when its last byte had arrived
    SimBytes frame;            // as received
    SimBytes payload;          // empty when the checksum failed
    bool crcOk = false;
    std::uint8_t control = 0;
    std::uint8_t destination = 0;
    std::uint8_t source = 0;
    std::uint8_t function = 0;
    SimBytes data; // function data: payload bytes from 6 on
};

// One fault; the fields combine (noise and delay, echo and silence, ...).
struct SimFault {
    int function = -1; // applies to requests with this function code only; -1 any
    int times = 1;     // matching requests it applies to; 0 = until ClearFaults

    bool silence = false;                 // no answer at all (an echo is still sent)
    int delayMs = 0;                      // wait before the answer
    int byteGapMs = 0;                    // slow line: a pause before every byte of the answer
    SimBytes noise;                       // bytes sent before the answer's leader
    bool echo = false;                    // the request's own bytes come back first (RS-485 echo)
    int badCrcBlock = -1;                 // block (0 = first) whose checksum is sent damaged
    int cutAfter = -1;                    // only this many bytes of the answer frame are sent
    bool highBit = false;                 // function code with bit 7 set: error and state to test
    std::uint8_t error = 0;               // error code byte
    std::uint8_t state = 0;               // state byte
    std::optional<std::uint8_t> control;  // control byte instead of 0x88
    bool oldLayout = false;               // answer in the old payload layout
    std::optional<std::uint16_t> channel; // 0x14: answer names this channel instead
    std::optional<std::uint8_t> sourceAddress; // answer from this address instead
    std::optional<SimBytes> data;              // function data instead of the handler's

    static SimFault Silence(int times = 1);
    static SimFault Delay(int ms);
    static SimFault Noise(SimBytes bytes);
    static SimFault BadCrc(int block);
    static SimFault CutOff(int bytes);
    static SimFault DevError(std::uint8_t error, std::uint8_t state);
    static SimFault NotAvailable(); // control byte 0x89 with the function's bit 7 set
    static SimFault OldLayout();
    static SimFault OtherChannel(std::uint16_t channel);
    static SimFault OtherAddress(std::uint8_t address);
    static SimFault Echo();
    SimFault& For(int functionCode) {
        function = functionCode;
        return *this;
    }
    SimFault& Times(int n) {
        times = n;
        return *this;
    }
};

class ControllerSim {
public:
    // Four raw words of one channel, as the measuring module reports them.
    using Words = std::array<std::uint16_t, 4>;
    // Function data of the answer to a request, or nullopt for no answer.
    using Handler = std::function<std::optional<SimBytes>(const SimRequest&)>;

    ControllerSim(); // opens the pseudo-terminal; raises std::runtime_error when it cannot
    ~ControllerSim();
    ControllerSim(const ControllerSim&) = delete;
    ControllerSim& operator=(const ControllerSim&) = delete;

    // The slave side's path ("/dev/pts/N"), for the program's port.
    const std::string& SlavePath() const { return m_slavePath; }

    void Start();
    void Stop();

    // --- data model (any thread) ---
    // The words of `channel` (cable × 6 + sensor) behind local block `block`. A channel never
    // set answers zeros.
    void SetChannel(std::uint8_t block, std::uint16_t channel, Words words);
    // A dead block answers no switch request and never comes on.
    void SetBlockDead(std::uint8_t block, bool dead = true);
    bool IsBlockOn(std::uint8_t block) const;
    std::set<std::uint8_t> BlocksOn() const;
    // The address that answers a broadcast (0xFE); 1 unless set.
    void SetOwnAddress(std::uint8_t address);
    void SetHandler(std::uint8_t function, Handler handler);

    // --- faults ---
    void QueueFault(SimFault fault);
    void ClearFaults();

    // --- records ---
    std::vector<SimRequest> Requests() const;
    std::size_t RequestCount() const;
    void ClearRequests();
    // The records so far, removed from the simulator (for a long run that prints them).
    std::vector<SimRequest> TakeRequests();
    // Waits until at least `count` requests have been recorded; false after `timeoutMs`.
    bool WaitForRequests(std::size_t count, int timeoutMs) const;

    // Bytes written to the line outside any answer (tests may inject noise at any time).
    void Inject(const SimBytes& bytes);

private:
    void Run();
    void TakeBytes(const std::uint8_t* data, std::size_t count);
    void HandleFrame(SimBytes frame);
    std::optional<SimBytes> Answer14(const SimRequest& request);
    std::optional<SimBytes> Answer50(const SimRequest& request);
    void WriteAll(const std::uint8_t* data, std::size_t count, int gapMs);
    bool SleepMs(int ms); // false when stopping

    int m_master = -1;
    int m_slave = -1; // kept open so the line exists while no client has it open
    int m_wake[2] = {-1, -1};
    std::string m_slavePath;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    SimBytes m_rx; // bytes not yet part of a frame

    std::mutex m_writeMutex; // answers and injected bytes never interleave
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_recorded;
    std::map<std::pair<std::uint8_t, std::uint16_t>, Words> m_words;
    std::set<std::uint8_t> m_on;
    std::set<std::uint8_t> m_dead;
    std::uint8_t m_ownAddress = 1;
    std::map<std::uint8_t, Handler> m_handlers;
    std::deque<SimFault> m_faults;
    std::vector<SimRequest> m_requests;
};
