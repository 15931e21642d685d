#pragma once

#include "model/base/Bytes.h"

#include <array>
#include <cstdint>
#include <span>

// The two requests of a local-block poll and the reading of the data answer, as bytes.
//
// Switch request (function 0x50) to address 0x00, payload of 9 bytes:
//   DB 00 FA 00 00 50 <block> <1 on / 0 off> <attempt 0..14>
// Data request (function 0x14, current data of one channel) to address 0x01, payload of 10 bytes:
//   DB 01 FA 00 00 14 10 <channel lo> <channel hi> 02
// A channel is cable index × 6 + sensor index (both from 0): six channels per cable whatever the
// configured number of sensors per cable.

constexpr std::uint8_t kSwitchAddress = 0x00; // the local blocks' switch
constexpr std::uint8_t kDataAddress = 0x01;   // the measuring controller
constexpr std::uint8_t kFnSwitchBlock = 0x50;
constexpr std::uint8_t kFnCurrentData = 0x14;
constexpr int kChannelsPerCable = 6;
constexpr int kSwitchAttempts = 15;        // numbered 0..14 in the request
constexpr std::size_t kDataWordsBytes = 8; // four signed 16-bit words U1..U4
// The longest wait for the answer to the one switch-off that a close asked for by the system
// sends: a block that answers at all answers within tens of milliseconds, and the program ends
// whether the answer comes or not, so a long configured time-out must not hold the end up.
constexpr std::uint32_t kHastySwitchOffWaitMs = 1000;

// `block` is the local block counted from 0 (its low byte goes on the line), `attempt` 0..14.
DynByteArray MakeSwitchPayload(int block, bool on, int attempt);

// Channel address of sensor `sensor` on cable `cable` (both from 0), 16 bits.
std::uint16_t ChannelAddress(int cable, int sensor);
DynByteArray MakeDataRequestPayload(int cable, int sensor);

// Refuses an answer payload that does not answer a request of `function`: the answer's function
// code must be `function`, bit 7 aside (it only says that the error and state bytes were to be
// tested, which the frame layer has done). On a line where an answer may come after its request
// has timed out, the next request can read it; this tells a late answer of the other function
// from this request's own. Raises ENoReply "Ответ с кодом функции 0x14 вместо 0x50 от
// контроллера с адресом 1", naming the received function code and the answer's source; a payload
// too short to carry a function code raises EShareFT3Exception "Выход за границы массива".
void CheckAnswerFunction(std::span<const std::uint8_t> answer, std::uint8_t function);

// The part of a data answer (function 0x14, an answer payload) that the poll uses.
struct DataAnswer {
    std::uint16_t Channel = 0;
    std::array<std::uint8_t, kDataWordsBytes> Data{}; // U1..U4, little-endian words
};

// Reads the channel address and the four words of the first channel. The words start where the
// channel-count code puts them: byte 10, or byte 11 with count code 15 (the extra count byte).
// An answer too short for the address or the words raises EShareFT3Exception
// "Выход за границы массива" and is never read past its end.
DataAnswer DecodeDataAnswer(std::span<const std::uint8_t> answer);
