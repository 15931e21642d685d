#pragma once

#include "model/base/DateTime.h"
#include "model/base/Variant.h"
#include "model/stream/ValueTag.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class QIODevice;

// Reads the typed-value encoding that TypedWriter writes (and files written elsewhere may
// carry). The device is read in blocks of 1 MiB and the values are decoded from memory; when the
// reader goes, the bytes it took but did not use are given back to a device that can seek, so a
// caller may go on reading after it.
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

    // For decoders of long runs of values in one fixed form: the bytes read ahead and not yet
    // taken, at least `wanted` of them while the stream still holds that many and `wanted` is
    // not above the buffer's size (fewer at the end of the stream; empty there). Skip(n) takes n
    // of them. The view lasts until the next call of the reader.
    std::span<const std::uint8_t> Buffered(std::size_t wanted);
    void Skip(std::size_t size);
    // What is left to read as far as the device knows: the buffered bytes and what it holds
    // beyond them. A bound for reservations that a count in the stream cannot be trusted with.
    std::uint64_t BytesLeft() const;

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
    std::size_t m_capacity = 0; // of m_buffer: a block, or the whole of a smaller stream
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};
