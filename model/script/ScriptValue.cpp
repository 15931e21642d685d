/*
 * Converts the script engine's dynamically typed Value between kinds and declared types, and to
 * and from the host ::Variant. ConvertTo is the central step: it picks a target by TypeId and
 * builds on ToInt, ToReal, ToBool and ToText. Those read strings through TextToIntImpl and
 * TextToRealImpl, which trim blanks and use the current format settings' decimal separator. A
 * conversion that cannot succeed throws EScriptRunError, with a message naming the value's kind
 * and the target type.
 */
#include "model/script/ScriptValue.h"

#include "model/base/Format.h"
#include "model/base/FormatSettings.h"

#include <charconv>
#include <cmath>

namespace script {

// This is a range test on the enum's order, so any enumerator placed between Byte and Int64 counts
// as an integer type, and one moved outside that range stops counting.
bool IsIntegerType(TypeId t) {
    return t >= TypeId::Byte && t <= TypeId::Int64;
}

bool IsRealType(TypeId t) {
    return t == TypeId::Single || t == TypeId::Double || t == TypeId::Currency;
}

bool IsNumericType(TypeId t) {
    return IsIntegerType(t) || IsRealType(t);
}

bool IsOrdinalType(TypeId t) {
    return IsIntegerType(t) || t == TypeId::Boolean || t == TypeId::Char;
}

bool IsTextType(TypeId t) {
    return t == TypeId::String || t == TypeId::Char;
}

const char* TypeName(TypeId t) {
    switch (t) {
    case TypeId::Void:
        return "процедура";
    case TypeId::Byte:
        return "Byte";
    case TypeId::ShortInt:
        return "ShortInt";
    case TypeId::Word:
        return "Word";
    case TypeId::SmallInt:
        return "SmallInt";
    case TypeId::Integer:
        return "Integer";
    case TypeId::Cardinal:
        return "Cardinal";
    case TypeId::Int64:
        return "Int64";
    case TypeId::Single:
        return "Single";
    case TypeId::Double:
        return "Double";
    case TypeId::Currency:
        return "Currency";
    case TypeId::Boolean:
        return "Boolean";
    case TypeId::Char:
        return "Char";
    case TypeId::String:
        return "String";
    case TypeId::Variant:
        return "Variant";
    }
    return "?";
}

// The match is exact, so the caller must pass the name in lower case. Aliases share a type
// (longint is Integer; extended and real are Double). An unknown name yields Void, which no entry
// maps to, so Void means "not a type".
TypeId TypeByName(std::string_view n) {
    struct Entry {
        std::string_view name;
        TypeId type;
    };
    static const Entry kTypes[] = {
        {"integer", TypeId::Integer},   {"longint", TypeId::Integer},  {"cardinal", TypeId::Cardinal},
        {"longword", TypeId::Cardinal}, {"byte", TypeId::Byte},        {"word", TypeId::Word},
        {"smallint", TypeId::SmallInt}, {"shortint", TypeId::ShortInt}, {"int64", TypeId::Int64},
        {"double", TypeId::Double},     {"extended", TypeId::Double},  {"real", TypeId::Double},
        {"single", TypeId::Single},     {"currency", TypeId::Currency}, {"boolean", TypeId::Boolean},
        {"string", TypeId::String},     {"ansistring", TypeId::String}, {"char", TypeId::Char},
        {"variant", TypeId::Variant},
    };
    for (const Entry& e : kTypes) {
        if (n == e.name) {
            return e.type;
        }
    }
    return TypeId::Void;
}

// NaN is reported as an invalid operation and either infinity as an overflow; a finite value
// passes through unchanged.
double CheckReal(double v) {
    if (std::isnan(v)) {
        throw EScriptRunError(kErrInvalidOp);
    }
    if (std::isinf(v)) {
        throw EScriptRunError(kErrOverflow);
    }
    return v;
}

// Narrowing by cast keeps the low bits, so 300 as Byte gives 44, 200 as ShortInt gives -56 and -1
// as Cardinal gives 4294967295. Int64 and the non-integer types return v unchanged.
std::int64_t WrapInt(std::int64_t v, TypeId t) {
    switch (t) {
    case TypeId::Byte:
        return std::uint8_t(v);
    case TypeId::ShortInt:
        return std::int8_t(v);
    case TypeId::Word:
        return std::uint16_t(v);
    case TypeId::SmallInt:
        return std::int16_t(v);
    case TypeId::Integer:
        return std::int32_t(v);
    case TypeId::Cardinal:
        return std::uint32_t(v);
    default:
        return v;
    }
}

// Char and String both start as an empty string, and Variant or Void as an Empty value.
Value ZeroValue(TypeId t) {
    if (IsIntegerType(t)) {
        return Value::Int(0);
    }
    if (IsRealType(t)) {
        return Value::Real(0.0);
    }
    switch (t) {
    case TypeId::Boolean:
        return Value::Bool(false);
    case TypeId::Char:
    case TypeId::String:
        return Value::Str({});
    default:
        return {};
    }
}

namespace {

// Names a value's kind for conversion error messages; a real is reported as Double whatever its
// declared type.
const char* VariantTypeName(const Value& v) {
    switch (v.kind) {
    case ValueKind::Empty:
        return "Empty";
    case ValueKind::Int:
        return "Integer";
    case ValueKind::Real:
        return "Double";
    case ValueKind::Bool:
        return "Boolean";
    case ValueKind::Str:
        return "String";
    }
    return "?";
}

[[noreturn]] void CannotConvert(const Value& v, const char* to) {
    throw EScriptRunError(Format("Could not convert variant of type (%s) into type (%s)",
                                 {VariantTypeName(v), to}));
}

// Every byte up to the space, including tab and newline, is stripped from both ends. The unsigned
// cast keeps UTF-8 bytes of 0x80 and above.
std::string Trimmed(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') {
        ++b;
    }
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') {
        --e;
    }
    return s.substr(b, e - b);
}

// Parses a whole text as a decimal integer (an optional sign, digits) or "$" hexadecimal.
bool TextToIntImpl(const std::string& text, std::int64_t& out) {
    std::string t = Trimmed(text);
    if (t.empty()) {
        return false;
    }
    // A sign may come before "$", so "-$10" gives -16. A lone sign or "$" with no digits is
    // refused below.
    bool negative = false;
    std::size_t p = 0;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        p = 1;
    }
    int base = 10;
    if (p < t.size() && t[p] == '$') {
        base = 16;
        ++p;
    }
    if (p >= t.size()) {
        return false;
    }
    std::uint64_t acc = 0;
    for (; p < t.size(); ++p) {
        int digit;
        char c = t[p];
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        // Rejects the digit before acc * base could pass 2^63. The check that follows catches the
        // digit added on top.
        if (acc > (std::uint64_t(1) << 63) / std::uint64_t(base)) {
            return false;
        }
        acc = acc * std::uint64_t(base) + std::uint64_t(digit);
        // The limit is 2^63 rather than INT64_MAX so that "-9223372036854775808" fits. 0 - acc
        // then wraps to 2^63, which the cast turns into INT64_MIN. The same magnitude without a
        // minus is refused at the next check.
        if (acc > (std::uint64_t(1) << 63)) {
            return false;
        }
    }
    if (!negative && acc > std::uint64_t(INT64_MAX)) {
        return false;
    }
    out = negative ? std::int64_t(0 - acc) : std::int64_t(acc);
    return true;
}

// Parses a whole text as a real number, with the program's decimal separator or a point.
bool TextToRealImpl(const std::string& text, double& out) {
    std::string t = Trimmed(text);
    if (t.empty()) {
        return false;
    }
    // With a comma separator, "1,5" and "1.5" both read as 1.5, since a point is always allowed as
    // well.
    const char sep = CurrentFormatSettings().DecimalSeparator;
    for (char& c : t) {
        if (c == sep) {
            c = '.';
        } else if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' ||
                     c == 'E')) {
            return false; // refuses "inf", "nan" and hexadecimal forms strtod would take
        }
    }
    // from_chars ignores the C locale, which a Qt program sets from the environment.
    std::size_t start = t[0] == '+' ? 1 : 0;
    double v = 0.0;
    auto [end, ec] = std::from_chars(t.data() + start, t.data() + t.size(), v);
    // The whole text must be consumed. A result out of range, such as "1e400", is refused rather
    // than becoming an infinity.
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) {
        return false;
    }
    out = v;
    return true;
}

} // namespace

bool TextToInt(const std::string& text, std::int64_t& out) {
    return TextToIntImpl(text, out);
}

bool TextToReal(const std::string& text, double& out) {
    return TextToRealImpl(text, out);
}

double ToReal(const Value& v) {
    switch (v.kind) {
    case ValueKind::Empty:
        return 0.0;
    case ValueKind::Int:
        return double(v.i);
    case ValueKind::Real:
        return v.d;
    case ValueKind::Bool:
        // A true Boolean converts to -1, not 1; the same holds in ToInt.
        return v.i ? -1.0 : 0.0;
    case ValueKind::Str: {
        double d = 0.0;
        if (!TextToRealImpl(v.s, d)) {
            CannotConvert(v, "Double");
        }
        return d;
    }
    }
    return 0.0;
}

std::int64_t ToInt(const Value& v) {
    switch (v.kind) {
    case ValueKind::Empty:
        return 0;
    case ValueKind::Int:
        return v.i;
    case ValueKind::Real: {
        // A variant's real becomes an integer by rounding, ties to even.
        if (!(std::fabs(v.d) < 9.2e18)) {
            throw EScriptRunError("Overflow while converting variant of type (Double) into type "
                                  "(Integer)");
        }
        return RoundBankers(v.d);
    }
    case ValueKind::Bool:
        return v.i ? -1 : 0;
    // Integer syntax is tried first, so "$1F" gives 31. A real text comes next and is rounded:
    // "2.5" gives 2. Any other text throws.
    case ValueKind::Str: {
        std::int64_t i = 0;
        if (TextToIntImpl(v.s, i)) {
            return i;
        }
        double d = 0.0;
        if (TextToRealImpl(v.s, d) && std::fabs(d) < 9.2e18) {
            return RoundBankers(d);
        }
        CannotConvert(v, "Integer");
    }
    }
    return 0;
}

bool ToBool(const Value& v) {
    switch (v.kind) {
    case ValueKind::Empty:
        return false;
    case ValueKind::Int:
    case ValueKind::Bool:
        return v.i != 0;
    case ValueKind::Real:
        return v.d != 0.0;
    case ValueKind::Str: {
        // "true" and "false" are matched in any case after trimming. Any other text must be a
        // number, where any non-zero value is true, so "yes" throws.
        std::string t = Trimmed(v.s);
        for (char& c : t) {
            if (c >= 'A' && c <= 'Z') {
                c = char(c - 'A' + 'a');
            }
        }
        if (t == "true") {
            return true;
        }
        if (t == "false") {
            return false;
        }
        double d = 0.0;
        if (TextToRealImpl(v.s, d)) {
            return d != 0.0;
        }
        CannotConvert(v, "Boolean");
    }
    }
    return false;
}

std::string ToText(const Value& v) {
    switch (v.kind) {
    case ValueKind::Empty:
        return {};
    case ValueKind::Int:
        return IntToStr(v.i);
    case ValueKind::Real:
        return FloatToStr(v.d);
    case ValueKind::Bool:
        // Booleans print as "True" and "False", and an Empty value as an empty string.
        return v.i ? "True" : "False";
    case ValueKind::Str:
        return v.s;
    }
    return {};
}

namespace {

// The first character of a UTF-8 text (a Char holds one character, which may take several bytes).
std::string FirstChar(const std::string& s) {
    if (s.empty()) {
        return {};
    }
    std::size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) {
        ++n;
    }
    return s.substr(0, n);
}

// For Single, a magnitude above the largest float overflows; otherwise the value is rounded to
// float precision and widened again.
double ToRealOfType(double d, TypeId t) {
    if (t == TypeId::Single) {
        if (std::fabs(d) > 3.4028234663852886e38) {
            throw EScriptRunError(kErrOverflow);
        }
        return double(float(d));
    }
    if (t == TypeId::Currency) {
        // Currency keeps ten-thousandths in a 64-bit integer.
        if (!(std::fabs(d) < 922337203685477.0)) {
            throw EScriptRunError(kErrOverflow);
        }
        return std::nearbyint(d * 10000.0) / 10000.0;
    }
    return d;
}

} // namespace

// Variant and Void keep the value as it is. An Int already of integer kind is wrapped in place.
// Any other kind goes through ToInt and may throw.
Value ConvertTo(Value&& v, TypeId t) {
    if (t == TypeId::Variant || t == TypeId::Void) {
        return std::move(v);
    }
    if (IsIntegerType(t)) {
        if (v.kind == ValueKind::Int) {
            v.i = WrapInt(v.i, t);
            return std::move(v);
        }
        return Value::Int(WrapInt(ToInt(v), t));
    }
    if (IsRealType(t)) {
        return Value::Real(ToRealOfType(ToReal(v), t));
    }
    switch (t) {
    case TypeId::Boolean:
        if (v.kind == ValueKind::Bool) {
            return std::move(v);
        }
        return Value::Bool(ToBool(v));
    case TypeId::String:
        if (v.kind == ValueKind::Str) {
            return std::move(v);
        }
        return Value::Str(ToText(v));
    case TypeId::Char:
        // A Char always holds at most one character: a longer text is cut to its first, and an
        // empty one stays empty.
        return Value::Str(FirstChar(v.kind == ValueKind::Str ? v.s : ToText(v)));
    default:
        return std::move(v);
    }
}

// Copies the value and uses the moving overload, so the caller's value is left untouched.
Value ConvertTo(const Value& v, TypeId t) {
    return ConvertTo(Value(v), t);
}

::Variant ToVariant(const Value& v) {
    switch (v.kind) {
    case ValueKind::Empty:
        return ::Variant();
    case ValueKind::Int:
        if (v.i >= INT32_MIN && v.i <= INT32_MAX) {
            return ::Variant::Int32(std::int32_t(v.i));
        }
        return ::Variant::Int(VarType::Int64, v.i);
    case ValueKind::Real:
        return ::Variant::Real(VarType::Double, v.d);
    case ValueKind::Bool:
        return ::Variant::Bool(v.i != 0);
    case ValueKind::Str:
        return ::Variant::Text(v.s);
    }
    return ::Variant();
}

// Integer variants are tested first. Date is taken as a plain real, and Currency's scaled integer
// is divided by 10000. ByteArray is read as text, and any other variant type becomes Empty.
Value FromVariant(const ::Variant& v) {
    if (v.IsInteger()) {
        return Value::Int(v.IntValue());
    }
    switch (v.Type()) {
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
        return Value::Real(v.RealValue());
    case VarType::Currency:
        return Value::Real(double(v.IntValue()) / 10000.0);
    case VarType::Boolean:
        return Value::Bool(v.IntValue() != 0);
    case VarType::String:
    case VarType::WideString:
    case VarType::ByteArray:
        return Value::Str(v.TextValue());
    default:
        return {};
    }
}

} // namespace script
