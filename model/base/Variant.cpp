/*
 * Builds Variant values of a given kind, turns them into plain text and compares them. Each
 * factory maps a kind it does not serve to a kind it does, and stores the value in one field:
 * m_int for integers, Boolean and Currency, m_real for reals and dates, m_text for texts and byte
 * arrays. ToText and operator== read the field that the kind selects.
 */
#include "model/base/Variant.h"

#include "model/base/DateTime.h"
#include "model/base/Format.h"

bool IsIntegerKind(VarType kind) {
    switch (kind) {
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::Int64:
        return true;
    default:
        return false;
    }
}

Variant Variant::Int(VarType kind, std::int64_t value) {
    // A kind that is no integer kind is taken as 64-bit.
    Variant v(IsIntegerKind(kind) ? kind : VarType::Int64);
    // The value is cut to its kind's width and stored widened again: Int(UInt8, 300) holds 44,
    // Int(Int8, 200) holds -56, and Int(UInt32, -1) holds 4294967295.
    switch (kind) {
    case VarType::Int8:
        value = std::int8_t(value);
        break;
    case VarType::Int16:
        value = std::int16_t(value);
        break;
    case VarType::Int32:
        value = std::int32_t(value);
        break;
    case VarType::UInt8:
        value = std::uint8_t(value);
        break;
    case VarType::UInt16:
        value = std::uint16_t(value);
        break;
    case VarType::UInt32:
        value = std::uint32_t(value);
        break;
    default:
        break;
    }
    v.m_int = value;
    return v;
}

Variant Variant::Real(VarType kind, double value) {
    // Any other kind becomes Double.
    Variant v(kind == VarType::Single || kind == VarType::Date ? kind : VarType::Double);
    v.m_real = value;
    return v;
}

Variant Variant::Currency(std::int64_t tenThousandths) {
    Variant v(VarType::Currency);
    v.m_int = tenThousandths;
    return v;
}

Variant Variant::Bool(bool value) {
    Variant v(VarType::Boolean);
    v.m_int = value ? 1 : 0;
    return v;
}

Variant Variant::Text(std::string utf8, VarType kind) {
    // Any kind but WideString, ByteArray included, gives String; byte arrays come only from Bytes.
    Variant v(kind == VarType::WideString ? VarType::WideString : VarType::String);
    v.m_text = std::move(utf8);
    return v;
}

Variant Variant::Bytes(std::string bytes) {
    Variant v(VarType::ByteArray);
    v.m_text = std::move(bytes);
    return v;
}

bool Variant::IsReal() const {
    return m_type == VarType::Single || m_type == VarType::Double;
}

std::string Variant::ToText() const {
    switch (m_type) {
    case VarType::Null:
    case VarType::Empty:
        return {};
    case VarType::Boolean:
        return m_int ? "True" : "False";
    case VarType::Single:
    case VarType::Double:
        return FloatToStr(m_real);
    case VarType::Currency:
        // Currency 12345 becomes 1.2345 before FloatToStr formats it.
        return FloatToStr(double(m_int) / 10000.0);
    case VarType::Date:
        return FormatDateTime("dd.mm.yyyy hh:nn:ss", m_real);
    case VarType::String:
    case VarType::WideString:
    case VarType::ByteArray:
        return m_text;
    // The integer kinds print from m_int; unsigned values are stored zero-extended, so they print
    // without a sign.
    default:
        return std::to_string(m_int);
    }
}

bool Variant::operator==(const Variant& other) const {
    // Kinds must match exactly: Int32 5 and Int64 5 are not equal.
    if (m_type != other.m_type) {
        return false;
    }
    if (IsInteger() || m_type == VarType::Boolean || m_type == VarType::Currency) {
        return m_int == other.m_int;
    }
    if (IsReal() || m_type == VarType::Date) {
        return m_real == other.m_real;
    }
    // Texts and byte arrays compare byte by byte; Null and Empty hold no text, so two nulls or two
    // empties are equal.
    return m_text == other.m_text;
}
