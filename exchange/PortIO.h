#pragma once

#include <cstddef>
#include <cstdint>

// The two operations of a serial port that the frame layer needs. TCommPort implements them;
// tests put a fake behind the same interface.
class IPortIO {
public:
    virtual ~IPortIO() = default;

    // Transmits `count` bytes or raises (EPortException, ENoReply).
    virtual void Send(const std::uint8_t* buffer, std::size_t count) = 0;

    // Returns `count` after exactly `count` bytes have arrived; otherwise raises EPortException
    // (time-out or fewer bytes).
    virtual int Read(std::uint8_t* buffer, std::size_t count) = 0;
};
