/*
 * Supplies the calculation-procedure language with its host functions. kHeaders holds the headers
 * that DeclareScriptFunctions hands to the compiler for the unit SYSTEM, and
 * RegisterScriptFunctions binds a C++ body to each name for run time, so declaring and registering
 * are two separate steps. Each body takes the already converted arguments as a span of Value and
 * returns a Value. Results that could overflow pass through CheckReal, and domain faults raise
 * EScriptRunError with the floating-point texts.
 */
#include "model/script/UPSExportFunctions.h"

#include "model/script/ScriptEval.h"

#include "model/base/DateTime.h"

#include <cmath>
#include <numbers>

using script::CheckReal;
using script::EScriptRunError;
using script::Value;

namespace {

const char* const kHeaders[] = {
    "function now: double",
    "function Int(const X: Extended): Extended",
    "function Frac(const X: Extended): Extended",
    "function Exp(const X: Extended): Extended",
    "function Cos(const X: Extended): Extended",
    "function Sin(const X: Extended): Extended",
    "function Ln(const X: Extended): Extended",
    "function ArcTan(const X: Extended): Extended",
    "function Sqrt(const X: Extended): Extended",
    "function Sqr(const X: Extended): Extended",
    "function Pi: Extended",
    "function Power(const Base, Exponent: Extended): Extended",
    "function Tan(const X: Extended): Extended",
    "function Str(const Value: Variant): string",
    "function FormatDateTime(const Fmt: string; const Value: Variant): string",
    "function PS_IF(const Expr: Variant; const Statment1, Statment2: Variant): Variant",
    "function getValue(VarName: string): Variant",
};

// The engine converts the arguments to the declared parameter types before the call, so a real
// parameter always arrives as a Real value.
double Arg(std::span<const Value> a, std::size_t i) {
    return a[i].d;
}

Value PsNow(std::span<const Value>) {
    return Value::Real(Now());
}

// std::trunc cuts toward zero, so Int(-2.7) is -2 rather than -3.
Value PsInt(std::span<const Value> a) {
    return Value::Real(std::trunc(Arg(a, 0)));
}

Value PsFrac(std::span<const Value> a) {
    const double x = Arg(a, 0);
    // Keeps the sign of X: Frac(-2.7) is -0.7.
    return Value::Real(x - std::trunc(x));
}

Value PsExp(std::span<const Value> a) {
    // exp(1000) becomes infinity, which CheckReal turns into "Floating point overflow"; exp(-1000)
    // underflows to 0 and passes.
    return Value::Real(CheckReal(std::exp(Arg(a, 0))));
}

Value PsCos(std::span<const Value> a) {
    return Value::Real(std::cos(Arg(a, 0)));
}

Value PsSin(std::span<const Value> a) {
    return Value::Real(std::sin(Arg(a, 0)));
}

Value PsLn(std::span<const Value> a) {
    const double x = Arg(a, 0);
    // Tested before the sign, so -0.0, which compares equal to 0.0, also gives the
    // division-by-zero text.
    if (x == 0.0) {
        throw EScriptRunError(script::kErrZeroDivide);
    }
    if (x < 0.0) {
        throw EScriptRunError(script::kErrInvalidOp);
    }
    return Value::Real(std::log(x));
}

Value PsArcTan(std::span<const Value> a) {
    return Value::Real(std::atan(Arg(a, 0)));
}

Value PsSqrt(std::span<const Value> a) {
    const double x = Arg(a, 0);
    // -0.0 is not below zero, so Sqrt(-0) passes and answers -0.
    if (x < 0.0) {
        throw EScriptRunError(script::kErrInvalidOp);
    }
    return Value::Real(std::sqrt(x));
}

Value PsSqr(std::span<const Value> a) {
    const double x = Arg(a, 0);
    // A square cannot be negative but can overflow: 1e200 × 1e200 is infinity and raises.
    return Value::Real(CheckReal(x * x));
}

Value PsPi(std::span<const Value>) {
    return Value::Real(std::numbers::pi);
}

// Base to the power Exponent: x^0 = 1 (also 0^0), 0^y = 0 for y > 0, 0^y for y < 0 divides by
// zero, a negative base needs a whole exponent.
Value PsPower(std::span<const Value> a) {
    const double base = Arg(a, 0);
    const double exponent = Arg(a, 1);
    if (exponent == 0.0) {
        return Value::Real(1.0);
    }
    if (base == 0.0) {
        if (exponent > 0.0) {
            return Value::Real(0.0);
        }
        throw EScriptRunError(script::kErrZeroDivide);
    }
    // A whole exponent lets a negative base through, so Power(-8, 3) gives -512, while Power(-8,
    // 0.5) raises here before std::pow could answer NaN.
    if (base < 0.0 && std::trunc(exponent) != exponent) {
        throw EScriptRunError(script::kErrInvalidOp);
    }
    return Value::Real(CheckReal(std::pow(base, exponent)));
}

Value PsTan(std::span<const Value> a) {
    return Value::Real(CheckReal(std::tan(Arg(a, 0))));
}

Value PsStr(std::span<const Value> a) {
    return Value::Str(script::ToText(a[0]));
}

// A Boolean condition holds when True; any other holds when it is not equal to 0.
Value PsIf(std::span<const Value> a) {
    // Both branch values arrive already computed as arguments; PS_IF only picks one and returns it
    // unchanged, whatever its kind.
    const Value& cond = a[0];
    bool holds;
    if (cond.kind == script::ValueKind::Bool) {
        holds = cond.i != 0;
    } else {
        holds = script::CompareValues(script::TypeId::Variant, cond, Value::Int(0)) != 0;
    }
    return holds ? a[1] : a[2];
}

Value PsFormatDateTime(std::span<const Value> a) {
    const double value = script::ToReal(a[1]);
    // A day count with no calendar form is an invalid floating-point operation.
    if (!HasCalendarDate(value)) {
        throw EScriptRunError(script::kErrInvalidOp);
    }
    return Value::Str(FormatDateTime(script::ToText(a[0]), value));
}

} // namespace

std::span<const char* const> ScriptFunctionHeaders() {
    return kHeaders;
}

bool DeclareScriptFunctions(script::ScriptCompiler& compiler, const std::string& unitName) {
    // An exact, case-sensitive comparison, so "System" declares nothing.
    if (unitName != "SYSTEM") {
        return false;
    }
    for (const char* h : kHeaders) {
        // Stops at the first header AddFunction refuses and answers false; the headers before it
        // were already handed to the compiler.
        if (!compiler.AddFunction(h)) {
            return false;
        }
    }
    return true;
}

void RegisterScriptFunctions(script::ScriptExec& exec) {
    exec.RegisterFunctionName("now", PsNow);
    exec.RegisterFunctionName("Int", PsInt);
    exec.RegisterFunctionName("Frac", PsFrac);
    exec.RegisterFunctionName("Exp", PsExp);
    exec.RegisterFunctionName("Cos", PsCos);
    exec.RegisterFunctionName("Sin", PsSin);
    exec.RegisterFunctionName("Ln", PsLn);
    exec.RegisterFunctionName("ArcTan", PsArcTan);
    exec.RegisterFunctionName("Sqrt", PsSqrt);
    exec.RegisterFunctionName("Sqr", PsSqr);
    exec.RegisterFunctionName("Pi", PsPi);
    exec.RegisterFunctionName("Power", PsPower);
    exec.RegisterFunctionName("Tan", PsTan);
    exec.RegisterFunctionName("Str", PsStr);
    exec.RegisterFunctionName("PS_IF", PsIf);
    exec.RegisterFunctionName("FormatDateTime", PsFormatDateTime);
}
