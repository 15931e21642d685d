#pragma once

#include <cstdint>
#include <optional>

// The serial port's stored settings and their meaning on a Linux terminal device.
//
// TPortParametrs keeps the Windows DCB record field for field, under the names the configuration
// file uses for its keys (Port_ParamBaudRate, Port_ParamFlags, ...), so files written by the
// Windows program load unchanged. MapLineParameters turns them into terminal settings.

// Bits of TPortParametrs::Flags (the DCB bit field).
namespace DcbFlag {
constexpr std::int32_t fBinary = 0x0001;           // always binary here; ignored
constexpr std::int32_t fParity = 0x0002;           // check parity of received bytes
constexpr std::int32_t fOutxCtsFlow = 0x0004;      // CTS gates our output
constexpr std::int32_t fOutxDsrFlow = 0x0008;      // DSR gates our output (no Linux equivalent)
constexpr std::int32_t fDtrControlMask = 0x0030;   // 0 off, 0x10 on, 0x20 handshake
constexpr std::int32_t DtrControlEnable = 0x0010;
constexpr std::int32_t DtrControlHandshake = 0x0020;
constexpr std::int32_t fDsrSensitivity = 0x0040;   // no Linux equivalent
constexpr std::int32_t fTXContinueOnXoff = 0x0080; // no Linux equivalent
constexpr std::int32_t fOutX = 0x0100;             // XON/XOFF on output
constexpr std::int32_t fInX = 0x0200;              // XON/XOFF on input
constexpr std::int32_t fErrorChar = 0x0400;        // no Linux equivalent
constexpr std::int32_t fNull = 0x0800;             // no Linux equivalent
constexpr std::int32_t fRtsControlMask = 0x3000;   // 0 off, 0x1000 on, 0x2000 handshake, 0x3000 toggle
constexpr std::int32_t RtsControlEnable = 0x1000;
constexpr std::int32_t RtsControlHandshake = 0x2000;
constexpr std::int32_t RtsControlToggle = 0x3000;
constexpr std::int32_t fAbortOnError = 0x4000; // no Linux equivalent
} // namespace DcbFlag

// Parity codes of TPortParametrs::Parity.
enum : std::uint8_t { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4 };
// Stop-bit codes of TPortParametrs::StopBits.
enum : std::uint8_t { ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2 };

// Line parameters, the DCB record in its native field order and width.
struct TPortParametrs {
    std::uint32_t DCBlength = 28; // size of the Windows record; kept for the configuration file
    std::uint32_t BaudRate = 9600;
    std::int32_t Flags = DcbFlag::fBinary | DcbFlag::DtrControlEnable;
    std::uint16_t wReserved = 0;
    std::uint16_t XonLim = 0;  // Windows' flow-control thresholds; the tty layer has its own
    std::uint16_t XoffLim = 0;
    std::uint8_t ByteSize = 8; // data bits, 5..8
    std::uint8_t Parity = NOPARITY;
    std::uint8_t StopBits = ONESTOPBIT;
    char XonChar = 0;
    char XoffChar = 0;
    char ErrorChar = 0; // the next three have no Linux equivalent and are only kept
    char EofChar = 0;
    char EvtChar = 0;
    std::uint16_t wReserved1 = 0;

    bool operator==(const TPortParametrs&) const = default;
};

// Windows time-outs, in ms. The driver has none of these; the port's read and write loops apply
// them (see TCommPort::Read and TCommPort::WriteBlock).
struct TPortTimeOut {
    std::uint32_t ReadIntervalTimeOut = 50;  // longest pause between two received bytes; 0 unused
    std::uint32_t ReadTimeoutMultiplier = 50; // per byte of a read
    std::uint32_t ReadTimeoutConstant = 0;   // added once per read
    std::uint32_t WriteTimeoutMultiplier = 5; // per byte of a write
    std::uint32_t WriteTimeoutConstant = 10;  // added once per write

    bool operator==(const TPortTimeOut&) const = default;
};

// The kernel's BOTHER speed code: the baud rate is given as a number (termios2), for rates that
// have no Bnnn constant. glibc's <termios.h> does not define it.
constexpr std::uint32_t kBaudOther = 0010000;

// What a TPortParametrs means for a terminal device: the termios2 flags and control characters,
// the speed, and the levels of the two modem lines we drive ourselves. Flags use the kernel's
// values (<termios.h> and <asm/termbits.h> agree on them).
struct LineSettings {
    std::uint32_t iflag = 0;
    std::uint32_t oflag = 0;
    std::uint32_t cflag = 0; // includes the speed code (Bnnn or kBaudOther) in its CBAUD bits
    std::uint32_t lflag = 0;
    std::uint8_t vstart = 0; // XON character
    std::uint8_t vstop = 0;  // XOFF character
    std::uint32_t speedCode = 0; // Bnnn, or kBaudOther with baud below
    std::uint32_t baud = 0;
    bool dtr = false;
    bool rts = false; // level of RTS at rest; under hardware handshake the kernel drives it

    bool operator==(const LineSettings&) const = default;
};

// Raw, non-canonical settings for the parameters, or nothing when Windows would refuse them as
// well: baud rate 0, data bits outside 5..8, an unknown parity or stop-bit code, 1.5 stop bits
// with 6..8 data bits, 2 stop bits with 5 data bits, or XON/XOFF switched on with equal XON and
// XOFF characters. Reads return at once (VMIN = VTIME = 0); the port waits with poll().
std::optional<LineSettings> MapLineParameters(const TPortParametrs& p);

// Seconds per character on the line: (1 start + data + parity + stop bits) / baud, counting at
// least 11 bits so the RS-485 driver is never released early. 0 baud gives 0.
double CharacterTime(const TPortParametrs& p);
