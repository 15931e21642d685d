#pragma once

#include "model/base/DateTime.h"
#include "model/base/Variant.h"
#include "model/stream/ValueTag.h"

#include <cstdint>
#include <string>
#include <vector>

class QIODevice;

// Reads the typed-value encoding that TypedWriter writes (and files written elsewhere may
// carry). The device is read in blocks; when the reader goes, the bytes it took but did not use
// are given back to a device that can seek, so a caller may go on reading after it.
//
// Errors: the end of the stream inside a value, an unknown tag where a variant is expected or a
// damaged length raise EReadError("Stream read error"); a value of another kind than expected
// raises EReadError("Invalid property value").
class TypedReader {
public:
    explicit TypedReader(QIODevice& device);
    ~TypedReader();
    TypedReader(const TypedReader&) = delete;
    TypedReader& operator=(const TypedReader&) = delete;

    std::int32_t ReadInteger(); // tags 2, 3, 4
    double ReadFloat();         // tag 5, or what ReadDouble takes
    double ReadDouble();        // tag 21, or an integer (tags 2, 3, 4, 19)
    TDateTime ReadDate();       // tag 17, or an integer
    Variant ReadVariant();

    // True when no further byte follows.
    bool AtEnd();

private:
    std::uint8_t ReadByte();
    void ReadBytes(void* out, std::size_t size);
    std::uint64_t ReadLE(int size);
    std::size_t ReadLength(); // a 4-byte length, refused when negative
    std::string ReadBlob(std::size_t size);
    bool Fill();
    bool ReadIntegerOf(std::uint8_t tag, std::int64_t& value);
    // The 8-byte real of tag `own`, or an integer tag's value converted; else "Invalid property
    // value".
    double ReadRealOrInteger(std::uint8_t tag, ValueTag own);

    QIODevice& m_device;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};
