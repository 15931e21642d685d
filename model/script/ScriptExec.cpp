/*
 * Runs compiled procedures by walking their trees. ScriptExec keeps host bodies by lowercased
 * name, and LoadData binds each import of a program to a body and zeroes its globals. RunFunction
 * then builds a fresh Interpreter for each run over those persistent globals. The Interpreter runs
 * statements through Exec, expressions through Eval and calls through Call. It enforces three caps
 * as it goes: a step count, the bytes held live and the call depth with its stack use. Exceeding
 * any cap raises EScriptRunError and ends the whole run; RunFunction records the message in
 * m_lastError and rethrows.
 */
#include "model/script/ScriptExec.h"

#include "model/script/ScriptEval.h"

#include "model/base/Cp1251.h"
#include "model/base/Format.h"

#include <cmath>
#include <cstdint>
#include <string_view>

namespace script {

namespace {

std::string Lower(const std::string& s) {
    std::string r = s;
    for (char& c : r) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return r;
}

// How a statement ended. Break and Continue stop a statement list and are handled by the enclosing
// loop; Exit travels up to Call, which ends the routine.
enum class Flow { Normal, Break, Continue, Exit };

// The slots follow slotTypes: slot 0 is the function result when there is one, then the
// parameters, then the locals. refs runs parallel to slots and is filled only when some parameter
// is by reference.
struct Frame {
    const FuncDecl* func = nullptr;
    std::vector<Value> slots;
    std::vector<Value*> refs; // by-reference parameters: the caller's variables
};

// The current frame's address, measured against m_stackStart in DepthGuard on the assumption that
// the stack grows downward.
std::uintptr_t StackPointer() {
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

class Interpreter {
public:
    Interpreter(std::vector<Value>& globals, const std::vector<HostFunction>& imports,
                std::int64_t stepLimit)
        : m_globals(globals), m_imports(imports), m_stepLimit(stepLimit),
          m_stackStart(StackPointer()) {
        // A run starts already holding the globals and their texts, so globals that are large to
        // begin with shrink what the run may add.
        std::size_t held = globals.size() * sizeof(Value);
        for (const Value& v : globals) {
            held += v.s.size();
        }
        Reserve(held);
    }

    // Two call paths. A script call passes call and caller, and the arguments are evaluated in the
    // caller's frame. RunFunction passes direct arguments, which are moved in and converted;
    // missing ones become zero values and extra ones are ignored.
    Value Call(const FuncDecl& f, const Expr* call, Frame* caller, std::vector<Value>* direct) {
        DepthGuard guard(*this);
        Frame fr;
        fr.func = &f;
        const std::size_t n = f.slotTypes.size();
        // The frame's size costs steps (one per kBytesPerStep bytes) as well as reserved memory.
        Charge(n * sizeof(Value));
        Reserve(n * sizeof(Value));
        // Reserving n slots up front keeps the address taken for a direct by-reference parameter
        // valid while later slots are pushed.
        fr.slots.reserve(n);
        if (f.isFunction) {
            // The result starts as the zero value of its type, so a function that never assigns
            // Result returns that.
            fr.slots.push_back(ZeroValue(f.result));
        }
        bool anyRef = false;
        for (const ParamDecl& p : f.params) {
            anyRef = anyRef || p.byRef;
        }
        if (anyRef) {
            // refs is sized to the whole frame so that it can be indexed by slot number, like
            // slots.
            fr.refs.assign(n, nullptr);
        }
        for (std::size_t i = 0; i < f.params.size(); ++i) {
            const ParamDecl& p = f.params[i];
            if (direct) {
                fr.slots.push_back(i < direct->size() ? ConvertTo(std::move((*direct)[i]), p.type)
                                                      : ZeroValue(p.type));
                if (p.byRef) {
                    // With direct arguments there is no caller variable, so a by-reference
                    // parameter points at its own slot and writes stay in the frame.
                    fr.refs[fr.slots.size() - 1] = &fr.slots.back();
                }
            } else if (p.byRef) {
                // fr.slots.size() is the index of the slot about to be added. The address is
                // resolved in the caller's frame, so it reaches a global, a caller slot or the
                // caller's own reference.
                fr.refs[fr.slots.size()] = &LValue(*call->args[i], *caller);
                fr.slots.emplace_back();
            } else {
                fr.slots.push_back(ConvertTo(Eval(*call->args[i], *caller), p.type));
            }
            // Each parameter's text is counted as held; the same bytes are released below through
            // the total held.
            Reserve(fr.slots.back().s.size());
        }
        for (std::size_t i = fr.slots.size(); i < n; ++i) {
            fr.slots.push_back(ZeroValue(f.slotTypes[i]));
        }
        // The Flow is discarded: Exit ends the routine here, and a Break or Continue outside any
        // loop ends it too.
        Exec(*f.body, fr);
        // A by-reference slot is an empty stand-in: the caller holds the variable. Nothing is
        // released when an error leaves the routine, since the error ends the whole run.
        std::size_t held = n * sizeof(Value);
        for (const Value& v : fr.slots) {
            held += v.s.size();
        }
        m_live -= std::int64_t(held);
        return f.isFunction ? std::move(fr.slots[0]) : Value();
    }

private:
    // Counts the nesting and measures the stack used since the Interpreter was made; passing
    // kMaxCallDepth or kStackBudgetBytes raises.
    struct DepthGuard {
        Interpreter& in;
        explicit DepthGuard(Interpreter& i) : in(i) {
            const std::uintptr_t sp = StackPointer();
            const std::uintptr_t used = in.m_stackStart > sp ? in.m_stackStart - sp : 0;
            if (++in.m_depth > kMaxCallDepth || used > kStackBudgetBytes) {
                // The count is undone before the throw because a constructor that throws never
                // runs its destructor.
                --in.m_depth;
                throw EScriptRunError(
                    Format("Слишком глубокая рекурсия: более %d вложенных вызовов", {in.m_depth}));
            }
        }
        ~DepthGuard() { --in.m_depth; }
    };

    void Step() {
        if (++m_steps > m_stepLimit) {
            StepsExceeded();
        }
    }

    [[noreturn]] void StepsExceeded() const {
        throw EScriptRunError(
            Format("Процедура выполнила более %d шагов и остановлена", {m_stepLimit}));
    }

    // Work in proportion to a size: one step per kBytesPerStep bytes.
    void Charge(std::size_t bytes) {
        // Integer division: fewer than kBytesPerStep bytes cost nothing.
        m_steps += std::int64_t(bytes / kBytesPerStep);
        if (m_steps > m_stepLimit) {
            StepsExceeded();
        }
    }

    // Making (or copying) a text of this many bytes: refused beyond the cap, charged by its
    // length.
    void ChargeText(std::size_t bytes) {
        CheckStringSize(bytes);
        Charge(bytes);
    }

    // Memory the run holds: the texts in variables and in values waiting for the rest of an
    // expression, and the routines' frames. Values that are only passed on are not counted; at
    // most a few of them, each within kMaxStringBytes, exist at once beside what is counted.
    void Reserve(std::size_t bytes) {
        // m_live is signed and counts bytes; it goes up here and down wherever a text shrinks or a
        // frame returns.
        m_live += std::int64_t(bytes);
        if (m_live > kMaxRunBytes) {
            throw EScriptRunError(
                Format("Процедура заняла более %d байт памяти и остановлена", {kMaxRunBytes}));
        }
    }

    void Store(Value& dst, Value v) {
        // Only the change in text length is counted: replacing a 10-byte text with a 4-byte one
        // releases 6 bytes.
        const std::size_t before = dst.s.size();
        if (v.s.size() > before) {
            Reserve(v.s.size() - before);
        } else {
            m_live -= std::int64_t(before - v.s.size());
        }
        dst = std::move(v);
    }

    // Indices come from the binder. Globals index m_globals, by-reference parameters go through
    // refs, and anything else is a slot of this frame.
    Value& LValue(const Expr& e, Frame& fr) {
        const VarRef& r = e.ref;
        if (r.global) {
            return m_globals[std::size_t(r.index)];
        }
        if (r.byRef) {
            return *fr.refs[std::size_t(r.index)];
        }
        return fr.slots[std::size_t(r.index)];
    }

    Flow ExecList(const std::vector<std::unique_ptr<Stmt>>& list, Frame& fr) {
        for (const auto& s : list) {
            Flow f = Exec(*s, fr);
            if (f != Flow::Normal) {
                return f;
            }
        }
        return Flow::Normal;
    }

    Flow Exec(const Stmt& s, Frame& fr) {
        // Every statement counts a step before it runs, the empty statement included.
        Step();
        switch (s.kind) {
        case StmtKind::Empty:
            return Flow::Normal;
        case StmtKind::Assign: {
            Value v = Eval(*s.expr, fr);
            // The value is computed before the target is resolved and converted to the target's
            // declared type before it is stored.
            Store(LValue(*s.target, fr), ConvertTo(std::move(v), s.target->type));
            return Flow::Normal;
        }
        case StmtKind::Call:
            Eval(*s.expr, fr);
            return Flow::Normal;
        case StmtKind::Compound:
            return ExecList(s.body, fr);
        case StmtKind::If:
            if (ToBool(Eval(*s.expr, fr))) {
                return Exec(*s.then, fr);
            }
            for (const ElseIf& arm : s.elseIfs) {
                // Each else-if condition tried counts a step of its own.
                Step();
                if (ToBool(Eval(*arm.cond, fr))) {
                    return Exec(*arm.then, fr);
                }
            }
            return s.otherwise ? Exec(*s.otherwise, fr) : Flow::Normal;
        case StmtKind::While:
            // Continue falls through here, so the condition is tested again; Break leaves the
            // loop, and Exit leaves the routine.
            while (ToBool(Eval(*s.expr, fr))) {
                Step();
                Flow f = Exec(*s.then, fr);
                if (f == Flow::Break) {
                    break;
                }
                if (f == Flow::Exit) {
                    return f;
                }
            }
            return Flow::Normal;
        case StmtKind::Repeat:
            for (;;) {
                Step();
                // The body runs before the condition. The loop ends once the condition is true,
                // and a Continue goes straight to that test.
                Flow f = ExecList(s.body, fr);
                if (f == Flow::Break) {
                    break;
                }
                if (f == Flow::Exit) {
                    return f;
                }
                if (ToBool(Eval(*s.expr, fr))) {
                    break;
                }
            }
            return Flow::Normal;
        case StmtKind::For:
            return ExecFor(s, fr);
        case StmtKind::Case:
            return ExecCase(s, fr);
        case StmtKind::Break:
            return Flow::Break;
        case StmtKind::Continue:
            return Flow::Continue;
        case StmtKind::Exit:
            if (s.expr) {
                // Only a function has an Exit value, and its result is slot 0.
                Value v = Eval(*s.expr, fr);
                Store(fr.slots[0], ConvertTo(std::move(v), fr.func->result));
            }
            return Flow::Exit;
        }
        return Flow::Normal;
    }

    Flow ExecFor(const Stmt& s, Frame& fr) {
        const TypeId t = s.target->type;
        // Both bounds are evaluated once, before the first turn, and cut to the control variable's
        // type.
        const std::int64_t from = WrapInt(ToInt(Eval(*s.expr, fr)), t);
        const std::int64_t to = WrapInt(ToInt(Eval(*s.limit, fr)), t);
        Value& v = LValue(*s.target, fr);
        // An empty range runs no turn and leaves the control variable unchanged.
        if (s.downto ? from < to : from > to) {
            return Flow::Normal;
        }
        // The loop stops after the turn where i equals to instead of testing i <= to. A range
        // ending at the type's highest value therefore cannot step i past it: for 1 to 3 runs 1,
        // 2, 3, and 3 downto 1 runs 3, 2, 1.
        for (std::int64_t i = from;; s.downto ? --i : ++i) {
            Step();
            // The control variable is rewritten at each turn, so an assignment to it in the body
            // lasts only until the next turn.
            v = Value::Int(i);
            Flow f = Exec(*s.then, fr);
            if (f == Flow::Break) {
                break;
            }
            if (f == Flow::Exit) {
                return f;
            }
            if (i == to) {
                break;
            }
        }
        return Flow::Normal;
    }

    Flow ExecCase(const Stmt& s, Frame& fr) {
        // The selector is dropped before the chosen statement runs.
        const Stmt* chosen = ChooseArm(s, Eval(*s.expr, fr));
        if (chosen) {
            return Exec(*chosen, fr);
        }
        // With no matching label, the else statements run if the case has an else part.
        return s.hasElse ? ExecList(s.body, fr) : Flow::Normal;
    }

    // Every label tried counts a step.
    const Stmt* ChooseArm(const Stmt& s, const Value& sel) {
        // Arms and labels are tried in order, and the first hit wins. A range label hits when low
        // <= sel <= high, each bound compared in its own opType: label 1..5 takes a selector of 3.
        for (const CaseArm& arm : s.arms) {
            for (const CaseLabel& l : arm.labels) {
                Step();
                bool hit;
                if (l.high) {
                    hit = CompareValues(l.low->opType, sel, l.low->value) >= 0 &&
                          CompareValues(l.high->opType, sel, l.high->value) <= 0;
                } else {
                    hit = CompareValues(l.low->opType, sel, l.low->value) == 0;
                }
                if (hit) {
                    return arm.body.get();
                }
            }
        }
        return nullptr;
    }

public:
    // Eval recurses once per level of nesting, so what it calls for the bigger cases stays out of
    // line: the stack a level takes is then Eval's own small frame (kMaxNesting).
    Value Eval(const Expr& e, Frame& fr) {
        switch (e.kind) {
        case ExprKind::Literal:
            if (e.value.kind == ValueKind::Str) {
                // Returning copies the text, so the copy is charged by its length and checked
                // against the size cap.
                ChargeText(e.value.s.size());
            }
            return e.value;
        case ExprKind::Var: {
            const Value& v = LValue(e, fr);
            if (v.kind == ValueKind::Str) {
                ChargeText(v.s.size());
            }
            return v;
        }
        case ExprKind::Unary:
            Step();
            // The operand is evaluated first; a fault in ApplyUnary raises.
            return ApplyUnary(e.op, e.opType, Eval(*e.args[0], fr));
        case ExprKind::Binary:
            return EvalChain(e, fr);
        case ExprKind::Call:
            Step();
            switch (e.callKind) {
            case CallKind::Script:
                // The arguments of a script call are evaluated inside Call, in this frame.
                return Call(*e.callee, &e, &fr, nullptr);
            case CallKind::Host:
                return CallHost(e, fr);
            case CallKind::Intrinsic:
                return CallIntrinsic(e, fr);
            }
            break;
        case ExprKind::Name:
            break;
        }
        // A Name node, or a call kind outside the three, ends up here.
        throw EScriptRunError("Invalid variant operation");
    }

private:
    // A chain from the left, in a loop: its length costs no stack. Every operator counts a step.
    [[gnu::noinline]] Value EvalChain(const Expr& e, Frame& fr) {
        Value acc = Eval(*e.args[0], fr);
        for (std::size_t i = 0; i < e.links.size(); ++i) {
            Step();
            const ChainLink& link = e.links[i];
            const Expr& operand = *e.args[i + 1];
            if (link.opType == TypeId::Boolean && (link.op == Op::And || link.op == Op::Or)) {
                // Boolean and/or stop as soon as the left side decides.
                const bool a = ToBool(acc);
                const bool decided = link.op == Op::And ? !a : a;
                // Example: False and X gives False without evaluating X, so X's calls and steps
                // never happen.
                acc = Value::Bool(decided ? a : ToBool(Eval(operand, fr)));
                continue;
            }
            // While the right operand is evaluated, acc's text is held, so it is reserved for that
            // time and released afterwards.
            const std::size_t held = acc.s.size();
            if (held != 0) {
                Reserve(held);
            }
            Value r = Eval(operand, fr);
            m_live -= std::int64_t(held);
            if (AppendText(link.op, link.opType, acc, r)) {
                // A join costs only the bytes appended, while a text that ApplyBinary newly made
                // is charged in full.
                Charge(r.s.size());
            } else {
                acc = ApplyBinary(link.op, link.opType, acc, r);
                if (acc.kind == ValueKind::Str) {
                    ChargeText(acc.s.size());
                }
            }
        }
        return acc;
    }

    [[gnu::noinline]] Value CallHost(const Expr& e, Frame& fr) {
        const FuncDecl& decl = *e.callee;
        constexpr std::size_t kMaxInline = 8;
        // Up to eight arguments live in this array on the stack; more go to heapArgs.
        Value inlineArgs[kMaxInline];
        std::vector<Value> heapArgs;
        Value* args = inlineArgs;
        if (e.args.size() > kMaxInline) {
            heapArgs.resize(e.args.size());
            args = heapArgs.data();
        }
        // A host function may spend several nanoseconds on a byte of a text (FormatDateTime
        // parses its pattern), so a text argument is charged once more.
        std::size_t held = 0;
        for (std::size_t i = 0; i < e.args.size(); ++i) {
            // Each argument is converted to the declared parameter type before the host sees it.
            args[i] = ConvertTo(Eval(*e.args[i], fr), decl.params[i].type);
            if (const std::size_t bytes = args[i].s.size(); bytes != 0) {
                held += bytes;
                Reserve(bytes);
                Charge(bytes);
            }
        }
        // callIndex indexes m_imports, which LoadData filled in the order of program->imports.
        Value r = m_imports[std::size_t(e.callIndex)](std::span<const Value>(args, e.args.size()));
        m_live -= std::int64_t(held);
        if (!decl.isFunction) {
            return Value();
        }
        // The result is converted to the declared type. A real result is checked, so a NaN or
        // infinity from the host raises, and a text result is charged and size-checked.
        r = ConvertTo(std::move(r), decl.result);
        if (r.kind == ValueKind::Real) {
            CheckReal(r.d);
        } else if (r.kind == ValueKind::Str) {
            ChargeText(r.s.size());
        }
        return r;
    }

    static std::int64_t RealToInt(double d, bool round) {
        // 9.2e18 is just under 2^63 (about 9.22e18), so the cast below cannot overflow; a NaN
        // fails the test as well.
        if (!(std::fabs(d) < 9.2e18)) {
            throw EScriptRunError(kErrInvalidOp);
        }
        // Round goes through RoundBankers, and Trunc drops the fraction toward zero.
        return round ? RoundBankers(d) : std::int64_t(std::trunc(d));
    }

    [[gnu::noinline]] Value CallIntrinsic(const Expr& e, Frame& fr) {
        if (e.intrinsic == Intrinsic::Inc || e.intrinsic == Intrinsic::Dec) {
            // The amount is evaluated before the target is resolved. The sum is done unsigned and
            // wrapped to the target's type: Inc of an Integer 2147483647 gives -2147483648.
            const std::int64_t n = e.args.size() > 1 ? ToInt(Eval(*e.args[1], fr)) : 1;
            Value& dst = LValue(*e.args[0], fr);
            const std::uint64_t a = std::uint64_t(ToInt(dst));
            const std::uint64_t r = e.intrinsic == Intrinsic::Inc ? a + std::uint64_t(n)
                                                                   : a - std::uint64_t(n);
            dst = Value::Int(WrapInt(std::int64_t(r), e.args[0]->type));
            return Value();
        }
        const Value v = Eval(*e.args[0], fr);
        switch (e.intrinsic) {
        case Intrinsic::Abs:
            // The integer path serves an Int value, or an integer-typed call whose value is not
            // Real. The value is negated unsigned, so the lowest value stays itself before the
            // wrap.
            if (v.kind == ValueKind::Int || (IsIntegerType(e.type) && v.kind != ValueKind::Real)) {
                const std::int64_t i = ToInt(v);
                const std::int64_t a = i < 0 ? std::int64_t(0 - std::uint64_t(i)) : i;
                return Value::Int(IsIntegerType(e.type) ? WrapInt(a, e.type) : a);
            }
            return Value::Real(std::fabs(ToReal(v)));
        case Intrinsic::Round:
        case Intrinsic::Trunc:
            if (v.kind == ValueKind::Int) {
                // Round and Trunc return an Int value unchanged.
                return v;
            }
            return Value::Int(RealToInt(ToReal(v), e.intrinsic == Intrinsic::Round));
        case Intrinsic::Odd:
            return Value::Bool((ToInt(v) & 1) != 0);
        case Intrinsic::Ord:
            if (v.kind == ValueKind::Str) {
                // A character takes at most four bytes; the rest of the text does not matter.
                const std::string b = Utf8ToCp1251(std::string_view(v.s).substr(0, 4));
                // Converts only the first few bytes and returns the code of the first converted
                // byte; an empty text gives 0.
                return Value::Int(b.empty() ? 0 : static_cast<unsigned char>(b[0]));
            }
            if (v.kind == ValueKind::Bool) {
                return Value::Int(v.i);
            }
            return Value::Int(ToInt(v));
        case Intrinsic::Chr:
            // Keeps the low 8 bits as a code page 1251 byte and converts it to UTF-8, so Chr(321)
            // equals Chr(65).
            return Value::Str(Cp1251ToUtf8(std::string(1, char(ToInt(v) & 0xFF))));
        case Intrinsic::IntToStr:
            return Value::Str(IntToStr(ToInt(v)));
        case Intrinsic::FloatToStr:
            return Value::Str(FloatToStr(ToReal(v)));
        case Intrinsic::StrToInt: {
            const std::string s = ToText(v);
            std::int64_t i = 0;
            // Only results that fit in 32 bits are accepted; larger ones raise the same error as
            // text that is not a number.
            if (!TextToInt(s, i) || i < INT32_MIN || i > INT32_MAX) {
                throw EScriptRunError(Format("'%s' is not a valid integer value", {s}));
            }
            return Value::Int(i);
        }
        case Intrinsic::StrToFloat: {
            const std::string s = ToText(v);
            double d = 0.0;
            if (!TextToReal(s, d)) {
                throw EScriptRunError(Format("'%s' is not a valid floating point value", {s}));
            }
            return Value::Real(d);
        }
        case Intrinsic::Length: {
            std::string buffer;
            const std::string& s = v.kind == ValueKind::Str ? v.s : (buffer = ToText(v));
            std::int64_t n = 0;
            for (char c : s) {
                // Counts UTF-8 characters: each byte not of the form 10xxxxxx starts one, so a
                // two-byte Cyrillic letter counts as 1.
                n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            }
            return Value::Int(n);
        }
        default:
            break;
        }
        throw EScriptRunError("Invalid variant operation");
    }

    // A reference to ScriptExec's vector, so assignments to globals outlast the run.
    std::vector<Value>& m_globals;
    const std::vector<HostFunction>& m_imports;
    std::int64_t m_stepLimit;
    std::int64_t m_steps = 0;
    std::int64_t m_live = 0; // bytes, see Reserve
    int m_depth = 0;
    std::uintptr_t m_stackStart;
};

} // namespace

void ScriptExec::RegisterFunctionName(const std::string& name, HostFunction body) {
    // A later registration under the same name, in any case, replaces the earlier one. It takes
    // effect at the next LoadData, which copies the bodies.
    m_bodies[Lower(name)] = body;
}

bool ScriptExec::LoadData(std::shared_ptr<const CompiledScript> program) {
    // Everything is cleared first, so a failed load leaves no program loaded.
    m_program.reset();
    m_imports.clear();
    m_globals.clear();
    if (!program) {
        m_lastError = "Нет скомпилированной процедуры";
        return false;
    }
    for (int index : program->imports) {
        const FuncDecl& decl = *program->hostDecls[std::size_t(index)];
        auto body = m_bodies.find(decl.lower);
        // Every import needs a registered, non-null body, or nothing is loaded.
        if (body == m_bodies.end() || body->second == nullptr) {
            m_lastError = "Нет функции '" + decl.name + "'";
            return false;
        }
        m_imports.push_back(body->second);
    }
    m_globals.reserve(program->globals.size());
    for (const GlobalVar& g : program->globals) {
        m_globals.push_back(ZeroValue(g.type));
    }
    m_program = std::move(program);
    m_lastError.clear();
    return true;
}

const FuncDecl* ScriptExec::GetProc(const std::string& name) const {
    return m_program ? m_program->FindRoutine(name) : nullptr;
}

bool ScriptExec::SetVariable(const std::string& name, const Value& value) {
    if (!m_program) {
        return false;
    }
    const int i = m_program->FindGlobal(name);
    if (i < 0) {
        return false;
    }
    // The value is converted to the global's declared type, as an assignment in the procedure
    // would be.
    m_globals[std::size_t(i)] = ConvertTo(value, m_program->globals[std::size_t(i)].type);
    return true;
}

const Value* ScriptExec::GetVariable(const std::string& name) const {
    if (!m_program) {
        return nullptr;
    }
    const int i = m_program->FindGlobal(name);
    // The pointer stays valid until the next LoadData clears m_globals.
    return i < 0 ? nullptr : &m_globals[std::size_t(i)];
}

Value ScriptExec::RunFunction(const FuncDecl& routine, std::vector<Value> args) {
    if (!m_program || !routine.body) {
        m_lastError = "Процедура не загружена";
        throw EScriptRunError(m_lastError);
    }
    try {
        // A fresh Interpreter per run starts its step count and memory at zero, while the globals
        // carry over from earlier runs.
        Interpreter in(m_globals, m_imports, m_stepLimit);
        return in.Call(routine, nullptr, nullptr, &args);
    } catch (const Exception& e) {
        // Records the message and rethrows, so the caller still sees the error.
        m_lastError = e.Message();
        throw;
    }
}

} // namespace script
