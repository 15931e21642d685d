#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

// A controller line for tests and for trying the program without hardware. It finds request
// frames with its own leader search, checks them with its own bitwise checksum and answers in
// the new payload layout:
//   0x50  switch a local block on or off (data: block, 1/0, attempt), answered by echoing the data
//   0x14  current data of one channel of the block that is on: count code 1, channel address,
//         format byte, four little-endian words; no block on means no answer
// Further functions are answered by handlers that tests install with SetHandler; a function
// without a handler gets no answer. ServeServiceFunctions installs the data-collection
// controller's: the service functions and the archive read, backed by the state set below
//   0x01  identifier: data 00 00, the 24-bit type identifier, the resident date (5 bytes)
//   0x03  new address: the controller takes the address of the data byte and answers from it
//   0x04  clear the archive: empties it, answers without data (after SetAnswerDelay, if set)
//   0x05  set the clock from the seven CP56Time2a data bytes; answers without data
//   0x3B  read the clock: the seven CP56Time2a bytes
//   0x07  write a parameter (data 00 01, lead byte, number, sub-index, 0, value): stores the
//         value, answers with the request's data
//   0x25  read a parameter (data 00 01, number, sub-index, ...): number, sub-index, 0, value
//         (four zero bytes for a parameter never written)
//   0x0C  archive records (data: count, 16-bit index): the records from the index on, at most
//         count and at most 13 (what one frame holds), 18 bytes each
//
// Faults are queued and consumed by the next requests they match (SimFault). Every request is
// recorded.
//
// This class is the controller alone, in memory: Answer takes the bytes that reach it and returns
// the bytes it sends back, with no thread and no clock. PtyControllerSim puts it on a
// pseudo-terminal, where the faults that take time (delay, slow bytes) act too.
//
// It shares no code with the frame layer it tests: the checksum below is computed bit by bit,
// the frames are scanned by their own rules. Qt-free.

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

// The seven CP56Time2a bytes of a date and time, year 2000..2099: milliseconds within the minute
// (little-endian), minute, hour, day of month, month, year - 2000. No weekday bits.
using SimTime2a = std::array<std::uint8_t, 7>;
SimTime2a SimTime(int year, int month, int day, int hour, int minute, int second, int msec = 0);

// One record of the data-collection controller's archive, as it goes on the wire.
struct SimArchiveRecord {
    std::array<std::int8_t, 6> temps{}; // °C, sensor positions 1..6
    std::uint32_t siloNo = 0;           // the four number bytes (the program takes bits 0..27)
    std::uint8_t digits = 0;            // the digit-count byte (the program takes bits 0..3)
    SimTime2a time{};
};
// 18 bytes: temperatures, number (little-endian), digit count, time.
SimBytes SimArchiveBytes(const SimArchiveRecord& record);

struct SimRequest {
    SimClock::time_point time; // when its last byte had arrived on a line; zero in memory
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

    bool silence = false; // no answer at all (an echo is still sent)
    // The answer comes after the requester has given up: it is held back until the next request
    // arrives, then goes out right after that request's own answer (at once when that one gets
    // no answer now or is late too).
    bool late = false;
    int delayMs = 0;                      // on a line: wait before the answer
    int byteGapMs = 0;                    // on a line: a pause before every byte of the answer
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
    static SimFault Late(int times = 1);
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

    ControllerSim();
    ControllerSim(const ControllerSim&) = delete;
    ControllerSim& operator=(const ControllerSim&) = delete;

    // --- the line, in memory ---
    // Takes bytes as they reach the controller (a whole request frame, part of one, or several)
    // and returns everything it sends back for the frames they complete: echoes, noise, answers
    // and answers held back from earlier requests, in line order. Timing faults are left out;
    // silence is an empty result. One caller at a time.
    SimBytes Answer(std::span<const std::uint8_t> bytes);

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

    // --- the data-collection controller (ServeServiceFunctions; any thread) ---
    void ServeServiceFunctions();
    void SetArchive(std::vector<SimArchiveRecord> records);
    std::vector<SimArchiveRecord> Archive() const;
    void SetIdentifier(std::uint32_t typeId, std::array<std::uint8_t, 5> residentDate);
    void SetClock(SimTime2a clock);
    SimTime2a Clock() const;
    std::optional<SimBytes> Param(std::uint16_t number, std::uint8_t subIndex) const;
    std::uint8_t OwnAddress() const;
    // On a line, every answer to `function` waits this long (0x04: the time the clearing takes).
    void SetAnswerDelay(std::uint8_t function, int ms);

    // --- faults ---
    void QueueFault(SimFault fault);
    void ClearFaults();

    // --- records ---
    std::vector<SimRequest> Requests() const;
    std::size_t RequestCount() const;
    // The switch requests (0x50) recorded for `block` with the switch `on`.
    int SwitchRequests(std::uint8_t block, bool on) const;
    void ClearRequests();
    // The records so far, removed from the simulator (for a long run that prints them).
    std::vector<SimRequest> TakeRequests();
    // Waits until at least `count` requests have been recorded; false after `timeoutMs`. For a
    // simulator that another thread feeds.
    bool WaitForRequests(std::size_t count, int timeoutMs) const;

protected:
    // What the controller sends after one request frame.
    struct Reply {
        SimBytes atOnce;   // the echo
        SimBytes answer;   // noise and the answer frame, then an answer held back; may be empty
        int delayMs = 0;   // before `answer`
        int byteGapMs = 0; // before every byte of `answer`
    };

    // Takes bytes from the line; one reply per request frame they complete, stamped `arrived`.
    std::vector<Reply> Receive(std::span<const std::uint8_t> bytes, SimClock::time_point arrived);
    // Forgets the bytes of a frame that stopped arriving.
    void DropPartialFrame() { m_rx.clear(); }

private:
    Reply HandleFrame(SimBytes frame, SimClock::time_point arrived);
    std::optional<SimBytes> Answer14(const SimRequest& request);
    std::optional<SimBytes> Answer50(const SimRequest& request);
    std::optional<SimBytes> AnswerService(const SimRequest& request);

    SimBytes m_rx;   // bytes not yet part of a frame; the receiving side's only
    SimBytes m_held; // answers held back for the next request; the receiving side's only

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_recorded;
    std::map<std::pair<std::uint8_t, std::uint16_t>, Words> m_words;
    std::set<std::uint8_t> m_on;
    std::set<std::uint8_t> m_dead;
    std::uint8_t m_ownAddress = 1;
    std::map<std::uint8_t, Handler> m_handlers;
    std::deque<SimFault> m_faults;
    std::vector<SimRequest> m_requests;

    std::vector<SimArchiveRecord> m_archive;
    std::uint32_t m_typeId = 0;
    std::array<std::uint8_t, 5> m_residentDate{0, 0, 1, 1, 0}; // 1 January 2000, 00:00
    SimTime2a m_clock{0, 0, 0, 0, 1, 1, 0};
    std::map<std::pair<std::uint16_t, std::uint8_t>, SimBytes> m_params;
    std::map<std::uint8_t, int> m_delays;
};
