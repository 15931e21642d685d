/*
 * Builds the byte payloads of the switch and data requests and checks and decodes their answers.
 * Each request payload starts with the same six header bytes (0xDB, target address, own address,
 * zero error and state bytes, function code), followed by that function's arguments. The answer
 * helpers raise EShareFT3Exception or ENoReply rather than read past the payload.
 */
#include "exchange/PollRequests.h"

#include "exchange/ExchangeErrors.h"
#include "exchange/FT3Share.h"
#include "model/base/Format.h"

#include <algorithm>

DynByteArray MakeSwitchPayload(int block, bool on, int attempt) {
    return {0xDB,
            kSwitchAddress,
            kFT3OwnAddress,
            0x00, // error code
            0x00, // state
            kFnSwitchBlock,
            std::uint8_t(block & 0xFF),
            std::uint8_t(on ? 1 : 0),
            std::uint8_t(attempt)};
}

std::uint16_t ChannelAddress(int cable, int sensor) {
    // Example: cable 2, sensor 3 gives 2 × 6 + 3 = 15; larger products wrap to 16 bits.
    return std::uint16_t(cable * kChannelsPerCable + sensor);
}

DynByteArray MakeDataRequestPayload(int cable, int sensor) {
    const std::uint16_t channel = ChannelAddress(cable, sensor);
    return {0xDB,
            kDataAddress,
            kFT3OwnAddress,
            0x00,
            0x00,
            kFnCurrentData,
            0x10, // one channel (count code 1) ...
            std::uint8_t(channel & 0xFF),
            std::uint8_t(channel >> 8),
            0x02}; // ... in the raw-words format
}

void CheckAnswerFunction(std::span<const std::uint8_t> answer, std::uint8_t function) {
    // New layout, as the frame layer hands every answer back: 2 source, 5 function.
    constexpr std::size_t kSource = 2;
    constexpr std::size_t kFunction = 5;
    // Reading index 5 needs at least six bytes.
    if (answer.size() <= kFunction)
        throw EShareFT3Exception(kOutOfBounds);
    const std::uint8_t received = answer[kFunction];
    // Bit 7 is masked off, so a received 0x94 matches function 0x14.
    if ((received & 0x7F) != function) {
        throw ENoReply(
            Format("Ответ с кодом функции 0x%.2X вместо 0x%.2X от контроллера с адресом %d",
                   {unsigned(received), unsigned(function), unsigned(answer[kSource])}));
    }
}

DataAnswer DecodeDataAnswer(std::span<const std::uint8_t> answer) {
    DataAnswer result;
    // Both accessors test the bytes they read (count code, address) themselves.
    result.Channel = GetAddrCH_14(answer);
    const std::size_t pos = GetPosDT_14(answer);
    // Example: words at position 10 need a payload of at least 18 bytes.
    if (answer.size() < pos + kDataWordsBytes)
        throw EShareFT3Exception(kOutOfBounds);
    std::copy_n(answer.begin() + std::ptrdiff_t(pos), kDataWordsBytes, result.Data.begin());
    return result;
}
