#pragma once

/*
 * libft3: the FT3 frame layer (IEC 60870-5-1, format class FT3), the checks and decoders of
 * controller answers and the decoding of controller event records, for other programs.
 * Plain C11; load it with dlopen("libft3.so.1") and dlsym, or link it with -lft3.
 *
 * Status: every routine returns an int32_t, FT3_OK or one of the FT3_E_ codes below, one per
 * kind of failure. Results come back through out parameters, which are left alone after a
 * failure. No exception and no memory crosses this boundary: ft3_last_error() gives the message
 * of this thread's last failure, UTF-8.
 *
 * Byte arrays belong to the caller. A routine that may rewrite an array (the "var Buf" of the
 * routines below) takes a pointer, the array's length in and out and, when the array can grow,
 * the capacity of the caller's memory. A capacity too small for the result is an error
 * (FT3_E_SHARE); nothing is ever written past it, and the caller's bytes are then unchanged.
 * A frame never exceeds FT3_FRAME_MAX bytes, so a buffer of that size holds any frame, request
 * or answer; the exchanges demand it. After a failure of a routine that rewrites its array the
 * array holds the stage the routine had reached (for an exchange: the request frame after a
 * failed send, A0 26 L after a failed leader search, the received frame after a failed check).
 * A pointer may be NULL only where the length and capacity with it are 0.
 *
 * Texts are UTF-8, written into the caller's buffer `text` of `size` bytes and always
 * terminated when size is above 0; a longer text is cut at a character boundary. `*needed` (may
 * be NULL) receives the size that holds the whole text, terminator included. A cut text is no
 * failure.
 *
 * Dates are day counts: days since 1899-12-30 as a double, the fraction being the local time of
 * day. CP56Time2a time stamps (IEC 60870-5-4) are 7 bytes: milliseconds within the minute
 * (little-endian), minute, hour, day, month, year within the century (2000 + value).
 *
 * Threads: every routine may be called from any thread. Exchanges on the ports of one process
 * take turns under one process-wide lock, from the send until the whole answer has been read.
 *
 * Export table (ordinal, name); ordinals 11 and 12 both name IsLastTrust_14:
 *    1 DecodeDevState       11 IsLastTrust_14       21 ExchangeFT3
 *    2 GetNameEvent         12 IsLastTrust_14       22 CalcLenPackageFT3
 *    3 ShortEventLen        13 GetFormatDT_14       23 TestPackageCRC_FT3
 *    4 LongEventLen         14 GetCountDT_14        24 MakePackageFT31
 *    5 GetEvntDT            15 FindMessageFT3       25 MakePackageFT3
 *    6 ExchangeFT3Ex        16 TestNew              26 NextPosFT3
 *    7 Time2aToDateTime     17 DecodeTime_2a        27 CRC_FT3
 *    8 GetAddrCH_14         18 DecodeIDDevFT3       28 GetEventName
 *    9 GetPosDT_14          19 ExtractPackageFT31   29 TestStateDev
 *   10 IsFldPresent_14      20 ExtractPackageFT3    30 TestInputCod
 * An ELF library has no ordinals: the names are the interface. Windows programs cannot use this
 * library: there are no ordinals and no stdcall or register conventions. Only plain C values cross
 * this boundary: no length-prefixed or reference-counted strings, no dynamic arrays, no objects.
 */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define FT3_API __attribute__((visibility("default")))
#else
#define FT3_API
#endif

/* The longest frame: L = 255 gives 2 + 256 + 2 * 16 bytes. */
#define FT3_FRAME_MAX 290

/* Status codes. */
#define FT3_OK 0
#define FT3_E_PORT 1      /* the serial port: open, send, read of the answer's body */
#define FT3_E_SHARE 2     /* bounds and formats, a caller's capacity too small for the result */
#define FT3_E_NO_REPLY 3  /* no answer, no leader, wrong length, failed send, truncated payload */
#define FT3_E_CRC 4       /* checksum mismatch */
#define FT3_E_DEV_STATE 5 /* the controller reported an error code or an error state */
#define FT3_E_OTHER 6     /* anything else: an impossible date, a missing argument, no memory */

/* An open serial port. */
typedef struct ft3_port ft3_port;

/* Line parameters of ft3_port_open; DTR is on, RTS off, and there is no flow control. */
typedef struct ft3_line {
    uint32_t BaudRate; /* bits per second */
    uint8_t ByteSize;  /* data bits, 5..8 */
    uint8_t Parity;    /* 0 none, 1 odd, 2 even, 3 mark, 4 space */
    uint8_t StopBits;  /* 0 one, 1 one and a half (5 data bits only), 2 two */
} ft3_line;

#define FT3_CLASS_NAME_SIZE 16
#define FT3_DESCRIPTION_SIZE 256

/* A decoded event record (GetEvntDT). */
typedef struct ft3_event {
    bool IsLong;    /* the 20-byte long format; false: the 8-byte short one */
    uint8_t Code;   /* event code, record byte 0 */
    uint8_t Source; /* long: record byte 1; short: its top two bits, 0..3 */
    uint16_t Channel;
    double Time;         /* long: the record's time stamp, 0 when it is no valid time; short: now */
    uint16_t Aux;        /* long: record bytes 11, 12; short: 0 */
    uint8_t AuxByte;     /* long: record byte 13; short: 0 */
    uint8_t AuxBytes[4]; /* long: record bytes 10..13; short: zeros */
    uint8_t Data[7];     /* long: record bytes 14..19; short: 4..7 and zeros; TEv09: a 7th zero */
    uint8_t DataLen;     /* 6, or 7 for TEv09 */
    int32_t Index;       /* TEv00, TEv09: record byte 12 minus 1 (-1 beyond the array); else 0 */
    int32_t Byte11;      /* TEv09: record byte 11 (0 beyond the array); else 0 */
    char ClassName[FT3_CLASS_NAME_SIZE];    /* the event's class: "TEv09", "TEvTII136", ... */
    char Description[FT3_DESCRIPTION_SIZE]; /* TEvTU168, TEvTU169: one line; else "" */
} ft3_event;

/* --- Errors and ports ---------------------------------------------------------------------- */

/* The message of this thread's last failure (empty before the first), as a text (see above);
 * returns the size needed. A successful call leaves it as it was. */
FT3_API size_t ft3_last_error(char* text, size_t size);

/* Opens serial port `number` (1..255: n = /dev/ttyS<n-1> up to 100, 101 + k = /dev/ttyUSB<k>,
 * 201 + k = /dev/ttyACM<k>; the environment variable KELVO_PORT_<n> maps n to any device) for
 * this process alone. `line` NULL means 9600 baud, 8 data bits, no parity, one stop bit. A read
 * of one byte gives up after 50 ms, so a single leader search (FindMessageFT3, ExchangeFT3) waits
 * that long for the answer's first byte; ExchangeFT3Ex's time-out repeats the search. */
FT3_API int32_t ft3_port_open(int32_t number, const ft3_line* line, ft3_port** port);
/* Closes and frees the port, waiting for an exchange on it to end. NULL is allowed. */
FT3_API int32_t ft3_port_close(ft3_port* port);

/* --- Frames -------------------------------------------------------------------------------- */

/* CRC-16/EN-13757 of `count` (1..255) bytes from buf[start], written to buf[start + count]
 * (high byte) and buf[start + count + 1] (low byte). Catalogue value: C2 B7 for "123456789". */
FT3_API int32_t CRC_FT3(uint8_t* buf, size_t len, int16_t start, int16_t count);
/* The frame length for payload length l: 20 for 0..15, 23 for 16, 290 for 255. */
FT3_API int32_t CalcLenPackageFT3(uint8_t l, int16_t* frameLen);
/* Advances a frame position (block: index of the block's first data byte; pos: 0..15) by one
 * byte; with withCRC a block that becomes full gets its checksum. */
FT3_API int32_t NextPosFT3(uint8_t* buf, size_t len, int16_t* block, int16_t* pos, bool withCRC);
/* Replaces the payload buf[0 .. *len) by its frame. Mode 0 inserts L; any other mode takes buf[0]
 * as L. MakePackageFT31 first sets bit 7 (new layout) of the control byte. */
FT3_API int32_t MakePackageFT3(uint8_t* buf, size_t* len, size_t capacity, uint16_t mode);
FT3_API int32_t MakePackageFT31(uint8_t* buf, size_t* len, size_t capacity, uint16_t mode);
FT3_API int32_t TestNew(uint8_t c, bool* isNew);
/* Checks the checksum of every block within the first checkLen bytes (0: all); the computed
 * checksums are written over the received ones, and a mismatch sets frame byte 7 to 0xF3. */
FT3_API int32_t TestPackageCRC_FT3(uint8_t* buf, size_t len, uint16_t checkLen);
/* Checks an answer frame and replaces it by its payload. ExtractPackageFT31 takes both layouts
 * and hands an old-layout answer back in the new one; ExtractPackageFT3 takes the old one. */
FT3_API int32_t ExtractPackageFT31(uint8_t* buf, size_t* len);
FT3_API int32_t ExtractPackageFT3(uint8_t* buf, size_t* len);

/* --- Exchanges ---------------------------------------------------------------------------- */

/* Reads until A0 26 L has arrived (at most maxBytes + 1 bytes) and leaves those 3 bytes in buf
 * (capacity at least 3); addr only names the controller in the messages. */
FT3_API int32_t FindMessageFT3(ft3_port* port, uint8_t addr, uint8_t* buf, size_t* len,
                               size_t capacity, uint8_t maxBytes);
/* Sends the request frame in buf and leaves the checked answer payload there. The capacity must
 * hold any answer frame: at least FT3_FRAME_MAX, or nothing is sent. */
FT3_API int32_t ExchangeFT3(ft3_port* port, uint8_t* buf, size_t* len, size_t capacity);
/* As ExchangeFT3, repeating the leader search until timeOutMs have passed since the send, and
 * measuring the answer time with clock(ctx): from the send to the answer's last byte, in the
 * clock's units. *answerTime is -1 when clock is NULL. */
FT3_API int32_t ExchangeFT3Ex(ft3_port* port, uint8_t* buf, size_t* len, size_t capacity,
                              uint16_t timeOutMs, int64_t (*clock)(void* ctx), void* ctx,
                              int64_t* answerTime);

/* --- Answer checks and decoders ------------------------------------------------------------ */

/* The text of a controller error code; empty for 0 and 240..255. */
FT3_API int32_t TestInputCod(uint8_t code, char* text, size_t size, size_t* needed);
/* The texts of the set state bits 0..4, 6 and 7, each followed by a carriage return. */
FT3_API int32_t TestStateDev(uint8_t state, char* text, size_t size, size_t* needed);
/* The text form of a 24-bit controller type identifier. */
FT3_API int32_t DecodeIDDevFT3(uint32_t id, char* text, size_t size, size_t* needed);
/* A CP56Time2a time stamp as a date; an impossible one (month 0, minute 60, ...) fails with
 * FT3_E_OTHER. */
FT3_API int32_t Time2aToDateTime(const uint8_t t[7], double* dateTime);
/* The time stamp at buf[pos]: with full its 7 bytes, else the short 5-byte form (minute ..
 * year, 0 ms). */
FT3_API int32_t DecodeTime_2a(const uint8_t* buf, size_t len, uint16_t pos, bool full,
                              double* dateTime);

/* The payload of a function-0x14 answer (current data). */
FT3_API int32_t GetCountDT_14(const uint8_t* buf, size_t len, uint8_t* count);
FT3_API int32_t GetAddrCH_14(const uint8_t* buf, size_t len, uint16_t* address);
FT3_API int32_t GetFormatDT_14(const uint8_t* buf, size_t len, uint8_t* format);
FT3_API int32_t IsLastTrust_14(const uint8_t* buf, size_t len, bool* trusted);
FT3_API int32_t IsFldPresent_14(const uint8_t* buf, size_t len, bool* present);
FT3_API int32_t GetPosDT_14(const uint8_t* buf, size_t len, uint8_t* pos);

/* --- Controller events --------------------------------------------------------------------- */

FT3_API int32_t LongEventLen(uint8_t* len);  /* 20 */
FT3_API int32_t ShortEventLen(uint8_t* len); /* 8 */
/* Decodes the record at buf[pos] in the long or the short format. With freeBuf the array is
 * emptied (*len = 0) after a successful decoding; after a failure it is left as it was. */
FT3_API int32_t GetEvntDT(const uint8_t* buf, size_t* len, uint8_t pos, bool freeBuf, bool isLong,
                          ft3_event* event);
/* The event's name, or the code in decimal. GetEventName is the same routine. */
FT3_API int32_t GetNameEvent(uint8_t code, char* text, size_t size, size_t* needed);
FT3_API int32_t GetEventName(uint8_t code, char* text, size_t size, size_t* needed);
/* The texts of the set bits of a device state byte; "Нормальное состояние" for 0. */
FT3_API int32_t DecodeDevState(uint8_t state, char* text, size_t size, size_t* needed);

#ifdef __cplusplus
}
#endif
