#pragma once

#include "exchange/SerialBackEnd.h"

#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A serial line in memory for TCommPort: records what the port does to it, with times, and
// misbehaves on cue (stalled writes, a slow transmitter, failing calls, no RS-485 mode).
class FakeSerialLine final : public SerialBackEnd {
public:
    using Clock = std::chrono::steady_clock;

    struct Event {
        std::string what; // "open", "close", "rts+", "rts-", "write", "485 on", "485 off", ...
        Clock::time_point at;
    };

    // --- cues, set by the test before the port acts ---
    int openError = 0;                          // the next opens fail with this errno
    bool acceptWrites = true;                   // false: the device never takes a byte
    int writeError = 0;                         // Write fails with this errno
    std::chrono::nanoseconds writeTakes{0};     // Write itself blocks this long (a busy exchange)
    std::chrono::nanoseconds drainTime{0};      // the driver queue empties this long after a write
    bool hasLsr = false;                        // the driver reports "transmitter empty"
    std::chrono::nanoseconds lsrLag{0};         // ... this long after the queue emptied
    int kernel485Error = ENOTTY;                // 0: the driver has its own RS-485 mode
    int purgeError = 0;

    // --- observations ---
    std::vector<Event> Events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<std::uint8_t> Written() const {
        std::lock_guard lock(m_mutex);
        return m_written;
    }
    int Count(const std::string& what) const {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (const Event& e : m_events) {
            n += e.what == what;
        }
        return n;
    }
    Clock::time_point DrainedAt() const { return m_lastWrite + drainTime; }
    Clock::time_point TemtAt() const { return DrainedAt() + lsrLag; }
    bool Kernel485() const { return m_kernel485; }
    bool Kernel485Echo() const { return m_kernel485Echo; }
    LineSettings Line() const { return m_line; }

    // --- SerialBackEnd ---
    int Open(const std::string&) override {
        if (openError != 0) {
            Note("open failed");
            return openError;
        }
        m_open = true;
        Note("open");
        return 0;
    }
    void Close() override {
        if (m_open) {
            m_open = false;
            Note("close");
        }
    }
    bool IsOpen() const override { return m_open; }
    int Handle() const override { return m_open ? 1000 : -1; }
    int ApplyLine(const LineSettings& line) override {
        if (!m_open) {
            return EBADF;
        }
        m_line = line;
        return 0;
    }
    int SetDtr(bool) override { return m_open ? 0 : EBADF; }
    int SetRts(bool on) override {
        if (!m_open) {
            return EBADF;
        }
        Note(on ? "rts+" : "rts-");
        return 0;
    }
    int Purge(bool input, bool output) override {
        if (!m_open) {
            return EBADF;
        }
        if (purgeError != 0) {
            return purgeError;
        }
        if (output) {
            Note("purge out");
        }
        (void)input;
        return 0;
    }
    Transfer Write(const std::uint8_t* data, std::size_t count) override {
        if (!m_open) {
            return {0, EBADF};
        }
        if (writeError != 0) {
            return {0, writeError};
        }
        if (!acceptWrites) {
            return {0, 0};
        }
        if (writeTakes.count() > 0) {
            Note("write start");
            std::this_thread::sleep_for(writeTakes);
        }
        {
            std::lock_guard lock(m_mutex);
            m_written.insert(m_written.end(), data, data + count);
        }
        m_lastWrite = Clock::now();
        Note("write");
        return {count, 0};
    }
    Transfer ReadSome(std::uint8_t*, std::size_t) override { return {0, m_open ? 0 : EBADF}; }
    WaitResult Wait(bool, std::chrono::nanoseconds timeout) override {
        if (!m_open) {
            return {Ready::TimedOut, EBADF};
        }
        std::this_thread::sleep_for(timeout);
        return {Ready::TimedOut, 0};
    }
    int OutputQueue(std::size_t& bytes) override {
        if (!m_open) {
            return EBADF;
        }
        bytes = Clock::now() < DrainedAt() ? 1 : 0;
        return 0;
    }
    int TransmitterEmpty(bool& empty) override {
        if (!m_open) {
            return EBADF;
        }
        if (!hasLsr) {
            return ENOTTY;
        }
        empty = Clock::now() >= TemtAt();
        return 0;
    }
    int SetKernelRs485(bool on, bool rxDuringTx) override {
        if (!m_open) {
            return EBADF;
        }
        if (kernel485Error != 0) {
            return kernel485Error;
        }
        m_kernel485 = on;
        m_kernel485Echo = rxDuringTx;
        Note(on ? "485 on" : "485 off");
        return 0;
    }

private:
    void Note(const std::string& what) {
        std::lock_guard lock(m_mutex);
        m_events.push_back({what, Clock::now()});
    }

    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
    std::vector<std::uint8_t> m_written;
    bool m_open = false;
    Clock::time_point m_lastWrite{};
    bool m_kernel485 = false;
    bool m_kernel485Echo = false;
    LineSettings m_line;
};
