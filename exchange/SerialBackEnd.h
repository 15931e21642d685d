#pragma once

#include "exchange/PortParametrs.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// The few device operations the serial port needs, so that tests can put a fake line behind
// TCommPort (RTS timing, stalled writes, failures) where a pseudo-terminal cannot show them.
// Every call that can fail returns 0 or an errno value; the port turns that into the system's
// text. Calls other than Open need an open device (EBADF otherwise).
class SerialBackEnd {
public:
    virtual ~SerialBackEnd() = default;

    // Opens the device for non-blocking reading and writing, exclusively: a second opener (this
    // process or another) gets EBUSY.
    virtual int Open(const std::string& path) = 0;
    // Gives up the exclusive hold and closes; nothing when not open.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The descriptor, -1 when closed.
    virtual int Handle() const = 0;

    virtual int ApplyLine(const LineSettings& line) = 0;
    virtual int SetDtr(bool on) = 0;
    virtual int SetRts(bool on) = 0;
    // Discards what has been received and not read, and/or what is queued and not yet sent.
    virtual int Purge(bool input, bool output) = 0;

    // Result of one non-blocking transfer: bytes moved (0 when the device cannot take or give
    // any now), or an errno value.
    struct Transfer {
        std::size_t bytes = 0;
        int error = 0;
    };
    virtual Transfer Write(const std::uint8_t* data, std::size_t count) = 0;
    virtual Transfer ReadSome(std::uint8_t* data, std::size_t count) = 0;

    enum class Ready { Yes, TimedOut, HungUp };
    // Waits at most `timeout` until the device can take output (forWrite) or has input. A
    // failure of the wait itself comes back as `error`.
    struct WaitResult {
        Ready ready = Ready::TimedOut;
        int error = 0;
    };
    virtual WaitResult Wait(bool forWrite, std::chrono::nanoseconds timeout) = 0;

    // Bytes queued in the driver and not yet handed to the UART.
    virtual int OutputQueue(std::size_t& bytes) = 0;
    // The UART's "transmitter empty" bit (shift register and holding register both empty).
    // ENOTTY when the driver does not report it (USB adapters, pseudo-terminals).
    virtual int TransmitterEmpty(bool& empty) = 0;
    // Switches the driver's own RS-485 mode (RTS high while sending, low at rest); rxDuringTx
    // keeps the receiver on while sending so an echo can be read. ENOTTY (or EINVAL) when the
    // driver has no such mode.
    virtual int SetKernelRs485(bool on, bool rxDuringTx) = 0;
};

// The real device: a termios2 file descriptor. Exclusive by flock() on the descriptor (which
// holds between copies of this program) and TIOCEXCL (which keeps out other programs, root
// excepted).
class PosixSerialBackEnd final : public SerialBackEnd {
public:
    PosixSerialBackEnd() = default;
    ~PosixSerialBackEnd() override;
    PosixSerialBackEnd(const PosixSerialBackEnd&) = delete;
    PosixSerialBackEnd& operator=(const PosixSerialBackEnd&) = delete;

    int Open(const std::string& path) override;
    void Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    int Handle() const override { return m_fd; }
    int ApplyLine(const LineSettings& line) override;
    int SetDtr(bool on) override;
    int SetRts(bool on) override;
    int Purge(bool input, bool output) override;
    Transfer Write(const std::uint8_t* data, std::size_t count) override;
    Transfer ReadSome(std::uint8_t* data, std::size_t count) override;
    WaitResult Wait(bool forWrite, std::chrono::nanoseconds timeout) override;
    int OutputQueue(std::size_t& bytes) override;
    int TransmitterEmpty(bool& empty) override;
    int SetKernelRs485(bool on, bool rxDuringTx) override;

private:
    int m_fd = -1;
};
