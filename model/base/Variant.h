#pragma once

#include <cstdint>
#include <string>

// A variant value as the binary files carry it. The system itself only stores a cable's silo
// number in one (an integer, or a text the operator typed), but a file written elsewhere may carry
// any kind the typed-value encoding knows, and a value read must be written back in its own kind.
enum class VarType {
    Null,
    Empty,
    Int8,
    Int16,
    Int32,
    UInt8,
    UInt16,
    UInt32,
    Int64,
    Single,
    Double,
    Currency, // m_int holds ten-thousandths
    Date,     // day-count date-time in m_real
    Boolean,
    String,     // UTF-8 text in m_text
    WideString, // UTF-8 text in m_text (UTF-16 in the file)
    ByteArray,  // raw bytes in m_text
};

// The integer kinds: 8-, 16- or 32-bit signed or unsigned, and 64-bit. A Boolean is not one.
bool IsIntegerKind(VarType kind);

class Variant {
public:
    Variant() = default; // empty
    static Variant Null() { return Variant(VarType::Null); }
    static Variant Int(VarType kind, std::int64_t value);
    static Variant Int32(std::int32_t value) { return Int(VarType::Int32, value); }
    static Variant Real(VarType kind, double value); // Single, Double or Date
    static Variant Currency(std::int64_t tenThousandths);
    static Variant Bool(bool value);
    static Variant Text(std::string utf8, VarType kind = VarType::String);
    static Variant Bytes(std::string bytes);

    VarType Type() const { return m_type; }
    bool IsEmpty() const { return m_type == VarType::Empty; }
    bool IsNull() const { return m_type == VarType::Null; }
    bool IsInteger() const { return IsIntegerKind(m_type); }
    bool IsReal() const;
    bool IsText() const { return m_type == VarType::String || m_type == VarType::WideString; }

    std::int64_t IntValue() const { return m_int; }         // integer kinds, Boolean, Currency
    double RealValue() const { return m_real; }             // Single, Double, Date
    const std::string& TextValue() const { return m_text; } // texts and byte arrays

    // The plain text of the value: integers in decimal, reals as FloatToStr, a date-time as
    // "dd.mm.yyyy hh:nn:ss", a Boolean as "True"/"False", texts as they are; empty and null give
    // the empty text, a byte array its bytes.
    std::string ToText() const;

    bool operator==(const Variant& other) const;

private:
    explicit Variant(VarType type) : m_type(type) {}

    VarType m_type = VarType::Empty;
    std::int64_t m_int = 0;
    double m_real = 0.0;
    std::string m_text;
};
