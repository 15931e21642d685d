#pragma once

#include "exchange/PortIO.h"
#include "model/base/Bytes.h"
#include "model/base/DateTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// The controller service commands: the seven that the controllers dialog sends on the main thread
// and the archive read of the archive-reading thread. Each builds one request payload, frames it,
// exchanges it once (no retry) and reads the answer:
//
//   title (kind 1), "<- " + sent frame (kind 2), exchange, "-> " + answer payload (kind 2),
//   the command's own lines (kind 1), "Ok" (kind 1).
//
// An exchange error (no answer, checksum, error code or state, port) goes to the caller as it
// was raised; the title and the "<- " line are then all that is logged. Answers are read only
// within their length: a byte a command cannot do without (byte 0 of the refusal test, byte 2 of
// the answering address) missing raises ENoReply "Неполный ответ от контроллера с адресом %d",
// naming the address the request went to.
//
// Payloads: 0 control, 1 destination, 2 source (0xFA), 3 error 0x00, 4 state 0x00, 5 function,
// data from 6, multi-byte values little-endian. Framing sets bit 7 of the control byte.
//
// None takes a lock of its own: the frame layer holds the exchange lock for each exchange.
//
// Once a system close has begun (SystemCloseBegun) none sends anything: each raises Exception
// kRefusedAtSystemClose right before its send, after its title line. One that began before waits
// for its answer no more: the wait ends as at its time-out.

inline constexpr char kRefusedAtSystemClose[] =
    "Команда контроллеру не отправлена: программа закрывается по требованию системы";

// One record of the data-collection controller's archive.
struct ArchiveRec {
    // Packed as a cable's integer silo number: bits 0..27 the number, 28..31 the digit count.
    std::uint32_t SiloNo = 0;
    std::array<std::int8_t, 6> Temps{}; // °C, sensor positions 1..6 of the silo's cable
    TDateTime Time = 0.0;               // stored with the record; 0 when it does not decode
};

// Records as ReadArchiveData appends them; the holder empties it before each read.
using DynArrayRec = std::vector<ArchiveRec>;

// One archive record on the wire, 18 bytes from payload byte 6 on: 0..5 the temperatures (signed),
// 6..9 the silo number (bits 0..27 taken), 10 the digit count (bits 0..3 taken), 11..17 the time
// as CP56Time2a.
constexpr std::size_t kArchiveRecordBytes = 18;

// Shown for the whole of ClearMeasArchive, which blocks its (main) thread until the controller
// has cleared its archive. Enter comes before the request is sent; Leave on every exit, also when
// the command raises.
class BusyHook {
public:
    virtual void Enter() = 0;
    virtual void Leave() = 0;

protected:
    ~BusyHook() = default;
};

// Function 0x01 to the broadcast address 0xFE, 1000 ms. Returns the answering controller's
// address (answer byte 2). Logs "Контроллер: " + the type identifier of bytes 8..10 and
// "Дата резидента : " + the resident program's date of bytes 11..15 (short date, short time),
// each only when the answer holds its bytes; a date present but impossible raises the decoder's
// EConvertError after the identifier line.
std::uint8_t ReadControllerID(IPortIO& port);

// Function 0x03 to `addr`, data: `newAddr`; 1000 ms. `addr` becomes the answering controller's
// address.
void SetControllerAddress(IPortIO& port, std::uint8_t& addr, std::uint8_t newAddr);

// Function 0x05, data: `time` as CP56Time2a (seconds × 1000 + ms, minutes, hours, day of month
// plus the weekday × 32 with 1 = Sunday .. 7 = Saturday, month, year mod 100); 1000 ms.
void SetControllerTime(IPortIO& port, std::uint8_t addr, TDateTime time);

// Function 0x3B; 1000 ms. The controller's clock from answer bytes 6..12 (weekday bits ignored),
// or 0 when the answer lacks them or they do not form a date and time; "Ok" either way.
TDateTime ReadControllerTime(IPortIO& port, std::uint8_t addr);

// Function 0x07, data: 00 01 and then the caller's block, whose bytes 1..2 hold the parameter
// number (byte 0 is the caller's lead byte); 1000 ms. A block that is absent or too short to name
// its number raises Exception before anything is sent or logged. A refusal (low four bits of the
// answer's control byte equal to 1) raises EPortException "Данные не приняты"; a parameter number
// in answer bytes 9..10 (tested when both are there) other than the one sent raises
// EPortException.
void SetControllerParam(IPortIO& port, std::uint8_t addr, const DynByteArray* data);

// Function 0x25, data: 00 01 and then the caller's block, whose bytes 0..1 hold the parameter
// number; 1000 ms. Absent or short block, refusal: as SetControllerParam. The answered number in
// bytes 6..7 is tested when the answer has at least 9 bytes; a mismatch raises EPortException and
// leaves `data` as it was. Otherwise `data` becomes the answer's bytes from 8 on (empty when the
// answer is shorter).
void ReadControllerParam(IPortIO& port, std::uint8_t addr, DynByteArray* data);

// Function 0x04. The controller clears its archive before it answers, so the wait is
// `timeOutSec` × 1000 ms, up to 65,535 s (the settings record keeps the seconds in 16 bits). No
// question is asked. `busy`, when given, is entered before the send and left on every exit.
void ClearMeasArchive(IPortIO& port, std::uint8_t addr, std::uint16_t timeOutSec,
                      BusyHook* busy = nullptr);

// Function 0x0C, data: `count`, `index` (16-bit); 1000 ms. Appends one ArchiveRec per whole
// 18-byte record of the answer to `recs` (not emptied first); a record whose time does not decode
// gets 0. Fewer records than asked mean the archive has no more.
void ReadArchiveData(IPortIO& port, std::uint16_t index, std::uint8_t addr, std::uint8_t count,
                     DynArrayRec& recs);

// The exchange every command runs: ExchangeFT3TO with a 32-bit time-out. Tests that must see a
// time-out without waiting for it put their own in; an empty function restores the frame layer's.
// Returns the previous one (empty for the frame layer's).
using ExchangeRoutine =
    std::function<void(IPortIO& port, DynByteArray& buf, std::uint32_t timeOutMs)>;
ExchangeRoutine SetExchangeRoutineForTesting(ExchangeRoutine routine);
