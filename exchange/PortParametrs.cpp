#include "exchange/PortParametrs.h"

#include <termios.h>

namespace {

struct StandardRate {
    std::uint32_t baud;
    speed_t code;
};

// Every rate the kernel has a Bnnn code for; any other rate goes through kBaudOther.
constexpr StandardRate kStandardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

static_assert(kBaudOther == 0010000, "BOTHER of the kernel's termbits");

} // namespace

std::optional<LineSettings> MapLineParameters(const TPortParametrs& p) {
    LineSettings s;
    if (p.BaudRate == 0) {
        return std::nullopt;
    }
    s.baud = p.BaudRate;
    s.speedCode = kBaudOther;
    for (const StandardRate& r : kStandardRates) {
        if (r.baud == p.BaudRate) {
            s.speedCode = r.code;
            break;
        }
    }

    // CLOCAL: the Windows driver never waits for carrier; HUPCL: like Windows, closing the port
    // drops DTR and RTS.
    s.cflag = s.speedCode | CREAD | CLOCAL | HUPCL;
    switch (p.ByteSize) {
    case 5: s.cflag |= CS5; break;
    case 6: s.cflag |= CS6; break;
    case 7: s.cflag |= CS7; break;
    case 8: s.cflag |= CS8; break;
    default: return std::nullopt;
    }

    switch (p.Parity) {
    case NOPARITY: break;
    case ODDPARITY: s.cflag |= PARENB | PARODD; break;
    case EVENPARITY: s.cflag |= PARENB; break;
    case MARKPARITY: s.cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: s.cflag |= PARENB | CMSPAR; break;
    default: return std::nullopt;
    }
    if (p.Parity != NOPARITY && (p.Flags & DcbFlag::fParity)) {
        s.iflag |= INPCK;
    }

    // CSTOPB gives 1.5 stop bits with 5 data bits on the UART and 2 otherwise; Windows allows
    // exactly those two pairings.
    switch (p.StopBits) {
    case ONESTOPBIT: break;
    case ONE5STOPBITS:
        if (p.ByteSize != 5) {
            return std::nullopt;
        }
        s.cflag |= CSTOPB;
        break;
    case TWOSTOPBITS:
        if (p.ByteSize == 5) {
            return std::nullopt;
        }
        s.cflag |= CSTOPB;
        break;
    default: return std::nullopt;
    }

    const std::int32_t rtsControl = p.Flags & DcbFlag::fRtsControlMask;
    // The kernel's CRTSCTS covers both directions: CTS gates output and RTS signals our input.
    if ((p.Flags & DcbFlag::fOutxCtsFlow) || rtsControl == DcbFlag::RtsControlHandshake) {
        s.cflag |= CRTSCTS;
    }

    const bool outX = p.Flags & DcbFlag::fOutX;
    const bool inX = p.Flags & DcbFlag::fInX;
    if ((outX || inX) && p.XonChar == p.XoffChar) {
        return std::nullopt;
    }
    if (outX) {
        s.iflag |= IXON;
    }
    if (inX) {
        s.iflag |= IXOFF;
    }
    s.vstart = static_cast<std::uint8_t>(p.XonChar);
    s.vstop = static_cast<std::uint8_t>(p.XoffChar);

    // DTR handshake has no Linux equivalent; the line is held on instead.
    s.dtr = (p.Flags & DcbFlag::fDtrControlMask) != 0;
    // Toggle (RTS only while sending) rests low like "off"; under handshake the kernel drives it.
    s.rts = rtsControl == DcbFlag::RtsControlEnable || rtsControl == DcbFlag::RtsControlHandshake;
    return s;
}

double CharacterTime(const TPortParametrs& p) {
    if (p.BaudRate == 0) {
        return 0.0;
    }
    double bits = 1.0 + p.ByteSize + (p.Parity != NOPARITY ? 1.0 : 0.0);
    bits += p.StopBits == ONE5STOPBITS ? 1.5 : p.StopBits == TWOSTOPBITS ? 2.0 : 1.0;
    if (bits < 11.0) {
        bits = 11.0;
    }
    return bits / p.BaudRate;
}
