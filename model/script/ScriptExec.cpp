#include "model/script/ScriptExec.h"

#include "model/script/ScriptEval.h"

#include "model/base/Cp1251.h"
#include "model/base/Format.h"

#include <cmath>
#include <cstdint>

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

enum class Flow { Normal, Break, Continue, Exit };

struct Frame {
    const FuncDecl* func = nullptr;
    std::vector<Value> slots;
    std::vector<Value*> refs; // by-reference parameters: the caller's variables
};

std::uintptr_t StackPointer() {
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

class Interpreter {
public:
    Interpreter(std::vector<Value>& globals, const std::vector<HostFunction>& imports,
                std::int64_t stepLimit)
        : m_globals(globals), m_imports(imports), m_stepLimit(stepLimit),
          m_stackStart(StackPointer()) {}

    Value Call(const FuncDecl& f, const Expr* call, Frame* caller, std::vector<Value>* direct) {
        DepthGuard guard(*this);
        Frame fr;
        fr.func = &f;
        const std::size_t n = f.slotTypes.size();
        fr.slots.reserve(n);
        if (f.isFunction) {
            fr.slots.push_back(ZeroValue(f.result));
        }
        bool anyRef = false;
        for (const ParamDecl& p : f.params) {
            anyRef = anyRef || p.byRef;
        }
        if (anyRef) {
            fr.refs.assign(n, nullptr);
        }
        for (std::size_t i = 0; i < f.params.size(); ++i) {
            const ParamDecl& p = f.params[i];
            if (direct) {
                fr.slots.push_back(i < direct->size() ? ConvertTo(std::move((*direct)[i]), p.type)
                                                      : ZeroValue(p.type));
                if (p.byRef) {
                    fr.refs[fr.slots.size() - 1] = &fr.slots.back();
                }
            } else if (p.byRef) {
                fr.refs[fr.slots.size()] = &LValue(*call->args[i], *caller);
                fr.slots.emplace_back();
            } else {
                fr.slots.push_back(ConvertTo(Eval(*call->args[i], *caller), p.type));
            }
        }
        for (std::size_t i = fr.slots.size(); i < n; ++i) {
            fr.slots.push_back(ZeroValue(f.slotTypes[i]));
        }
        Exec(*f.body, fr);
        return f.isFunction ? std::move(fr.slots[0]) : Value();
    }

private:
    struct DepthGuard {
        Interpreter& in;
        explicit DepthGuard(Interpreter& i) : in(i) {
            const std::uintptr_t sp = StackPointer();
            const std::uintptr_t used = in.m_stackStart > sp ? in.m_stackStart - sp : 0;
            if (++in.m_depth > kMaxCallDepth || used > kStackBudgetBytes) {
                --in.m_depth;
                throw EScriptRunError(
                    Format("Слишком глубокая рекурсия: более %d вложенных вызовов", {in.m_depth}));
            }
        }
        ~DepthGuard() { --in.m_depth; }
    };

    void Step() {
        if (++m_steps > m_stepLimit) {
            throw EScriptRunError(Format("Процедура выполнила более %d шагов и остановлена",
                                         {m_stepLimit}));
        }
    }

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
        Step();
        switch (s.kind) {
        case StmtKind::Empty:
            return Flow::Normal;
        case StmtKind::Assign: {
            Value v = Eval(*s.expr, fr);
            Value& dst = LValue(*s.target, fr);
            dst = ConvertTo(std::move(v), s.target->type);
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
            return s.otherwise ? Exec(*s.otherwise, fr) : Flow::Normal;
        case StmtKind::While:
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
                fr.slots[0] = ConvertTo(std::move(v), fr.func->result);
            }
            return Flow::Exit;
        }
        return Flow::Normal;
    }

    Flow ExecFor(const Stmt& s, Frame& fr) {
        const TypeId t = s.target->type;
        const std::int64_t from = WrapInt(ToInt(Eval(*s.expr, fr)), t);
        const std::int64_t to = WrapInt(ToInt(Eval(*s.limit, fr)), t);
        Value& v = LValue(*s.target, fr);
        if (s.downto ? from < to : from > to) {
            return Flow::Normal;
        }
        for (std::int64_t i = from;; s.downto ? --i : ++i) {
            Step();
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
        const Value sel = Eval(*s.expr, fr);
        for (const CaseArm& arm : s.arms) {
            for (const CaseLabel& l : arm.labels) {
                bool hit;
                if (l.high) {
                    hit = CompareValues(l.low->opType, sel, l.low->value) >= 0 &&
                          CompareValues(l.high->opType, sel, l.high->value) <= 0;
                } else {
                    hit = CompareValues(l.low->opType, sel, l.low->value) == 0;
                }
                if (hit) {
                    return Exec(*arm.body, fr);
                }
            }
        }
        return s.hasElse ? ExecList(s.body, fr) : Flow::Normal;
    }

public:
    Value Eval(const Expr& e, Frame& fr) {
        switch (e.kind) {
        case ExprKind::Literal:
            return e.value;
        case ExprKind::Var:
            return LValue(e, fr);
        case ExprKind::Unary:
            return ApplyUnary(e.op, e.opType, Eval(*e.args[0], fr));
        case ExprKind::Binary: {
            if (e.opType == TypeId::Boolean && (e.op == Op::And || e.op == Op::Or)) {
                // Boolean and/or stop as soon as the left side decides.
                const bool a = ToBool(Eval(*e.args[0], fr));
                if (e.op == Op::And ? !a : a) {
                    return Value::Bool(a);
                }
                return Value::Bool(ToBool(Eval(*e.args[1], fr)));
            }
            Value l = Eval(*e.args[0], fr);
            Value r = Eval(*e.args[1], fr);
            return ApplyBinary(e.op, e.opType, l, r);
        }
        case ExprKind::Call:
            switch (e.callKind) {
            case CallKind::Script:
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
        throw EScriptRunError("Invalid variant operation");
    }

private:
    Value CallHost(const Expr& e, Frame& fr) {
        const FuncDecl& decl = *e.callee;
        constexpr std::size_t kMaxInline = 8;
        Value inlineArgs[kMaxInline];
        std::vector<Value> heapArgs;
        Value* args = inlineArgs;
        if (e.args.size() > kMaxInline) {
            heapArgs.resize(e.args.size());
            args = heapArgs.data();
        }
        for (std::size_t i = 0; i < e.args.size(); ++i) {
            args[i] = ConvertTo(Eval(*e.args[i], fr), decl.params[i].type);
        }
        Value r = m_imports[std::size_t(e.callIndex)](std::span<const Value>(args, e.args.size()));
        if (!decl.isFunction) {
            return Value();
        }
        r = ConvertTo(std::move(r), decl.result);
        if (r.kind == ValueKind::Real) {
            CheckReal(r.d);
        }
        return r;
    }

    static std::int64_t RealToInt(double d, bool round) {
        if (!(std::fabs(d) < 9.2e18)) {
            throw EScriptRunError(kErrInvalidOp);
        }
        return round ? RoundBankers(d) : std::int64_t(std::trunc(d));
    }

    Value CallIntrinsic(const Expr& e, Frame& fr) {
        if (e.intrinsic == Intrinsic::Inc || e.intrinsic == Intrinsic::Dec) {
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
            if (v.kind == ValueKind::Int || (IsIntegerType(e.type) && v.kind != ValueKind::Real)) {
                const std::int64_t i = ToInt(v);
                const std::int64_t a = i < 0 ? std::int64_t(0 - std::uint64_t(i)) : i;
                return Value::Int(IsIntegerType(e.type) ? WrapInt(a, e.type) : a);
            }
            return Value::Real(std::fabs(ToReal(v)));
        case Intrinsic::Round:
        case Intrinsic::Trunc:
            if (v.kind == ValueKind::Int) {
                return v;
            }
            return Value::Int(RealToInt(ToReal(v), e.intrinsic == Intrinsic::Round));
        case Intrinsic::Odd:
            return Value::Bool((ToInt(v) & 1) != 0);
        case Intrinsic::Ord:
            if (v.kind == ValueKind::Str) {
                const std::string b = Utf8ToCp1251(v.s);
                return Value::Int(b.empty() ? 0 : static_cast<unsigned char>(b[0]));
            }
            if (v.kind == ValueKind::Bool) {
                return Value::Int(v.i);
            }
            return Value::Int(ToInt(v));
        case Intrinsic::Chr:
            return Value::Str(Cp1251ToUtf8(std::string(1, char(ToInt(v) & 0xFF))));
        case Intrinsic::IntToStr:
            return Value::Str(IntToStr(ToInt(v)));
        case Intrinsic::FloatToStr:
            return Value::Str(FloatToStr(ToReal(v)));
        case Intrinsic::StrToInt: {
            const std::string s = ToText(v);
            std::int64_t i = 0;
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
            const std::string s = ToText(v);
            std::int64_t n = 0;
            for (char c : s) {
                n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            }
            return Value::Int(n);
        }
        default:
            break;
        }
        throw EScriptRunError("Invalid variant operation");
    }

    std::vector<Value>& m_globals;
    const std::vector<HostFunction>& m_imports;
    std::int64_t m_stepLimit;
    std::int64_t m_steps = 0;
    int m_depth = 0;
    std::uintptr_t m_stackStart;
};

} // namespace

void ScriptExec::RegisterFunctionName(const std::string& name, HostFunction body) {
    m_bodies[Lower(name)] = body;
}

bool ScriptExec::LoadData(std::shared_ptr<const CompiledScript> program) {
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
    m_globals[std::size_t(i)] = ConvertTo(value, m_program->globals[std::size_t(i)].type);
    return true;
}

const Value* ScriptExec::GetVariable(const std::string& name) const {
    if (!m_program) {
        return nullptr;
    }
    const int i = m_program->FindGlobal(name);
    return i < 0 ? nullptr : &m_globals[std::size_t(i)];
}

Value ScriptExec::RunFunction(const FuncDecl& routine, std::vector<Value> args) {
    if (!m_program || !routine.body) {
        m_lastError = "Процедура не загружена";
        throw EScriptRunError(m_lastError);
    }
    try {
        Interpreter in(m_globals, m_imports, m_stepLimit);
        return in.Call(routine, nullptr, nullptr, &args);
    } catch (const Exception& e) {
        m_lastError = e.Message();
        throw;
    }
}

} // namespace script
