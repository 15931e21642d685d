/*
 * Reads the tagged values of a value stream from a QIODevice through a block buffer: m_pos is the
 * next byte to take and m_end the end of what has arrived. Fill moves the unread tail to the front
 * and tops the buffer up; ReadByte, ReadBytes and ReadBlob take bytes from it and raise "Stream
 * read error" when the device has no more. Each typed reader takes a tag byte, then its
 * little-endian payload, and raises "Invalid property value" for a tag it does not accept.
 * Buffered and Skip let a caller decode straight from the buffer.
 */
#include "model/stream/TypedReader.h"

#include "model/base/Cp1251.h"
#include "model/stream/ExtendedFloat.h"
#include "model/stream/StreamErrors.h"
#include "model/stream/ValueTag.h"

#include <QIODevice>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Large enough that the system calls cost nothing beside the decoding, small enough to stay in
// the cache while it is decoded.
constexpr std::size_t kBlockSize = 1024 * 1024;

[[noreturn]] void ReadFailed() {
    throw EReadError(kStreamReadError);
}

[[noreturn]] void WrongKind() {
    throw EReadError(kInvalidPropertyValue);
}

// A UTF-8 text as UTF-16, keeping a leading U+FEFF: QString::fromUtf8 drops it as a byte-order
// mark, and the text would not come back as it was. Invalid sequences become U+FFFD.
QString Utf16Of(const char* utf8, std::size_t size) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8, qsizetype(size)));
}

// A small stream (a calibration file, a test's bytes) gets a buffer of its own size.
std::size_t BlockSizeFor(const QIODevice& device) {
    // A sequential device is given the full block. Any other device gets its available size
    // clamped to the range 64 to 1 MiB: a 200-byte file gets 200 bytes, a 10-byte one gets 64.
    if (device.isSequential()) {
        return kBlockSize;
    }
    return std::size_t(std::clamp<qint64>(device.bytesAvailable(), 64, qint64(kBlockSize)));
}

} // namespace

// The capacity is fixed here; the buffer is left uninitialised because only bytes below m_end are
// ever taken.
TypedReader::TypedReader(QIODevice& device)
    : m_device(device), m_capacity(BlockSizeFor(device)),
      m_buffer(std::make_unique_for_overwrite<char[]>(m_capacity)) {}

TypedReader::~TypedReader() {
    // Give back what was read ahead, so the device stands right after the last value taken.
    const std::size_t unread = m_end - m_pos;
    // A sequential device cannot seek, so what it read ahead stays consumed.
    if (unread > 0 && !m_device.isSequential()) {
        m_device.seek(m_device.pos() - qint64(unread));
    }
}

// Returns false when the device gives no bytes, at its end or on a failure; the unread bytes then
// stay at the front of the buffer.
bool TypedReader::Fill() {
    const std::size_t unread = m_end - m_pos;
    if (unread > 0 && m_pos > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_pos, unread);
    }
    m_pos = 0;
    m_end = unread;
    const qint64 got = m_device.read(m_buffer.get() + m_end, qint64(m_capacity - m_end));
    if (got <= 0) {
        return false;
    }
    m_end += std::size_t(got);
    return true;
}

bool TypedReader::AtEnd() {
    return m_pos == m_end && !Fill();
}

std::span<const std::uint8_t> TypedReader::Buffered(std::size_t wanted) {
    // The buffer cannot hold more than its capacity; near the end of the stream the span may be
    // shorter than asked for. It points into the buffer, so any later read may move those bytes.
    wanted = std::min(wanted, m_capacity);
    while (m_end - m_pos < wanted && Fill()) {
    }
    return {reinterpret_cast<const std::uint8_t*>(m_buffer.get()) + m_pos, m_end - m_pos};
}

void TypedReader::Skip(std::size_t size) {
    // Skip only moves within bytes already buffered, so a caller must first have seen them through
    // Buffered.
    if (size > m_end - m_pos) {
        ReadFailed();
    }
    m_pos += size;
}

std::uint64_t TypedReader::BytesLeft() const {
    const qint64 beyond = m_device.bytesAvailable();
    // A negative answer from the device counts as zero.
    return (m_end - m_pos) + std::uint64_t(std::max<qint64>(beyond, 0));
}

std::uint8_t TypedReader::ReadByte() {
    if (m_pos == m_end && !Fill()) {
        ReadFailed();
    }
    return std::uint8_t(m_buffer[m_pos++]);
}

void TypedReader::ReadBytes(void* out, std::size_t size) {
    auto* dest = static_cast<char*>(out);
    while (size > 0) {
        if (m_pos == m_end && !Fill()) {
            ReadFailed();
        }
        const std::size_t chunk = std::min(size, m_end - m_pos);
        std::memcpy(dest, m_buffer.get() + m_pos, chunk);
        m_pos += chunk;
        dest += chunk;
        size -= chunk;
    }
}

std::uint64_t TypedReader::ReadLE(int size) {
    unsigned char bytes[8];
    ReadBytes(bytes, std::size_t(size));
    std::uint64_t value = 0;
    // The bytes are assembled low first whatever the host's byte order: 01 02 reads as 0x0201. The
    // size is at most 8.
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

std::size_t TypedReader::ReadLength() {
    // Read as signed 32 bits, so 0xFFFFFFFF is -1 and ends in a read error rather than a huge
    // length.
    const auto length = std::int32_t(std::uint32_t(ReadLE(4)));
    if (length < 0) {
        ReadFailed();
    }
    return std::size_t(length);
}

std::string TypedReader::ReadBlob(std::size_t size) {
    // The length comes from the file: grow with the bytes that really arrive instead of
    // reserving it up front, so a damaged length ends in a read error, not in exhausted memory.
    std::string out;
    while (out.size() < size) {
        if (m_pos == m_end && !Fill()) {
            ReadFailed();
        }
        const std::size_t chunk = std::min(size - out.size(), m_end - m_pos);
        out.append(m_buffer.get() + m_pos, chunk);
        m_pos += chunk;
    }
    return out;
}

bool TypedReader::ReadIntegerOf(std::uint8_t tag, std::int64_t& value) {
    switch (ValueTag(tag)) {
    case ValueTag::Int8:
        // Each width is sign-extended: the byte 0xFF gives -1. For a tag that is not an integer
        // nothing more is read and false is returned.
        value = std::int8_t(ReadLE(1));
        return true;
    case ValueTag::Int16:
        value = std::int16_t(ReadLE(2));
        return true;
    case ValueTag::Int32:
        value = std::int32_t(ReadLE(4));
        return true;
    case ValueTag::Int64:
        value = std::int64_t(ReadLE(8));
        return true;
    default:
        return false;
    }
}

std::int32_t TypedReader::ReadInteger() {
    const std::uint8_t tag = ReadByte();
    std::int64_t value = 0;
    // An Int64 tag is refused before its eight bytes are read, since the result is only 32 bits
    // wide.
    if (ValueTag(tag) == ValueTag::Int64 || !ReadIntegerOf(tag, value)) {
        WrongKind();
    }
    return std::int32_t(value);
}

double TypedReader::ReadRealOrInteger(std::uint8_t tag, ValueTag own) {
    // Only the caller's own tag is read as eight raw double bytes; a Date tag given to ReadDouble
    // is an integer tag for neither and ends in WrongKind.
    if (ValueTag(tag) == own) {
        return std::bit_cast<double>(ReadLE(8));
    }
    std::int64_t value = 0;
    if (!ReadIntegerOf(tag, value)) {
        WrongKind();
    }
    return double(value);
}

double TypedReader::ReadDouble() {
    return ReadRealOrInteger(ReadByte(), ValueTag::Double);
}

double TypedReader::ReadFloat() {
    const std::uint8_t tag = ReadByte();
    // Accepts an extended, a double or an integer tag.
    if (ValueTag(tag) == ValueTag::Extended) {
        std::array<std::uint8_t, 10> bytes;
        ReadBytes(bytes.data(), bytes.size());
        const auto value = ExtendedToDouble(bytes);
        if (!value) {
            WrongKind(); // finite, but beyond the range of a double
        }
        return *value;
    }
    return ReadRealOrInteger(tag, ValueTag::Double);
}

TDateTime TypedReader::ReadDate() {
    return ReadRealOrInteger(ReadByte(), ValueTag::Date);
}

Variant TypedReader::ReadVariant() {
    const std::uint8_t tag = ReadByte();
    switch (ValueTag(tag)) {
    case ValueTag::Null:
        return Variant::Null();
    case ValueTag::Nil:
        return Variant();
    case ValueTag::Int8:
        return Variant::Int(VarType::Int8, std::int8_t(ReadLE(1)));
    case ValueTag::Int16:
        return Variant::Int(VarType::Int16, std::int16_t(ReadLE(2)));
    case ValueTag::Int32:
        return Variant::Int(VarType::Int32, std::int32_t(ReadLE(4)));
    case ValueTag::Int64:
        return Variant::Int(VarType::Int64, std::int64_t(ReadLE(8)));
    case ValueTag::Extended: {
        std::array<std::uint8_t, 10> bytes;
        ReadBytes(bytes.data(), bytes.size());
        const auto value = ExtendedToDouble(bytes);
        if (!value) {
            WrongKind();
        }
        return Variant::Real(VarType::Double, *value);
    }
    case ValueTag::Double:
        return Variant::Real(VarType::Double, std::bit_cast<double>(ReadLE(8)));
    case ValueTag::Single:
        return Variant::Real(VarType::Single,
                             double(std::bit_cast<float>(std::uint32_t(ReadLE(4)))));
    case ValueTag::Date:
        return Variant::Real(VarType::Date, std::bit_cast<double>(ReadLE(8)));
    case ValueTag::Currency:
        return Variant::Currency(std::int64_t(ReadLE(8)));
    case ValueTag::False:
        return Variant::Bool(false);
    case ValueTag::True:
        return Variant::Bool(true);
    case ValueTag::String:
        // A short string's length is a single byte, so at most 255 bytes.
        return Variant::Text(Cp1251ToUtf8(ReadBlob(ReadLE(1))));
    case ValueTag::LString:
        return Variant::Text(Cp1251ToUtf8(ReadBlob(ReadLength())));
    case ValueTag::Utf8String: {
        // Invalid sequences become U+FFFD, so the text can always be written back.
        const std::string raw = ReadBlob(ReadLength());
        return Variant::Text(Utf16Of(raw.data(), raw.size()).toStdString(), VarType::WideString);
    }
    case ValueTag::WString: {
        const std::size_t count = ReadLength();
        // The count is in UTF-16 units of two bytes each, the low byte first.
        const std::string raw = ReadBlob(count * 2);
        QString text(qsizetype(count), Qt::Uninitialized);
        for (std::size_t i = 0; i < count; ++i) {
            text[qsizetype(i)] =
                QChar(char16_t(std::uint8_t(raw[2 * i]) | (std::uint8_t(raw[2 * i + 1]) << 8)));
        }
        return Variant::Text(text.toStdString(), VarType::WideString);
    }
    case ValueTag::Binary:
        return Variant::Bytes(ReadBlob(ReadLength()));
    default:
        // An unknown tag here is a read error, not "Invalid property value".
        ReadFailed();
    }
}
