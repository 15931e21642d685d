#pragma once

#include <cstdint>

// The tag byte in front of every value of a value stream. The numbers are fixed by the files
// already in the field; the gaps (1, 7, 11, 14) are kinds that our streams never carry and the
// reader refuses.
enum class ValueTag : std::uint8_t {
    Null = 0,
    Int8 = 2,        // 1 byte, two's complement
    Int16 = 3,       // 2 bytes
    Int32 = 4,       // 4 bytes
    Extended = 5,    // 10-byte x87 extended float
    String = 6,      // 1 length byte, then the bytes (code page 1251)
    False = 8,       // no payload
    True = 9,        // no payload
    Binary = 10,     // 4-byte length, then the bytes
    LString = 12,    // 4-byte length, then the bytes (code page 1251)
    Nil = 13,        // the empty variant, no payload
    Single = 15,     // 4-byte IEEE float
    Currency = 16,   // 8-byte count of ten-thousandths
    Date = 17,       // 8-byte double, days since 30.12.1899
    WString = 18,    // 4-byte count of UTF-16 units, then the units
    Int64 = 19,      // 8 bytes
    Utf8String = 20, // 4-byte length, then UTF-8 bytes
    Double = 21,     // 8-byte IEEE double
};
