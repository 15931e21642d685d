#include "exchange/CommPort.h"

#include "exchange/ExchangeErrors.h"
#include "exchange/ExchangeLock.h"
#include "exchange/PortBusyMarker.h"
#include "exchange/SysError.h"
#include "model/base/Format.h"
#include "model/base/PortNames.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <limits>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

TCommPort* SharedPort = nullptr;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;
// Pause between closing and re-opening after repeated failures, and after the re-open.
constexpr auto kReopenPause = 10ms;
// Longest single wait of a loop whose own deadline is far away.
constexpr auto kWaitSlice = 1s;

std::uint64_t SatAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

std::uint64_t SatMul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

// start + ms, or the far end of time when that is beyond any wait worth measuring.
Clock::time_point After(Clock::time_point start, std::uint64_t ms) {
    constexpr std::uint64_t kCenturyMs = 100ull * 365 * 24 * 3600 * 1000;
    if (ms >= kCenturyMs) {
        return Clock::time_point::max();
    }
    return start + std::chrono::milliseconds(static_cast<std::int64_t>(ms));
}

std::chrono::nanoseconds Until(Clock::time_point deadline, Clock::time_point now) {
    if (deadline == Clock::time_point::max()) {
        return kWaitSlice;
    }
    return std::min<std::chrono::nanoseconds>(deadline - now, kWaitSlice);
}

[[noreturn]] void RaiseSystem(int error) {
    throw EPortException(SysErrorMessage(error));
}

// A send runs at the highest priority the system grants this thread (a lower nice value; a
// refusal is ignored) and returns to the old one afterwards. Linux keeps priorities per thread,
// so there is no separate process class to raise.
class SendPriority {
public:
    SendPriority() : m_tid(static_cast<id_t>(::gettid())) {
        errno = 0;
        int old = ::getpriority(PRIO_PROCESS, m_tid);
        if (errno != 0) {
            return;
        }
        // Unprivileged threads may go down to 20 - RLIMIT_NICE.
        int floor = -20;
        if (::setpriority(PRIO_PROCESS, m_tid, floor) != 0) {
            rlimit rl{};
            if (::getrlimit(RLIMIT_NICE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) {
                return;
            }
            floor = 20 - static_cast<int>(std::min<rlim_t>(rl.rlim_cur, 40));
            if (floor >= old || ::setpriority(PRIO_PROCESS, m_tid, floor) != 0) {
                return;
            }
        }
        m_old = old;
        m_raised = true;
    }
    ~SendPriority() {
        if (m_raised) {
            ::setpriority(PRIO_PROCESS, m_tid, m_old);
        }
    }
    SendPriority(const SendPriority&) = delete;
    SendPriority& operator=(const SendPriority&) = delete;

private:
    id_t m_tid;
    int m_old = 0;
    bool m_raised = false;
};

} // namespace

std::string CountEnding(std::uint64_t n) {
    if ((n / 10) % 10 == 1) {
        return {};
    }
    switch (n % 10) {
    case 2:
    case 3:
    case 4: return "а";
    default: return {};
    }
}

std::string ShortReadText(std::uint64_t received, std::uint64_t expected) {
    return Format("Принято %d байт%s ожидалось %d байт%s",
                  {received, CountEnding(received), expected, CountEnding(expected)});
}

std::uint64_t ReadWaitBoundMs(const TPortTimeOut& t, std::size_t count) {
    std::uint64_t perByte = SatMul(SatMul(t.ReadIntervalTimeOut, count), t.ReadTimeoutMultiplier);
    return SatAdd(perByte, t.ReadTimeoutConstant);
}

void BusyWait(double seconds) {
    const auto start = Clock::now();
    const auto span = std::chrono::duration<double>(seconds);
    while (Clock::now() - start <= span) {
    }
}

TCommPort::TCommPort() : TCommPort(std::make_unique<PosixSerialBackEnd>()) {}

TCommPort::TCommPort(std::unique_ptr<SerialBackEnd> backEnd) : m_backEnd(std::move(backEnd)) {
    m_byteTime = CharacterTime(m_param);
}

TCommPort::~TCommPort() {
    ExchangeGuard guard(ExchangeLock());
    Close();
}

void TCommPort::SetNumber(std::uint8_t value) {
    ExchangeGuard guard(ExchangeLock());
    if (value == m_number) {
        return;
    }
    m_number = value;
    if (m_enable) {
        m_enable = false;
        Close();
    }
}

int TCommPort::Handle() const {
    return m_backEnd->Handle();
}

void TCommPort::SetEnable(bool value) {
    ExchangeGuard guard(ExchangeLock());
    if (value == m_enable) {
        return;
    }
    m_enable = value;
    if (value) {
        if (!Open()) {
            m_enable = false;
        }
    } else {
        Close();
    }
}

TPortParametrs TCommPort::Param() const {
    std::lock_guard lock(m_stateMutex);
    return m_param;
}

void TCommPort::SetParam(const TPortParametrs& value) {
    std::lock_guard lock(m_stateMutex);
    m_param = value;
}

TPortTimeOut TCommPort::TimeOut() const {
    std::lock_guard lock(m_stateMutex);
    return m_timeOut;
}

void TCommPort::SetTimeOut(const TPortTimeOut& value) {
    std::lock_guard lock(m_stateMutex);
    m_timeOut = value;
}

std::string TCommPort::Status() const {
    std::lock_guard lock(m_stateMutex);
    return m_status;
}

void TCommPort::SetStatus(std::string text) {
    std::lock_guard lock(m_stateMutex);
    m_status = std::move(text);
}

bool TCommPort::Open() {
    const std::string path = PortDevicePath(m_number);
    const int error = path.empty() ? ENOENT : m_backEnd->Open(path);
    if (error != 0) {
        SetStatus(SysErrorMessage(error));
        return false;
    }
    const TPortParametrs p = Param();
    // A setting the device refuses is not reported here: the port opens with what it has, as
    // it always did; ConfigApply is the checked path.
    if (auto line = MapLineParameters(p)) {
        m_backEnd->ApplyLine(*line);
        m_backEnd->SetDtr(line->dtr);
        // Linux raises RTS on open; an RS-485 transceiver wired to it would hold the bus.
        m_backEnd->SetRts(line->rts);
    } else {
        const std::int32_t rts = p.Flags & DcbFlag::fRtsControlMask;
        m_backEnd->SetRts(rts == DcbFlag::RtsControlEnable || rts == DcbFlag::RtsControlHandshake);
    }
    m_byteTime = CharacterTime(p);
    m_kernel485 = Kernel485::Unknown;
    SetStatus("готов");
    if (m_backEnd->Purge(true, true) != 0) {
        throw EPortException("Error PurgeComm");
    }
    return true;
}

void TCommPort::Close() {
    if (!m_backEnd->IsOpen()) {
        return;
    }
    // The driver keeps its RS-485 mode after the last close; leave the device as we found it.
    if (m_kernel485 == Kernel485::On) {
        m_backEnd->SetKernelRs485(false, false);
    }
    m_kernel485 = Kernel485::Unknown;
    m_backEnd->Close();
    SetStatus("неактивен");
}

void TCommPort::Reopen(bool pauseAfter) {
    // A port the operator closed, or released to another copy, stays closed.
    if (!m_enable) {
        return;
    }
    Close();
    std::this_thread::sleep_for(kReopenPause);
    bool opened = false;
    try {
        opened = Open();
    } catch (const EPortException&) {
        // Only the purge can fail after the device opened; the port is usable and the failure
        // being raised to the caller is the one that counts.
        opened = m_backEnd->IsOpen();
    }
    if (!opened) {
        // Status holds the system's reason; never "enabled" without a device.
        m_enable = false;
    }
    if (pauseAfter) {
        std::this_thread::sleep_for(kReopenPause);
    }
}

TCommPort::ConfigResult TCommPort::ConfigApply(const TPortParametrs& value) {
    ExchangeGuard guard(ExchangeLock());
    if (!m_backEnd->IsOpen()) {
        return {false, "Com" + IntToStr(m_number) + "-" + Status()};
    }
    auto line = MapLineParameters(value);
    if (!line || m_backEnd->ApplyLine(*line) != 0) {
        return {false, "Параметры порта не изменены !"};
    }
    m_backEnd->SetDtr(line->dtr);
    if (m_kernel485 != Kernel485::On) {
        m_backEnd->SetRts(line->rts);
    }
    SetParam(value);
    m_byteTime = CharacterTime(value);
    return {true, {}};
}

void TCommPort::Send(const std::uint8_t* buffer, std::size_t count) {
    ExchangeGuard guard(ExchangeLock());
    SendPriority priority;
    m_writeTimeoutCounted = false;
    try {
        if (!m_backEnd->IsOpen()) {
            RaiseSystem(EBADF);
        }
        if (m_rsvClear) {
            if (int e = m_backEnd->Purge(true, false)) {
                RaiseSystem(e);
            }
        }
        if (!m_is485 && m_kernel485 == Kernel485::On) {
            m_backEnd->SetKernelRs485(false, false);
            m_kernel485 = Kernel485::Off;
            if (auto line = MapLineParameters(Param())) {
                m_backEnd->SetRts(line->rts);
            }
        }
        if (m_is485) {
            SendRS485(buffer, count);
        } else {
            WriteBlock(buffer, count);
        }
        if (m_echo) {
            std::vector<std::uint8_t> echo(count);
            try {
                Read(echo.data(), count);
            } catch (const Exception&) {
                throw EPortException("Ошибка при приёме эха");
            }
        }
    } catch (...) {
        // A write time-out has been counted where it happened.
        if (!m_writeTimeoutCounted) {
            ++m_errorCount;
        }
        if (m_errorCount > 5) {
            Reopen(true);
        }
        throw;
    }
}

void TCommPort::WriteBlock(const std::uint8_t* buffer, std::size_t count) {
    PortBusyMarker busy(m_number);

    const TPortTimeOut t = TimeOut();
    const std::uint64_t waitMs = SatAdd(SatMul(t.WriteTimeoutMultiplier, count),
                                        t.WriteTimeoutConstant);
    auto deadline = After(Clock::now(), waitMs);
    std::size_t done = 0;
    for (;;) {
        SerialBackEnd::Transfer w = m_backEnd->Write(buffer + done, count - done);
        if (w.error != 0) {
            RaiseSystem(w.error);
        }
        done += w.bytes;
        const auto now = Clock::now();
        if (done == count || now >= deadline) {
            break;
        }
        SerialBackEnd::WaitResult r = m_backEnd->Wait(true, Until(deadline, now));
        if (r.error != 0) {
            RaiseSystem(r.error);
        }
        if (r.ready == SerialBackEnd::Ready::HungUp) {
            RaiseSystem(EIO);
        }
    }

    if (done < count) {
        // Nothing of the late block may go out after we gave up on it.
        m_backEnd->Purge(false, true);
        m_writeTimeoutCounted = true;
        if (++m_errorCount < 3) {
            throw EPortException("Тайм-аут при передаче");
        }
        Reopen(false);
        throw EPortException("Три тайм-аута передачи подряд. Переинициализация порта.");
    }
    m_errorCount = 0;

    // The block is in the driver; wait, within the same bound again, until it has left it.
    deadline = After(Clock::now(), waitMs);
    for (;;) {
        std::size_t queued = 0;
        if (m_backEnd->OutputQueue(queued) != 0) {
            m_backEnd->Purge(false, true);
            throw EPortException("2. Тайм-аут при ожидании конца передачи");
        }
        if (queued == 0) {
            return;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            m_backEnd->Purge(false, true);
            throw EPortException("1. Тайм-аут при ожидании конца передачи");
        }
        // A quarter of a character between looks: close enough for RS-485 turn-around.
        const auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(m_byteTime / 4));
        std::this_thread::sleep_for(std::clamp<std::chrono::nanoseconds>(
            std::min(step, deadline - now), 50us, 1ms));
    }
}

bool TCommPort::UseKernelRs485() {
    if (m_kernel485 == Kernel485::Unsupported) {
        return false;
    }
    const bool echo = m_echo;
    if (m_kernel485 == Kernel485::On && m_kernelEcho == echo) {
        return true;
    }
    if (m_backEnd->SetKernelRs485(true, echo) != 0) {
        m_kernel485 = Kernel485::Unsupported;
        return false;
    }
    m_kernel485 = Kernel485::On;
    m_kernelEcho = echo;
    return true;
}

void TCommPort::WaitTransmitterEmpty(std::uint64_t boundMs) {
    const auto deadline = After(Clock::now(), boundMs);
    for (;;) {
        bool empty = false;
        int e = m_backEnd->TransmitterEmpty(empty);
        if (e == ENOTTY || e == EINVAL || e == EOPNOTSUPP) {
            // The driver does not report the UART's state; an empty queue is all we know.
            return;
        }
        if (e != 0) {
            RaiseSystem(e);
        }
        if (empty) {
            return;
        }
        if (Clock::now() >= deadline) {
            throw EPortException("Ошибка порта");
        }
        BusyWait(std::min(m_byteTime.load() / 4, 0.001));
    }
}

void TCommPort::SendRS485(const std::uint8_t* buffer, std::size_t count) {
    if (UseKernelRs485()) {
        // The driver raises RTS for the block and drops it after the last stop bit.
        WriteBlock(buffer, count);
        return;
    }
    if (int e = m_backEnd->SetRts(true)) {
        RaiseSystem(e);
    }
    std::exception_ptr failure;
    try {
        WriteBlock(buffer, count);
        // The queue is empty, but the UART's FIFO and shift register may still hold bytes: a
        // 128-byte FIFO plus the write's own bound is the longest that can take.
        const TPortTimeOut t = TimeOut();
        const std::uint64_t fifoMs = static_cast<std::uint64_t>(m_byteTime * 128 * 1000) + 1;
        WaitTransmitterEmpty(SatAdd(fifoMs, SatAdd(SatMul(t.WriteTimeoutMultiplier, count),
                                                   t.WriteTimeoutConstant)));
        // One more character time: RTS must outlast the last stop bit on every driver.
        BusyWait(m_byteTime);
    } catch (...) {
        failure = std::current_exception();
    }
    const int dropped = m_backEnd->SetRts(false);
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (dropped != 0) {
        RaiseSystem(dropped);
    }
}

int TCommPort::Read(std::uint8_t* buffer, std::size_t count) {
    ExchangeGuard guard(ExchangeLock());
    if (!m_backEnd->IsOpen()) {
        RaiseSystem(EBADF);
    }
    const TPortTimeOut t = TimeOut();
    const auto start = Clock::now();

    // Our own outer bound, beyond which the read has failed ("Тайм-аут при приёме").
    const auto outer = After(start, ReadWaitBoundMs(t, count));

    // The Windows driver's own time-outs, which end the read with what has arrived:
    //   interval MAXDWORD, total 0/0:          return at once with what is there;
    //   interval MAXDWORD, multiplier MAXDWORD, 0 < constant < MAXDWORD:
    //                                          wait up to constant for the first byte, return
    //                                          as soon as anything has arrived;
    //   otherwise the total multiplier × count + constant (0/0: none), and the interval
    //   between two bytes (0: none), counted from the first byte.
    const bool atOnce = t.ReadIntervalTimeOut == kMaxDword && t.ReadTimeoutMultiplier == 0 &&
                        t.ReadTimeoutConstant == 0;
    const bool anyByte = t.ReadIntervalTimeOut == kMaxDword &&
                         t.ReadTimeoutMultiplier == kMaxDword && t.ReadTimeoutConstant != 0 &&
                         t.ReadTimeoutConstant != kMaxDword;
    auto driverTotal = Clock::time_point::max();
    if (atOnce) {
        driverTotal = start;
    } else if (anyByte) {
        driverTotal = After(start, t.ReadTimeoutConstant);
    } else if (t.ReadTimeoutMultiplier != 0 || t.ReadTimeoutConstant != 0) {
        driverTotal =
            After(start, SatAdd(SatMul(t.ReadTimeoutMultiplier, count), t.ReadTimeoutConstant));
    }
    const bool useInterval = !atOnce && !anyByte && t.ReadIntervalTimeOut != 0;

    std::size_t got = 0;
    auto lastByte = start;
    for (;;) {
        SerialBackEnd::Transfer r = m_backEnd->ReadSome(buffer + got, count - got);
        if (r.error != 0) {
            RaiseSystem(r.error);
        }
        const auto now = Clock::now();
        if (r.bytes > 0) {
            got += r.bytes;
            lastByte = now;
        }
        if (got == count) {
            return static_cast<int>(count);
        }
        if (anyByte && got > 0) {
            driverTotal = now;
        }
        auto driverEnd = driverTotal;
        if (useInterval && got > 0) {
            driverEnd = std::min(driverEnd, After(lastByte, t.ReadIntervalTimeOut));
        }
        // When the driver would end the read no later than our bound, it ends it short.
        const bool driverFirst = driverEnd <= outer;
        const auto wake = driverFirst ? driverEnd : outer;
        if (now >= wake) {
            if (driverFirst) {
                throw EPortException(ShortReadText(got, count));
            }
            throw EPortException("Тайм-аут при приёме");
        }
        SerialBackEnd::WaitResult w = m_backEnd->Wait(false, Until(wake, now));
        if (w.error != 0) {
            RaiseSystem(w.error);
        }
        if (w.ready == SerialBackEnd::Ready::HungUp) {
            RaiseSystem(EIO);
        }
    }
}
