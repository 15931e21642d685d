// The typed-value reader on arbitrary bytes, and the promise behind the data files: a value that
// was read can be written back and reads back as the same value. The bytes may change once (a
// text read from code page 1251 is written as Unicode and comes back as a wide text, an integer
// read from a wider form is written in its smallest one); from then on they stay the same.
//
// Input: bytes 0-1 = the kinds asked for (3 bits a value, five values, then repeated:
// 0 variant, 1 integer, 2 float, 3 double, 4 date; 5-7 count as variant), the rest = the
// stream. Values are read until the stream ends or the reader refuses one.

#include "fuzz/FuzzSupport.h"

#include "model/base/KelvoError.h"
#include "model/base/Variant.h"
#include "model/stream/StreamErrors.h"
#include "model/stream/TypedReader.h"
#include "model/stream/TypedWriter.h"

#include <QBuffer>
#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

namespace {

enum class Kind { Variant, Integer, Float, Double, Date };

using Value = std::variant<Variant, std::int32_t, double>;

Kind KindAt(unsigned pattern, std::size_t i) {
    const unsigned k = (pattern >> (3 * (i % 5))) & 0x07;
    return k <= 4 ? Kind(k) : Kind::Variant;
}

Value ReadOne(TypedReader& reader, Kind kind) {
    switch (kind) {
    case Kind::Integer:
        return reader.ReadInteger();
    case Kind::Float:
        return reader.ReadFloat();
    case Kind::Double:
        return reader.ReadDouble();
    case Kind::Date:
        return reader.ReadDate();
    case Kind::Variant:
        break;
    }
    return reader.ReadVariant();
}

void WriteOne(TypedWriter& writer, Kind kind, const Value& value) {
    switch (kind) {
    case Kind::Integer:
        writer.WriteInteger(std::get<std::int32_t>(value));
        return;
    case Kind::Float:
        writer.WriteFloat(std::get<double>(value));
        return;
    case Kind::Double:
        writer.WriteDouble(std::get<double>(value));
        return;
    case Kind::Date:
        writer.WriteDate(std::get<double>(value));
        return;
    case Kind::Variant:
        writer.WriteVariant(std::get<Variant>(value));
        return;
    }
}

// Reads values of the pattern's kinds until the end or a refusal.
std::vector<Value> ReadAll(const QByteArray& bytes, unsigned pattern, bool& refused) {
    QByteArray copy = bytes;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    std::vector<Value> values;
    refused = false;
    {
        TypedReader reader(device);
        try {
            while (!reader.AtEnd())
                values.push_back(ReadOne(reader, KindAt(pattern, values.size())));
        } catch (const EReadError&) {
            refused = true;
        }
    }
    // The reader gives back what it read ahead: the device stands inside the stream.
    KELVO_FUZZ_CHECK(device.pos() >= 0 && device.pos() <= bytes.size());
    return values;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The same value, allowing a text to change between the 1251 and the wide kind and an integer
// to come back in the smallest kind that holds it.
bool Same(const Value& a, const Value& b) {
    if (a.index() != b.index())
        return false;
    if (const auto* x = std::get_if<std::int32_t>(&a))
        return *x == std::get<std::int32_t>(b);
    if (const auto* x = std::get_if<double>(&a))
        return SameBits(*x, std::get<double>(b));
    const Variant& va = std::get<Variant>(a);
    const Variant& vb = std::get<Variant>(b);
    if (va.IsText() && vb.IsText())
        return va.TextValue() == vb.TextValue();
    if (va.IsInteger() && vb.IsInteger())
        return va.IntValue() == vb.IntValue();
    if (va.Type() != vb.Type())
        return false;
    if (va.IsReal() || va.Type() == VarType::Date)
        return SameBits(va.RealValue(), vb.RealValue());
    return va == vb;
}

// Kind and value as hex bytes, for the report of a difference.
std::string Describe(const Value& v) {
    std::string out;
    auto hex = [&out](const void* p, std::size_t n) {
        char cell[4];
        for (std::size_t i = 0; i < n; ++i) {
            std::snprintf(cell, sizeof cell, "%02x ", static_cast<const unsigned char*>(p)[i]);
            out += cell;
        }
    };
    if (const auto* x = std::get_if<std::int32_t>(&v)) {
        out = "integer ";
        hex(x, sizeof *x);
    } else if (const auto* d = std::get_if<double>(&v)) {
        out = "real ";
        hex(d, sizeof *d);
    } else {
        const Variant& var = std::get<Variant>(v);
        out = "variant kind " + std::to_string(int(var.Type())) + " int ";
        const std::int64_t i = var.IntValue();
        hex(&i, sizeof i);
        out += "real ";
        const double r = var.RealValue();
        hex(&r, sizeof r);
        out += "text ";
        hex(var.TextValue().data(), var.TextValue().size());
    }
    return out;
}

QByteArray WriteAll(const std::vector<Value>& values, unsigned pattern) {
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    TypedWriter writer(device);
    for (std::size_t i = 0; i < values.size(); ++i)
        WriteOne(writer, KindAt(pattern, i), values[i]);
    writer.Flush();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietRunTime();
    if (size < 2)
        return 0;
    const unsigned pattern = unsigned(data[0]) | unsigned(data[1]) << 8;
    const QByteArray input(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    bool refused = false;
    const std::vector<Value> values = ReadAll(input, pattern, refused);

    // Whatever was read writes back without an error (an exception here is a finding) ...
    const QByteArray written = WriteAll(values, pattern);
    // ... reads back completely, as the same values ...
    bool refusedAgain = false;
    const std::vector<Value> again = ReadAll(written, pattern, refusedAgain);
    KELVO_FUZZ_CHECK(!refusedAgain);
    KELVO_FUZZ_CHECK(again.size() == values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!Same(values[i], again[i])) {
            std::fprintf(stderr, "value %zu: %s became %s\n", i, Describe(values[i]).c_str(),
                         Describe(again[i]).c_str());
            KELVO_FUZZ_CHECK(Same(values[i], again[i]));
        }
    }
    // ... and from the second writing on, the bytes stay as they are.
    const QByteArray second = WriteAll(again, pattern);
    const std::vector<Value> third = ReadAll(second, pattern, refusedAgain);
    KELVO_FUZZ_CHECK(!refusedAgain);
    KELVO_FUZZ_CHECK(WriteAll(third, pattern) == second);
    // Shown as text (a silo number is a variant): an answer or the program's own refusal.
    for (const Value& v : again) {
        if (const Variant* var = std::get_if<Variant>(&v)) {
            try {
                (void)Utf8ToCp1251(var->ToText());
            } catch (const Exception&) {
            }
        }
    }
    return 0;
}
