#pragma once

#include "model/base/KelvoError.h"
#include "model/base/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>

// Values and types of the calculation-procedure language.

namespace script {

// The declared types a procedure may name. The integer family keeps its widths (a Byte variable
// wraps at 256), the real family computes in double precision (Extended and Real are Double;
// Single rounds to float on every store; Currency keeps four decimals).
enum class TypeId : std::uint8_t {
    Void, // a procedure's "result"
    Byte,
    ShortInt,
    Word,
    SmallInt,
    Integer, // also LongInt
    Cardinal,
    Int64,
    Single,
    Double, // also Extended and Real
    Currency,
    Boolean,
    Char,
    String,
    Variant,
};

bool IsIntegerType(TypeId t);
bool IsRealType(TypeId t);
bool IsNumericType(TypeId t);
bool IsOrdinalType(TypeId t); // integers, Boolean, Char
bool IsTextType(TypeId t);    // String, Char
const char* TypeName(TypeId t);
// The type a type name stands for (case-insensitive), Void when there is none.
TypeId TypeByName(std::string_view lowerName);

// A value at run time. Integers are held in 64 bits whatever their declared width; the width is
// applied when an operation's result or a store is wrapped (WrapInt). A Boolean is i = 0 or 1.
// A Char is a text of one character.
enum class ValueKind : std::uint8_t { Empty, Int, Real, Bool, Str };

struct Value {
    ValueKind kind = ValueKind::Empty;
    std::int64_t i = 0;
    double d = 0.0;
    std::string s;

    static Value Int(std::int64_t v) {
        Value r;
        r.kind = ValueKind::Int;
        r.i = v;
        return r;
    }
    static Value Real(double v) {
        Value r;
        r.kind = ValueKind::Real;
        r.d = v;
        return r;
    }
    static Value Bool(bool v) {
        Value r;
        r.kind = ValueKind::Bool;
        r.i = v ? 1 : 0;
        return r;
    }
    static Value Str(std::string v) {
        Value r;
        r.kind = ValueKind::Str;
        r.s = std::move(v);
        return r;
    }
};

// A run-time error inside a procedure: arithmetic faults, a failed conversion, a host function's
// refusal, the step budget, the text and memory caps or the call-depth limit.
class EScriptRunError : public Exception {
public:
    using Exception::Exception;
};

// The texts of the floating-point faults and of integer division by zero, logged in English.
inline constexpr const char* kErrZeroDivide = "Floating point division by zero";
inline constexpr const char* kErrInvalidOp = "Invalid floating point operation";
inline constexpr const char* kErrOverflow = "Floating point overflow";
inline constexpr const char* kErrDivByZero = "Division by zero";

// Raises "Invalid floating point operation" for NaN and "Floating point overflow" for an infinity;
// a real value that is not finite never reaches a variable or the result.
double CheckReal(double v);

// Two's complement wrap of an integer to the width of an integer type (Int64 and non-integer
// types leave it as it is).
std::int64_t WrapInt(std::int64_t v, TypeId t);

// The zero value of a declared type: 0, 0.0, False, '' or an empty variant.
Value ZeroValue(TypeId t);

// Converts a value to a declared type for a store or a parameter (Variant keeps any value).
// Raises EScriptRunError when a variant's value has no such form ("Could not convert variant
// of type (String) into type (Double)").
Value ConvertTo(const Value& v, TypeId t);
Value ConvertTo(Value&& v, TypeId t);

// Texts as numbers: a whole decimal or $hex integer; a real with the program's decimal separator
// or a point. Blanks around are allowed; "inf" and "nan" are not numbers.
bool TextToInt(const std::string& text, std::int64_t& out);
bool TextToReal(const std::string& text, double& out);

double ToReal(const Value& v);
std::int64_t ToInt(const Value& v);
bool ToBool(const Value& v);
std::string ToText(const Value& v);

// The program-wide variant form of a result, and back.
::Variant ToVariant(const Value& v);
Value FromVariant(const ::Variant& v);

} // namespace script
