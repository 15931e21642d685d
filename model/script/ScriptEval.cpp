/*
 * Implements the language's operators on Value for both the engine and the compiler's constant
 * folding. When the binder left an operation as Variant, DynamicType picks a working type from the
 * kinds of the values actually met. ApplyBinary and ApplyUnary then dispatch to 64-bit integer
 * arithmetic that wraps to the chosen width, real arithmetic checked by CheckReal, Boolean logic,
 * or text joining. CompareValues orders two values in that same type. EvaluateConstant folds
 * literal-only trees through these same functions, so a folded constant equals what a run would
 * compute.
 */
#include "model/script/ScriptEval.h"

#include "model/base/Format.h"

#include <cmath>

namespace script {

namespace {

// Relies on the relational operators lying together from Eq to Ge in Op; RelationHolds treats the
// last of them, Ge, as its default.
bool IsRelation(Op op) {
    return op >= Op::Eq && op <= Op::Ge;
}

// Empty and Bool count as integers, so in a Variant operation Empty + Empty and True + 1 are both
// worked in Int64.
bool IntLike(const Value& v) {
    return v.kind == ValueKind::Int || v.kind == ValueKind::Empty || v.kind == ValueKind::Bool;
}

bool TextLike(const Value& v) {
    return v.kind == ValueKind::Str || v.kind == ValueKind::Empty;
}

// The type a variant operation works in, chosen by the values it meets.
TypeId DynamicType(Op op, const Value& l, const Value& r) {
    if (IsRelation(op)) {
        // A relation is textual only when both sides are text or Empty and at least one is real
        // text. Str against Int falls through to Double, since Str is not integer-like.
        if (TextLike(l) && TextLike(r) && (l.kind == ValueKind::Str || r.kind == ValueKind::Str)) {
            return TypeId::String;
        }
        if (l.kind == ValueKind::Bool && r.kind == ValueKind::Bool) {
            return TypeId::Boolean;
        }
        // Example: Int 3 against Real 2.5 is Double; Bool against Int is Int64, because both are
        // integer-like.
        return IntLike(l) && IntLike(r) ? TypeId::Int64 : TypeId::Double;
    }
    switch (op) {
    case Op::Add:
        // Str + Int is not a join: the pair is not both text-like, so it falls to the numeric
        // choice below, Double.
        if (TextLike(l) && TextLike(r) && (l.kind == ValueKind::Str || r.kind == ValueKind::Str)) {
            return TypeId::String;
        }
        break;
    case Op::And:
    case Op::Or:
    case Op::Xor:
        // Logical only when both sides are Bool; any other pair, such as Bool with Int, works
        // bitwise in Int64.
        if (l.kind == ValueKind::Bool && r.kind == ValueKind::Bool) {
            return TypeId::Boolean;
        }
        return TypeId::Int64;
    case Op::IntDiv:
    case Op::Mod:
    case Op::Shl:
    case Op::Shr:
        return TypeId::Int64;
    default:
        break;
    }
    return IntLike(l) && IntLike(r) ? TypeId::Int64 : TypeId::Double;
}

// Overflow is done in unsigned arithmetic, where it is defined to wrap, and then cast back. For
// example, INT64_MAX + 1 gives INT64_MIN.
std::int64_t Plus(std::int64_t a, std::int64_t b) {
    return std::int64_t(std::uint64_t(a) + std::uint64_t(b));
}
std::int64_t Minus(std::int64_t a, std::int64_t b) {
    return std::int64_t(std::uint64_t(a) - std::uint64_t(b));
}
std::int64_t Times(std::int64_t a, std::int64_t b) {
    return std::int64_t(std::uint64_t(a) * std::uint64_t(b));
}

Value IntBinary(Op op, TypeId t, std::int64_t a, std::int64_t b) {
    // The width decides only the shift counts below; other results are cut to t's width by WrapInt
    // afterwards.
    const bool wide = t == TypeId::Int64;
    switch (op) {
    case Op::Add:
        return Value::Int(WrapInt(Plus(a, b), t));
    case Op::Sub:
        return Value::Int(WrapInt(Minus(a, b), t));
    case Op::Mul:
        return Value::Int(WrapInt(Times(a, b), t));
    case Op::Divide:
    case Op::IntDiv:
        if (b == 0) {
            throw EScriptRunError(kErrDivByZero);
        }
        if (b == -1) {
            // The quotient is computed as 0 - a in unsigned arithmetic because INT64_MIN / -1 has
            // no defined result in C++.
            return Value::Int(WrapInt(Minus(0, a), t)); // the lowest value divided by -1 wraps
        }
        return Value::Int(WrapInt(a / b, t));
    case Op::Mod:
        if (b == 0) {
            throw EScriptRunError(kErrDivByZero);
        }
        if (b == -1) {
            // Any x mod -1 is 0, and returning it directly keeps INT64_MIN % -1 out of C++
            // arithmetic.
            return Value::Int(0);
        }
        // C++ % truncates toward zero, so the result takes the dividend's sign: -7 mod 2 is -1.
        return Value::Int(WrapInt(a % b, t));
    case Op::And:
        return Value::Int(WrapInt(a & b, t));
    case Op::Or:
        return Value::Int(WrapInt(a | b, t));
    case Op::Xor:
        return Value::Int(WrapInt(a ^ b, t));
    case Op::Shl: {
        // The count is taken modulo the width: its low 5 bits for the 32-bit types, its low
        // 6 bits for Int64.
        const int count = int(b & (wide ? 63 : 31));
        // The shift is done unsigned so that shifting a negative value is defined. For an Integer,
        // 1 shl 33 uses the count 33 & 31 = 1 and gives 2.
        return Value::Int(WrapInt(std::int64_t(std::uint64_t(a) << count), t));
    }
    case Op::Shr: {
        const int count = int(b & (wide ? 63 : 31));
        // A logical shift of the value's own width: -1 shr 1 is 2147483647 for an Integer.
        const std::uint64_t bits = wide ? std::uint64_t(a) : std::uint64_t(std::uint32_t(a));
        return Value::Int(WrapInt(std::int64_t(bits >> count), t));
    }
    default:
        throw EScriptRunError("Invalid variant operation");
    }
}

// Only + - * / exist for reals. div, mod, the bitwise operators and the shifts on a real type
// reach the default and raise.
Value RealBinary(Op op, double a, double b) {
    switch (op) {
    case Op::Add:
        return Value::Real(CheckReal(a + b));
    case Op::Sub:
        return Value::Real(CheckReal(a - b));
    case Op::Mul:
        return Value::Real(CheckReal(a * b));
    case Op::Divide:
        if (b == 0.0) {
            // 0/0 and NaN/0 raise the invalid-operation error; any other value over zero raises
            // the zero-divide error.
            throw EScriptRunError(a == 0.0 || std::isnan(a) ? kErrInvalidOp : kErrZeroDivide);
        }
        return Value::Real(CheckReal(a / b));
    default:
        throw EScriptRunError("Invalid variant operation");
    }
}

template <typename T>
int Sign(const T& a, const T& b) {
    // Uses only operator<, so the same template serves int64, double and bool.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The text of a value: a text itself, anything else converted into buffer.
const std::string& TextOf(const Value& v, std::string& buffer) {
    // The reference returned points into v or into buffer, so the caller's buffer must outlive its
    // use.
    if (v.kind == ValueKind::Str) {
        return v.s;
    }
    buffer = ToText(v);
    return buffer;
}

// Called only with a relational op, so the default stands for Ge.
bool RelationHolds(Op op, int c) {
    switch (op) {
    case Op::Eq:
        return c == 0;
    case Op::Ne:
        return c != 0;
    case Op::Lt:
        return c < 0;
    case Op::Le:
        return c <= 0;
    case Op::Gt:
        return c > 0;
    default:
        return c >= 0;
    }
}

} // namespace

int CompareValues(TypeId opType, const Value& l, const Value& r) {
    if (opType == TypeId::Variant) {
        // Every relation resolves to the same working type, so Op::Eq stands for all of them here.
        opType = DynamicType(Op::Eq, l, r);
    }
    if (IsIntegerType(opType)) {
        return Sign(ToInt(l), ToInt(r));
    }
    if (IsRealType(opType)) {
        return Sign(ToReal(l), ToReal(r));
    }
    if (opType == TypeId::Boolean) {
        return Sign(ToBool(l), ToBool(r));
    }
    // Texts compare byte by byte, which for UTF-8 keeps the order of the characters' codes.
    std::string la, rb;
    const int c = TextOf(l, la).compare(TextOf(r, rb));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Value ApplyBinary(Op op, TypeId opType, const Value& l, const Value& r) {
    // The order of checks decides the result: relations first, then the integer, real, Boolean and
    // text types.
    if (opType == TypeId::Variant) {
        opType = DynamicType(op, l, r);
    }
    if (IsRelation(op)) {
        return Value::Bool(RelationHolds(op, CompareValues(opType, l, r)));
    }
    if (IsIntegerType(opType)) {
        return IntBinary(op, opType, ToInt(l), ToInt(r));
    }
    if (IsRealType(opType)) {
        return RealBinary(op, ToReal(l), ToReal(r));
    }
    if (opType == TypeId::Boolean) {
        const bool a = ToBool(l);
        const bool b = ToBool(r);
        switch (op) {
        case Op::And:
            return Value::Bool(a && b);
        case Op::Or:
            return Value::Bool(a || b);
        case Op::Xor:
            return Value::Bool(a != b);
        default:
            break;
        }
    }
    if (opType == TypeId::String && op == Op::Add) {
        std::string la, rb;
        const std::string& a = TextOf(l, la);
        const std::string& b = TextOf(r, rb);
        // The combined length is checked before any bytes are allocated, so a text over the cap is
        // never built.
        CheckStringSize(a.size() + b.size());
        std::string joined;
        joined.reserve(a.size() + b.size());
        joined += a;
        joined += b;
        return Value::Str(std::move(joined));
    }
    // Reached for pairs with no rule, such as Boolean with Add or String with Sub.
    throw EScriptRunError("Invalid variant operation");
}

bool AppendText(Op op, TypeId opType, Value& acc, const Value& r) {
    // Works only when acc is already a Str, so no TextOf copy is needed. An Int on either side
    // answers false and leaves the join to ApplyBinary.
    if (op != Op::Add || (opType != TypeId::String && opType != TypeId::Variant) ||
        acc.kind != ValueKind::Str || (r.kind != ValueKind::Str && r.kind != ValueKind::Empty)) {
        return false;
    }
    CheckStringSize(acc.s.size() + r.s.size());
    acc.s += r.s;
    return true;
}

void CheckStringSize(std::size_t bytes) {
    // The limit is inclusive: a text of exactly kMaxStringBytes is allowed.
    if (bytes > kMaxStringBytes) {
        throw EScriptRunError(Format("Процедура создала строку длиннее %d байт и остановлена",
                                     {std::int64_t(kMaxStringBytes)}));
    }
}

Value ApplyUnary(Op op, TypeId opType, const Value& v) {
    if (opType == TypeId::Variant) {
        // A Variant operand decides its own type: Bool is Boolean, Int and Empty are Int64, and
        // anything else is Int64 for not and Double for negation and plus.
        switch (v.kind) {
        case ValueKind::Bool:
            opType = TypeId::Boolean;
            break;
        case ValueKind::Int:
        case ValueKind::Empty:
            opType = TypeId::Int64;
            break;
        default:
            opType = op == Op::Not ? TypeId::Int64 : TypeId::Double;
            break;
        }
    }
    switch (op) {
    case Op::Neg:
        if (IsIntegerType(opType)) {
            return Value::Int(WrapInt(Minus(0, ToInt(v)), opType));
        }
        if (IsRealType(opType)) {
            // Negating a finite real stays finite, so no CheckReal is needed here.
            return Value::Real(-ToReal(v));
        }
        break;
    case Op::Not:
        if (opType == TypeId::Boolean) {
            return Value::Bool(!ToBool(v));
        }
        if (IsIntegerType(opType)) {
            // The complement is cut to the operand's width: not 0 on an Integer gives -1.
            return Value::Int(WrapInt(~ToInt(v), opType));
        }
        break;
    case Op::Plus:
        if (IsIntegerType(opType)) {
            // Unary plus on an integer type returns the value unwrapped.
            return Value::Int(ToInt(v));
        }
        if (IsRealType(opType)) {
            return Value::Real(ToReal(v));
        }
        break;
    default:
        break;
    }
    throw EScriptRunError("Invalid variant operation");
}

// Recurses over Literal, Unary and Binary nodes only. Unlike the engine it evaluates both sides of
// and/or, which is harmless for literals. Arithmetic faults such as 1 div 0 propagate as
// EScriptRunError.
bool EvaluateConstant(const Expr& e, Value& out) {
    switch (e.kind) {
    case ExprKind::Literal:
        out = e.value;
        return true;
    case ExprKind::Unary: {
        Value v;
        if (!EvaluateConstant(*e.args[0], v)) {
            return false;
        }
        out = ApplyUnary(e.op, e.opType, v);
        return true;
    }
    case ExprKind::Binary: {
        Value acc;
        if (!EvaluateConstant(*e.args[0], acc)) {
            return false;
        }
        // A Binary node is a left-to-right chain: args [1, 2, 3] with links [-, +] folds to (1 -
        // 2) + 3 = 2.
        for (std::size_t i = 0; i < e.links.size(); ++i) {
            Value r;
            if (!EvaluateConstant(*e.args[i + 1], r)) {
                return false;
            }
            if (!AppendText(e.links[i].op, e.links[i].opType, acc, r)) {
                acc = ApplyBinary(e.links[i].op, e.links[i].opType, acc, r);
            }
        }
        out = std::move(acc);
        return true;
    }
    default:
        return false;
    }
}

} // namespace script
