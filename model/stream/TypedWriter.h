#pragma once

#include "model/base/DateTime.h"
#include "model/base/Variant.h"

#include <cstdint>
#include <string_view>
#include <vector>

class QIODevice;

// Writes values in the typed-value encoding of the calibration and data files: a tag byte, then
// the payload, little-endian, with no header or padding. The bytes are collected in a buffer that
// grows as it fills and are handed to the device once it holds 1 MiB, by Flush() or, at the
// latest, by the destructor.
class TypedWriter {
public:
    explicit TypedWriter(QIODevice& device);
    // Flushes what is left. A failure at that point can no longer be thrown and is posted as an
    // error line; callers that must know call Flush() first.
    ~TypedWriter();
    TypedWriter(const TypedWriter&) = delete;
    TypedWriter& operator=(const TypedWriter&) = delete;

    // In its smallest form: tag 2 (-128..127), 3 (16-bit), 4 (32-bit), else tag 19 (8 bytes).
    void WriteInteger(std::int64_t value);
    void WriteFloat(double value);   // tag 5, the 10-byte extended
    void WriteDouble(double value);  // tag 21
    void WriteDate(TDateTime value); // tag 17
    // ASCII as tag 6 (up to 255 bytes) or 12; a text with other characters as tag 20 in UTF-8.
    void WriteString(std::string_view utf8);
    // Tag 18 in UTF-16 when that is not longer than the UTF-8 form, else as WriteString.
    void WriteWideString(std::string_view utf8);
    // Each kind in its own form, so a value read comes back as it was; see Variant.h.
    void WriteVariant(const Variant& value);

    // Hands the buffered bytes to the device; "Stream write error (<the device's reason>)" when
    // it takes fewer.
    void Flush();

    // For encoders of long runs of values in one fixed form: `size` bytes (at most 1 MiB) added
    // to the end of the buffer, for the caller to fill at once before any other call.
    std::uint8_t* Extend(std::size_t size);

private:
    // Capacity for `size` more bytes: doubling, but beyond the flush point only as needed.
    void MakeRoom(std::size_t size);
    void Put(const void* bytes, std::size_t size);
    void PutByte(std::uint8_t byte);
    void PutTag(std::uint8_t tag) { PutByte(tag); }
    void PutLE(std::uint64_t value, int size);
    void PutLength(std::size_t length);

    QIODevice& m_device;
    std::vector<char> m_buffer;
};
