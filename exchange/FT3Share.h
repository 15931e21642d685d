#pragma once

#include "exchange/PortIO.h"
#include "model/base/Bytes.h"
#include "model/base/DateTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

// FT3 frames (IEC 60870-5-1, format class FT3) as the controllers speak them, and the checks and
// decoders of their answers. Everything here works on bytes; the only contact with the line is
// IPortIO.
//
// Frame: A0 26, then blocks of 16 data bytes, each followed by its checksum (high byte first);
// the last block holds 1..16 data bytes. The data bytes of all blocks form one stream whose first
// byte is L, the payload length (not counting itself, checksums or fill). The first block is
// always full: a short payload is padded with zero bytes.
//
// Checksum: CRC-16/EN-13757: width 16, polynomial 0x3D65, init 0, not reflected, final XOR
// 0xFFFF (check value over "123456789" is 0xC2B7).
//
// Payload, new layout (C bit 7 set; every request we send):
//   0 C, 1 destination, 2 source (we are 0xFA), 3 error code, 4 state,
//   5 function (in an answer, bit 7 = bytes 3 and 4 are to be tested), 6.. data (little-endian)
// Old layout (C bit 7 clear): 0 C, 1 controller, 2 other station, 3 function, 4 error, 5 state.
//
// Every bound is checked before a byte is read or written: an index outside the array raises
// EShareFT3Exception "Выход за границы массива" (or, in an extraction, the error named there).

constexpr std::uint8_t kFT3Leader1 = 0xA0;
constexpr std::uint8_t kFT3Leader2 = 0x26;
constexpr std::uint8_t kFT3OwnAddress = 0xFA;  // the source address of our requests
constexpr std::uint8_t kFT3CrcFailMark = 0xF3; // written to frame byte 7 after a checksum failure

// The checksum of `count` bytes from buf[start], written to buf[start + count] (high byte) and
// buf[start + count + 1] (low byte). count is 1..255.
void CRC_FT3(DynByteArray& buf, std::int16_t start, std::int16_t count);

// The checksum as stored, high byte in the upper half: 0xC2B7 for "123456789".
std::uint16_t CrcFT3Value(std::span<const std::uint8_t> bytes);

// Frame length for a given L: 20 for L 0..15, 23 for 16, 290 for 255.
std::int16_t CalcLenPackageFT3(std::uint8_t l);

// Advances a position (block = index of the current block's first data byte, pos = 0..15) by one
// byte. With withCRC, a block that becomes full gets its checksum.
void NextPosFT3(DynByteArray& buf, std::int16_t& block, std::int16_t& pos, bool withCRC);

// Replaces the payload in buf by its frame. Mode 0 inserts L; any other mode takes buf[0] as L.
// A payload longer than 255 bytes (256 bytes with the L byte) is refused.
void MakePackageFT3(DynByteArray& buf, std::uint16_t mode);
// As MakePackageFT3, after setting bit 7 (new layout) of the control byte: buf[0] in mode 0,
// buf[1] (after the caller's L byte) in any other mode.
void MakePackageFT31(DynByteArray& buf, std::uint16_t mode);

// True for a new-layout control byte.
bool TestNew(std::uint8_t c);

// Checks every block's checksum within the first len bytes (0 = all). The computed checksums are
// written over the received ones; on a mismatch frame byte 7 becomes 0xF3 and EErrCRC is raised.
void TestPackageCRC_FT3(DynByteArray& buf, std::uint16_t len);

// Checks an answer frame and replaces it by its payload. ExtractPackageFT31 takes both layouts
// and hands an old-layout answer back in the new one; it runs the answer check only when the
// function's bit 7 is set. ExtractPackageFT3 takes the old layout only and always checks. Both
// refuse an array shorter than the shortest frame (20 bytes) with "Выход за границы массива"
// and leave it as it was.
void ExtractPackageFT31(DynByteArray& buf);
void ExtractPackageFT3(DynByteArray& buf);

// Reads one byte at a time, at most maxBytes + 1, until A0 26 L has arrived; leaves A0 26 L in
// buf. addr only names the controller in the error texts.
void FindMessageFT3(IPortIO& port, std::uint8_t addr, DynByteArray& buf, std::uint8_t maxBytes);

// One exchange: sends the request frame in buf, reads the answer frame, checks it and leaves the
// answer payload in buf. ExchangeFT3 searches the leader once; ExchangeFT3TO repeats the search
// until timeOutMs have passed since the send. ExchangeFT3Ex also returns the answer time measured
// with clock (from the send to the last byte read), or -1 without a clock. ExchangeFT3TO takes
// 32-bit milliseconds: clearing the archive controller's archive may take minutes.
void ExchangeFT3(IPortIO& port, DynByteArray& buf);
void ExchangeFT3TO(IPortIO& port, DynByteArray& buf, std::uint32_t timeOutMs);
// ExchangeFT3TO whose wait also ends, as at its time-out, once `giveUp` answers true; it is asked
// after each failed search, so within one read time-out of the port.
void ExchangeFT3TO(IPortIO& port, DynByteArray& buf, std::uint32_t timeOutMs,
                   const std::function<bool()>& giveUp);
std::int64_t ExchangeFT3Ex(IPortIO& port, DynByteArray& buf, std::uint16_t timeOutMs,
                           const std::function<std::int64_t()>& clock);

// --- Answer checks -------------------------------------------------------------------------------

// Text of a controller error code; empty for 0 and 240..255.
std::string TestInputCod(std::uint8_t code);
// Texts of the set state bits 0..4, 6, 7, each followed by a carriage return.
std::string TestStateDev(std::uint8_t state);
// Raises EDevState when error is a known code or state has an error bit (mask 0xE9); with flag 1
// also when the control byte says "requested data not available" (C & 0x0F == 9).
void TestAnswerFT3(std::uint8_t addr, std::uint8_t c, std::uint8_t error, std::uint8_t state,
                   std::uint8_t flag);

// --- Decoders ------------------------------------------------------------------------------------

// Text form of a controller type identifier (24 bits), e.g. "AB3" + "07" + "C".
std::string DecodeIDDevFT3(std::uint32_t id);

// CP56Time2a (IEC 60870-5-4): ms within the minute (LE), minute, hour, day, month, year-2000.
using CP56Time2a = std::array<std::uint8_t, 7>;
// An impossible time raises EConvertError.
TDateTime Time2aToDateTime(const CP56Time2a& t);
// The full 7-byte form or the short 5-byte form (minute .. year, 0 ms) at buf[pos].
TDateTime DecodeTime_2a(std::span<const std::uint8_t> buf, std::uint16_t pos, bool full);

// --- Function 0x14 answer (current data), as an answer payload -----------------------------------
// byte 6: channel-count code (low 4 bits); 7-8 first channel address; 9 format; 10.. data.
// With count code 15 byte 7 is the count and everything after it moves up by one byte.

std::uint8_t GetCountDT_14(std::span<const std::uint8_t> buf);
std::uint16_t GetAddrCH_14(std::span<const std::uint8_t> buf);
std::uint8_t GetFormatDT_14(std::span<const std::uint8_t> buf);
bool IsLastTrust_14(std::span<const std::uint8_t> buf);
bool IsFldPresent_14(std::span<const std::uint8_t> buf);
// Index of the first data byte: 10, or 11 with count code 15.
std::uint8_t GetPosDT_14(std::span<const std::uint8_t> buf);
