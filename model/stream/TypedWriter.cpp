#include "model/stream/TypedWriter.h"

#include "model/log/Log.h"
#include "model/stream/ExtendedFloat.h"
#include "model/stream/StreamErrors.h"
#include "model/stream/ValueTag.h"

#include <QIODevice>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kFlushAt = 1024 * 1024;
// The buffer starts at a page and doubles as it fills, up to the flush point and a little over.
// Most streams are short (a calibration file, a fuzz input, one value); a megabyte reserved for
// each is an mmap under the sanitizers, and a long stream reaches the full block after a few
// doublings, whose copies are nothing beside its writes.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = kFlushAt + 64;

std::uint8_t Tag(ValueTag tag) {
    return std::uint8_t(tag);
}

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// A UTF-8 text as UTF-16, keeping a leading U+FEFF: QString::fromUtf8 drops it as a byte-order
// mark, and the text would not come back as it was. Invalid sequences become U+FFFD.
QString Utf16Of(const char* utf8, std::size_t size) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8, qsizetype(size)));
}

} // namespace

TypedWriter::TypedWriter(QIODevice& device) : m_device(device) {
    m_buffer.reserve(kFirstBlock);
}

TypedWriter::~TypedWriter() {
    try {
        Flush();
    } catch (const Exception& e) {
        PostLog(e.Message(), lkError);
    }
}

void TypedWriter::Flush() {
    if (m_buffer.empty()) {
        return;
    }
    const char* data = m_buffer.data();
    qint64 left = qint64(m_buffer.size());
    // A file takes what fits and reports the error only at the next write: the rest is written
    // again, so that the failure comes with the device's reason ("No space left on device").
    while (left > 0) {
        const qint64 written = m_device.write(data, left);
        if (written <= 0) {
            m_buffer.clear();
            throw EWriteError(std::string(kStreamWriteError) + " (" +
                              m_device.errorString().toStdString() + ")");
        }
        data += written;
        left -= written;
    }
    m_buffer.clear();
}

void TypedWriter::MakeRoom(std::size_t size) {
    const std::size_t needed = m_buffer.size() + size;
    if (needed > m_buffer.capacity()) {
        m_buffer.reserve(std::max(needed, std::min(2 * m_buffer.capacity(), kLargestBlock)));
    }
}

void TypedWriter::Put(const void* bytes, std::size_t size) {
    const auto* p = static_cast<const char*>(bytes);
    MakeRoom(size);
    m_buffer.insert(m_buffer.end(), p, p + size);
    if (m_buffer.size() >= kFlushAt) {
        Flush();
    }
}

std::uint8_t* TypedWriter::Extend(std::size_t size) {
    if (m_buffer.size() + size > kFlushAt) {
        Flush();
    }
    const std::size_t at = m_buffer.size();
    MakeRoom(size);
    m_buffer.resize(at + size);
    return reinterpret_cast<std::uint8_t*>(m_buffer.data() + at);
}

void TypedWriter::PutByte(std::uint8_t byte) {
    MakeRoom(1);
    m_buffer.push_back(char(byte));
}

void TypedWriter::PutLE(std::uint64_t value, int size) {
    char bytes[8];
    for (int i = 0; i < size; ++i) {
        bytes[i] = char(value >> (8 * i));
    }
    Put(bytes, std::size_t(size));
}

void TypedWriter::PutLength(std::size_t length) {
    if (length > std::size_t(std::numeric_limits<std::int32_t>::max())) {
        throw EWriteError(kStreamWriteError);
    }
    PutLE(length, 4);
}

void TypedWriter::WriteInteger(std::int64_t value) {
    if (value >= -128 && value <= 127) {
        PutTag(Tag(ValueTag::Int8));
        PutLE(std::uint64_t(value), 1);
    } else if (value >= -32768 && value <= 32767) {
        PutTag(Tag(ValueTag::Int16));
        PutLE(std::uint64_t(value), 2);
    } else if (value >= std::numeric_limits<std::int32_t>::min() &&
               value <= std::numeric_limits<std::int32_t>::max()) {
        PutTag(Tag(ValueTag::Int32));
        PutLE(std::uint64_t(value), 4);
    } else {
        PutTag(Tag(ValueTag::Int64));
        PutLE(std::uint64_t(value), 8);
    }
}

void TypedWriter::WriteFloat(double value) {
    PutTag(Tag(ValueTag::Extended));
    const ExtendedBytes bytes = DoubleToExtended(value);
    Put(bytes.data(), bytes.size());
}

void TypedWriter::WriteDouble(double value) {
    PutTag(Tag(ValueTag::Double));
    PutLE(std::bit_cast<std::uint64_t>(value), 8);
}

void TypedWriter::WriteDate(TDateTime value) {
    PutTag(Tag(ValueTag::Date));
    PutLE(std::bit_cast<std::uint64_t>(value), 8);
}

void TypedWriter::WriteString(std::string_view utf8) {
    if (!IsAscii(utf8)) {
        PutTag(Tag(ValueTag::Utf8String));
        PutLength(utf8.size());
    } else if (utf8.size() <= 255) {
        PutTag(Tag(ValueTag::String));
        PutByte(std::uint8_t(utf8.size()));
    } else {
        PutTag(Tag(ValueTag::LString));
        PutLength(utf8.size());
    }
    Put(utf8.data(), utf8.size());
}

void TypedWriter::WriteWideString(std::string_view utf8) {
    const QString wide = Utf16Of(utf8.data(), utf8.size());
    if (std::size_t(wide.size()) * 2 > utf8.size()) {
        WriteString(utf8);
        return;
    }
    PutTag(Tag(ValueTag::WString));
    PutLength(std::size_t(wide.size()));
    for (const QChar c : wide) {
        PutLE(c.unicode(), 2);
    }
}

void TypedWriter::WriteVariant(const Variant& value) {
    if (value.IsInteger()) {
        // Every integer kind by value, in its smallest form: a silo number read as an 8-bit 0
        // and one kept as a 32-bit 0 both write 02 00.
        WriteInteger(value.IntValue());
    } else {
        switch (value.Type()) {
        case VarType::Null:
            PutTag(Tag(ValueTag::Null));
            break;
        case VarType::Empty:
            PutTag(Tag(ValueTag::Nil));
            break;
        case VarType::Single:
            PutTag(Tag(ValueTag::Single));
            PutLE(std::bit_cast<std::uint32_t>(float(value.RealValue())), 4);
            break;
        case VarType::Double:
            WriteFloat(value.RealValue());
            break;
        case VarType::Currency:
            PutTag(Tag(ValueTag::Currency));
            PutLE(std::uint64_t(value.IntValue()), 8);
            break;
        case VarType::Date:
            WriteDate(value.RealValue());
            break;
        case VarType::Boolean:
            PutTag(Tag(value.IntValue() != 0 ? ValueTag::True : ValueTag::False));
            break;
        case VarType::String:
            WriteString(value.TextValue());
            break;
        case VarType::WideString:
            WriteWideString(value.TextValue());
            break;
        case VarType::ByteArray:
            // Written back as it was read (tag 10), so that a calibration file carrying one can
            // always be saved again.
            PutTag(Tag(ValueTag::Binary));
            PutLength(value.TextValue().size());
            Put(value.TextValue().data(), value.TextValue().size());
            break;
        default:
            throw EWriteError(kStreamWriteError);
        }
    }
    if (m_buffer.size() >= kFlushAt) {
        Flush();
    }
}
