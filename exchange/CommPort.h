#pragma once

#include "exchange/PortIO.h"
#include "exchange/PortParametrs.h"
#include "exchange/SerialBackEnd.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// One serial port: a terminal device reached through its port number (model/base/PortNames.h),
// opened exclusively, sending in RS-232 or RS-485 mode with optional echo, and reading an exact
// number of bytes within the Windows-style time-outs of TPortTimeOut.
//
// Status texts: "отсутствует" (never opened), "готов" (open), "неактивен" (closed), or the
// system's message after a failed open.
//
// Threads: Send and Read run on the polling thread or the main thread; every exchange holds
// ExchangeLock (exchange/ExchangeLock.h). Opening, closing and changing the number take the same
// lock, so the descriptor is never closed under a running send or read; a close requested by the
// main thread waits for the exchange in progress. The getters may be called from any thread.
class TCommPort final : public IPortIO {
public:
    // The real device behind the port number.
    TCommPort();
    // Any back end (tests put a fake line here).
    explicit TCommPort(std::unique_ptr<SerialBackEnd> backEnd);
    // Closes the port, waiting for an exchange in progress.
    ~TCommPort() override;

    TCommPort(const TCommPort&) = delete;
    TCommPort& operator=(const TCommPort&) = delete;

    std::uint8_t Number() const { return m_number; }
    // Stores a new number. When it changes while the port is enabled, the port closes
    // (Enable becomes False); reopening is the caller's business.
    void SetNumber(std::uint8_t value);

    // The open descriptor, -1 when closed.
    int Handle() const;

    bool Enable() const { return m_enable; }
    // True opens the port, False closes it; acts only on a change. A failed open raises nothing:
    // Enable reads False afterwards and Status holds the system's message. A failed purge of a
    // just-opened port raises EPortException "Error PurgeComm" and leaves it open.
    void SetEnable(bool value);

    // Every send is followed by reading back and discarding as many bytes (a two-wire RS-485
    // line hears itself).
    bool Echo() const { return m_echo; }
    void SetEcho(bool value) { m_echo = value; }

    // RS-485: the transmitter is driven through RTS only while a block goes out.
    bool is485() const { return m_is485; }
    void Setis485(bool value) { m_is485 = value; }

    // Discard whatever was received before each send.
    bool RsvClear() const { return m_rsvClear; }
    void SetRsvClear(bool value) { m_rsvClear = value; }

    // Line parameters. Stored values take effect at the next open; ConfigApply changes an open
    // port.
    TPortParametrs Param() const;
    void SetParam(const TPortParametrs& value);

    TPortTimeOut TimeOut() const;
    void SetTimeOut(const TPortTimeOut& value);

    std::string Status() const;

    // Failed sends since the last block write that completed in time.
    int ErrorCount() const { return m_errorCount; }
    // Seconds per character under the parameters last applied to the open port.
    double ByteTime() const { return m_byteTime; }

    // Applies new line parameters to the open port. Refused on a closed port with the warning
    // "Com<number>-<status>", and when the device does not take them with "Параметры порта не
    // изменены !"; Param changes only when accepted.
    struct ConfigResult {
        bool accepted = false;
        std::string warning;
    };
    ConfigResult ConfigApply(const TPortParametrs& value);

    // Transmits count bytes or raises EPortException. More than five failed sends in a row
    // re-open an enabled port before the failure is raised.
    void Send(const std::uint8_t* buffer, std::size_t count) override;
    // Returns count once exactly count bytes have arrived, else raises EPortException
    // "Тайм-аут при приёме" or "Принято %d байт%s ожидалось %d байт%s".
    int Read(std::uint8_t* buffer, std::size_t count) override;

private:
    enum class Kernel485 { Unknown, Unsupported, Off, On };

    bool Open();
    void Close();
    void Reopen(bool pauseAfter);
    void WriteBlock(const std::uint8_t* buffer, std::size_t count);
    void SendRS485(const std::uint8_t* buffer, std::size_t count);
    bool UseKernelRs485();
    void WaitTransmitterEmpty(std::uint64_t boundMs);
    void SetStatus(std::string text);

    std::unique_ptr<SerialBackEnd> m_backEnd;

    std::atomic<std::uint8_t> m_number{0};
    std::atomic<bool> m_enable{false};
    std::atomic<bool> m_echo{false};
    std::atomic<bool> m_is485{false};
    std::atomic<bool> m_rsvClear{false};
    std::atomic<int> m_errorCount{0};
    std::atomic<double> m_byteTime{11.0 / 9600};

    mutable std::mutex m_stateMutex; // guards the three below
    TPortParametrs m_param;
    TPortTimeOut m_timeOut;
    std::string m_status = "отсутствует";

    // Only under ExchangeLock:
    bool m_writeTimeoutCounted = false; // the failure in flight was counted by WriteBlock
    Kernel485 m_kernel485 = Kernel485::Unknown;
    bool m_kernelEcho = false;
};

// The one port of the program: the main window's, published at start-up before any worker
// thread runs.
extern TCommPort* SharedPort;

// The Russian ending of "байт" after a count: "а" after 2, 3 or 4 (but not 12..14, 112..114,
// ...), otherwise none.
std::string CountEnding(std::uint64_t n);
// "Принято %d байт%s ожидалось %d байт%s" for a read that ended short.
std::string ShortReadText(std::uint64_t received, std::uint64_t expected);
// The longest a read of count bytes may take, in ms: interval × count × multiplier + constant,
// in 64 bits, saturating instead of wrapping.
std::uint64_t ReadWaitBoundMs(const TPortTimeOut& t, std::size_t count);
// Spins until more than `seconds` have passed; sleeping would overshoot a character time.
void BusyWait(double seconds);
