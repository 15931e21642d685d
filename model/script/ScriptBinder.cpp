/*
 * Resolves and type-checks a parsed procedure in place, turning every Name node into a variable
 * reference, a literal or a call, and setting types on expressions and chain links. Bind runs a
 * Binder over a CompiledScript, which declares whatever engine globals and host declarations the
 * program already holds. It then declares the unit's globals and routines, binds constants in
 * order, and finally binds each routine body, so routines can call one another in any order.
 * m_globals lives for the whole run, while m_locals is rebuilt for each routine. The first error
 * throws CompileError and stops binding.
 */
#include "model/script/ScriptBinder.h"

#include "model/script/ScriptEval.h"

#include "model/base/Format.h"

#include <unordered_map>

namespace script {

// Case-insensitive lookup of a script routine by name. Only ASCII A–Z are lowered, which matches
// the lower field the parser stores, and the first match wins. Host declarations are not searched,
// so a host function's name gives nullptr.
const FuncDecl* CompiledScript::FindRoutine(const std::string& name) const {
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    for (const auto& f : unit.funcs) {
        if (f->lower == lower) {
            return f.get();
        }
    }
    return nullptr;
}

// Returns the index into globals, which holds the engine's globals first and then the script's own
// (appended by Binder::Run), or -1 when the name is absent. Lowering works as in FindRoutine.
int CompiledScript::FindGlobal(const std::string& name) const {
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    for (std::size_t i = 0; i < globals.size(); ++i) {
        if (globals[i].lower == lower) {
            return int(i);
        }
    }
    return -1;
}

namespace {

// Pairs a built-in routine's spelling with its id. Names are lower case because lookups compare
// against already-lowered identifiers.
struct IntrinsicName {
    std::string_view name;
    Intrinsic id;
};

const IntrinsicName kIntrinsics[] = {
    {"abs", Intrinsic::Abs},
    {"round", Intrinsic::Round},
    {"trunc", Intrinsic::Trunc},
    {"inc", Intrinsic::Inc},
    {"dec", Intrinsic::Dec},
    {"odd", Intrinsic::Odd},
    {"ord", Intrinsic::Ord},
    {"chr", Intrinsic::Chr},
    {"inttostr", Intrinsic::IntToStr},
    {"floattostr", Intrinsic::FloatToStr},
    {"strtoint", Intrinsic::StrToInt},
    {"strtofloat", Intrinsic::StrToFloat},
    {"length", Intrinsic::Length},
};

// Linear search; the argument must already be lower case, so "Abs" as written finds nothing.
// Intrinsic::None means the name is not built in.
Intrinsic FindIntrinsic(const std::string& lower) {
    for (const IntrinsicName& i : kIntrinsics) {
        if (lower == i.name) {
            return i.id;
        }
    }
    return Intrinsic::None;
}

// The integer type of an arithmetic result: Int64 when either side is, Cardinal between unsigned
// 32-bit values, Int64 when Cardinal meets a signed type, otherwise Integer.
TypeId IntResult(TypeId a, TypeId b) {
    // Examples: Byte with Cardinal gives Cardinal, Integer with Cardinal gives Int64 so the sign
    // survives, and Byte with Word gives Integer, since neither is Cardinal.
    if (a == TypeId::Int64 || b == TypeId::Int64) {
        return TypeId::Int64;
    }
    auto unsignedSmall = [](TypeId t) {
        return t == TypeId::Cardinal || t == TypeId::Byte || t == TypeId::Word;
    };
    if (a == TypeId::Cardinal || b == TypeId::Cardinal) {
        return unsignedSmall(a) && unsignedSmall(b) ? TypeId::Cardinal : TypeId::Int64;
    }
    return TypeId::Integer;
}

// Spelling of an operator for error messages. Neg and Plus print like Sub and Add. "?" is only
// reached for a value outside the enum.
const char* OpText(Op op) {
    switch (op) {
    case Op::Add:
        return "+";
    case Op::Sub:
        return "-";
    case Op::Mul:
        return "*";
    case Op::Divide:
        return "/";
    case Op::IntDiv:
        return "div";
    case Op::Mod:
        return "mod";
    case Op::And:
        return "and";
    case Op::Or:
        return "or";
    case Op::Xor:
        return "xor";
    case Op::Shl:
        return "shl";
    case Op::Shr:
        return "shr";
    case Op::Eq:
        return "=";
    case Op::Ne:
        return "<>";
    case Op::Lt:
        return "<";
    case Op::Le:
        return "<=";
    case Op::Gt:
        return ">";
    case Op::Ge:
        return ">=";
    case Op::Neg:
        return "-";
    case Op::Not:
        return "not";
    case Op::Plus:
        return "+";
    }
    return "?";
}

// Decides at bind time whether a value of type from may be stored into to. Void is never
// assignable, and Variant on either side always is. Any integer width goes into any other with no
// range check here. A real takes any numeric, a String takes a Char, and nothing else converts: a
// String into a Char fails.
bool Assignable(TypeId to, TypeId from) {
    if (from == TypeId::Void || to == TypeId::Void) {
        return false;
    }
    if (to == from || to == TypeId::Variant || from == TypeId::Variant) {
        return true;
    }
    if (IsIntegerType(to)) {
        return IsIntegerType(from);
    }
    if (IsRealType(to)) {
        return IsNumericType(from);
    }
    if (to == TypeId::String) {
        return from == TypeId::Char;
    }
    return false;
}

class Binder {
public:
    // Holds the program by reference and writes the bound results straight into its unit, globals
    // and imports.
    explicit Binder(CompiledScript& program) : m_p(program) {}

    // Order matters: every global name is declared before any expression is bound. Script globals
    // clash with host functions and engine globals because all go through Declare into one table.
    void Run() {
        for (std::size_t i = 0; i < m_p.globals.size(); ++i) {
            Declare(m_p.globals[i].lower, m_p.globals[i].name, SourcePos{},
                    Global{Global::Var, int(i), nullptr});
        }
        for (std::size_t i = 0; i < m_p.hostDecls.size(); ++i) {
            const FuncDecl& h = *m_p.hostDecls[i];
            Declare(h.lower, h.name, h.pos, Global{Global::Host, int(i), nullptr});
        }
        for (const VarDecl& v : m_p.unit.globals) {
            m_p.globals.push_back(GlobalVar{v.name, v.lower, v.type});
            Declare(v.lower, v.name, v.pos, Global{Global::Var, int(m_p.globals.size() - 1), nullptr});
        }
        for (std::size_t i = 0; i < m_p.unit.funcs.size(); ++i) {
            const FuncDecl& f = *m_p.unit.funcs[i];
            Declare(f.lower, f.name, f.pos, Global{Global::Routine, int(i), nullptr});
        }
        // Constants in order: each may use the ones before it.
        for (ConstDecl& c : m_p.unit.consts) {
            BindConst(c);
            Declare(c.lower, c.name, c.pos, Global{Global::Const, -1, &c});
        }
        for (auto& f : m_p.unit.funcs) {
            BindRoutine(*f);
        }
        // The main block is still checked. A blank FuncDecl stands in as the current routine, so
        // Exit with a value is rejected and no Result exists.
        if (m_p.unit.mainBlock) {
            FuncDecl none;
            m_cur = &none;
            m_locals.clear();
            BindStmt(*m_p.unit.mainBlock);
            // m_cur pointed at the local none, so it is cleared before none goes out of scope.
            m_cur = nullptr;
        }
    }

private:
    // A program-wide name. index points into m_p.globals for Var, m_p.hostDecls for Host and
    // unit.funcs for Routine. Const uses constant instead and has index -1.
    struct Global {
        enum Kind { Var, Const, Routine, Host } kind;
        int index;
        const ConstDecl* constant;
    };
    // A name of the current routine: a frame slot for Result, parameters and locals, or a constant
    // (isConst, slot -1) whose value is read from the declaration.
    struct Local {
        bool isConst = false;
        int slot = -1;
        bool byRef = false;
        TypeId type = TypeId::Variant;
        const ConstDecl* constant = nullptr;
    };

    // Every bind error goes through here, so the first problem ends the whole Bind call.
    [[noreturn]] static void Fail(SourcePos pos, std::string text) {
        throw CompileError{pos, std::move(text)};
    }

    // Reserved words true/false/maxint, intrinsic names and type names can never be global names.
    // A second declaration of the same lowered name also fails. Engine globals pass SourcePos{},
    // so a clash among them reports no real position.
    void Declare(const std::string& lower, const std::string& name, SourcePos pos, Global g) {
        if (lower == "true" || lower == "false" || lower == "maxint" ||
            FindIntrinsic(lower) != Intrinsic::None || TypeByName(lower) != TypeId::Void ||
            !m_globals.emplace(lower, g).second) {
            Fail(pos, "Повторный идентификатор '" + name + "'");
        }
    }

    // Only duplicates within the routine are checked. A local may therefore shadow a global or an
    // intrinsic, since BindName searches m_locals before both.
    void DeclareLocal(const std::string& lower, const std::string& name, SourcePos pos, Local l) {
        if (!m_locals.emplace(lower, l).second) {
            Fail(pos, "Повторный идентификатор '" + name + "'");
        }
    }

    // Folds the constant's expression to a value. A run-time error raised while evaluating becomes
    // a compile error at the expression. Untyped constants keep the expression's type, and typed
    // ones are checked and converted: const x: Double = 1 stores a Double.
    void BindConst(ConstDecl& c) {
        BindValue(*c.expr);
        Value v;
        try {
            if (!EvaluateConstant(*c.expr, v)) {
                Fail(c.expr->pos, "Ожидается постоянное выражение");
            }
        } catch (const EScriptRunError& e) {
            Fail(c.expr->pos, e.Message());
        }
        if (c.type == TypeId::Void) {
            c.value = std::move(v);
            c.valueType = c.expr->type;
        } else {
            CheckAssignable(c.type, *c.expr);
            c.value = ConvertTo(std::move(v), c.type);
            c.valueType = c.type;
        }
        CountText(c.expr->pos, c.value);
    }

    // Lays out the frame while declaring names. For a function f(a; var b) with local x: Result
    // takes slot 0, firstParamSlot is 1, a is 1, b is 2, x is 3. A procedure starts parameters at
    // slot 0. Local constants take no slot. body must be present: only unit routines come here,
    // never host declarations.
    void BindRoutine(FuncDecl& f) {
        m_cur = &f;
        m_locals.clear();
        f.slotTypes.clear();
        if (f.isFunction) {
            f.slotTypes.push_back(f.result);
            DeclareLocal("result", "Result", f.pos, Local{false, 0, false, f.result, nullptr});
        }
        f.firstParamSlot = int(f.slotTypes.size());
        for (const ParamDecl& p : f.params) {
            DeclareLocal(p.lower, p.name, p.pos,
                         Local{false, int(f.slotTypes.size()), p.byRef, p.type, nullptr});
            f.slotTypes.push_back(p.type);
        }
        for (const VarDecl& v : f.locals) {
            DeclareLocal(v.lower, v.name, v.pos,
                         Local{false, int(f.slotTypes.size()), false, v.type, nullptr});
            f.slotTypes.push_back(v.type);
        }
        for (ConstDecl& c : f.consts) {
            BindConst(c);
            DeclareLocal(c.lower, c.name, c.pos, Local{true, -1, false, c.valueType, &c});
        }
        // m_loops counts enclosing loops. It is reset per routine and stays balanced because each
        // loop raises and lowers it around its body.
        m_loops = 0;
        BindStmt(*f.body);
        m_cur = nullptr;
    }

    // The texts the binder copies into the tree: constants' values, each use of a constant, the
    // folded case labels. Held to the memory of a run, so that a procedure of a few kilobytes
    // cannot make a tree of gigabytes by using a long constant many times.
    void CountText(SourcePos pos, const Value& v) {
        // The total runs across the whole Bind call rather than per routine. Every copy counts
        // again, because each use duplicates the string into the tree.
        m_textBytes += std::int64_t(v.s.size());
        if (m_textBytes > kMaxRunBytes) {
            Fail(pos,
                 Format("Строковые константы процедуры занимают более %d байт", {kMaxRunBytes}));
        }
    }

    void CheckCondition(const Expr& e) {
        // Variant passes here and is left to be checked at run time.
        if (e.type != TypeId::Boolean && e.type != TypeId::Variant) {
            Fail(e.pos, std::string("Условие должно быть типа Boolean, а не '") +
                            TypeName(e.type) + "'");
        }
    }

    void CheckAssignable(TypeId to, const Expr& from) {
        if (!Assignable(to, from.type)) {
            Fail(from.pos, std::string("Несовместимые типы: '") + TypeName(to) + "' и '" +
                               TypeName(from.type) + "'");
        }
    }

    void BindStmt(Stmt& s) {
        switch (s.kind) {
        case StmtKind::Empty:
            return;
        // The target is resolved first, then the value. The check is one-way: an Integer variable
        // takes a Byte value but a String value fails.
        case StmtKind::Assign:
            BindTarget(*s.target);
            BindValue(*s.expr);
            CheckAssignable(s.target->type, *s.expr);
            return;
        case StmtKind::Call:
            // BindExpr rather than BindValue, so procedures are allowed here. A function call is
            // accepted too and its result dropped. A bare variable or constant used as a statement
            // fails.
            BindExpr(*s.expr);
            if (s.expr->kind != ExprKind::Call) {
                Fail(s.expr->pos, "Ожидается ':=' после '" + s.expr->name + "'");
            }
            return;
        case StmtKind::Compound:
            for (auto& b : s.body) {
                BindStmt(*b);
            }
            return;
        case StmtKind::If:
            BindValue(*s.expr);
            CheckCondition(*s.expr);
            BindStmt(*s.then);
            // Else-if arms are bound in a flat loop, matching the flat list, so a long chain adds
            // no recursion.
            for (ElseIf& arm : s.elseIfs) {
                BindValue(*arm.cond);
                CheckCondition(*arm.cond);
                BindStmt(*arm.then);
            }
            if (s.otherwise) {
                BindStmt(*s.otherwise);
            }
            return;
        case StmtKind::While:
            BindValue(*s.expr);
            CheckCondition(*s.expr);
            ++m_loops;
            BindStmt(*s.then);
            --m_loops;
            return;
        case StmtKind::Repeat:
            // Only the body counts as inside the loop; the until condition is bound after m_loops
            // drops again.
            ++m_loops;
            for (auto& b : s.body) {
                BindStmt(*b);
            }
            --m_loops;
            BindValue(*s.expr);
            CheckCondition(*s.expr);
            return;
        case StmtKind::For:
            // The control variable must be a variable of an integer type. Start and limit must
            // each be assignable to it, so a Double bound fails.
            BindTarget(*s.target);
            if (!IsIntegerType(s.target->type)) {
                Fail(s.target->pos, "Переменная цикла должна быть целого типа");
            }
            BindValue(*s.expr);
            CheckAssignable(s.target->type, *s.expr);
            BindValue(*s.limit);
            CheckAssignable(s.target->type, *s.limit);
            ++m_loops;
            BindStmt(*s.then);
            --m_loops;
            return;
        case StmtKind::Case:
            BindCase(s);
            return;
        case StmtKind::Break:
        case StmtKind::Continue:
            if (m_loops == 0) {
                Fail(s.pos, std::string(s.kind == StmtKind::Break ? "'Break'" : "'Continue'") +
                                " вне цикла");
            }
            return;
        case StmtKind::Exit:
            // Exit with no value is allowed anywhere. With a value, it needs a function and a
            // value assignable to its result type.
            if (s.expr) {
                if (!m_cur->isFunction) {
                    Fail(s.expr->pos, "Процедура не возвращает значения");
                }
                BindValue(*s.expr);
                CheckAssignable(m_cur->result, *s.expr);
            }
            return;
        }
    }

    // The selector may be ordinal, text or Variant. Each label is folded against the selector's
    // type. The arm bodies and the else part (s.body) are bound like any statement.
    void BindCase(Stmt& s) {
        BindValue(*s.expr);
        const TypeId sel = s.expr->type;
        if (!IsOrdinalType(sel) && !IsTextType(sel) && sel != TypeId::Variant) {
            Fail(s.expr->pos, std::string("Выражение выбора не может быть типа '") +
                                  TypeName(sel) + "'");
        }
        for (CaseArm& arm : s.arms) {
            for (CaseLabel& l : arm.labels) {
                BindLabel(*l.low, sel);
                if (l.high) {
                    BindLabel(*l.high, sel);
                }
            }
            BindStmt(*arm.body);
        }
        for (auto& b : s.body) {
            BindStmt(*b);
        }
    }

    // A case label must be a constant that the selector can be compared with; it is folded
    // into a literal.
    void BindLabel(Expr& e, TypeId selector) {
        // The label is bound like any value first, so it may name constants or use operators
        // before folding.
        BindValue(e);
        Value v;
        try {
            if (!EvaluateConstant(e, v)) {
                Fail(e.pos, "Ожидается постоянное выражение");
            }
        } catch (const EScriptRunError& err) {
            Fail(e.pos, err.Message());
        }
        // opType records the type the selector and this label are compared in. A Byte selector
        // with an Integer label compares in Int64. A Char label under an Integer selector fails
        // here.
        const TypeId compare = ComparisonType(e.pos, Op::Eq, selector, e.type);
        // Type and position are saved because the reset below clears them. The reset also drops
        // the label's operands.
        const TypeId type = e.type;
        const SourcePos pos = e.pos;
        CountText(pos, v);
        e = Expr();
        e.kind = ExprKind::Literal;
        e.pos = pos;
        e.value = std::move(v);
        e.type = type;
        e.opType = compare;
    }

    // Only a bare name can be assigned. Locals are searched first, so they shadow globals. The
    // error messages separate constants, routines and unknown names.
    void BindTarget(Expr& e) {
        if (e.kind != ExprKind::Name) {
            Fail(e.pos, "Слева от ':=' должна стоять переменная");
        }
        if (auto l = m_locals.find(e.lower); l != m_locals.end()) {
            if (l->second.isConst) {
                Fail(e.pos, "Нельзя присвоить значение константе '" + e.name + "'");
            }
            MakeLocalVar(e, l->second);
            return;
        }
        if (auto g = m_globals.find(e.lower); g != m_globals.end()) {
            if (g->second.kind == Global::Var) {
                MakeGlobalVar(e, g->second.index);
                return;
            }
            // Only the current function's own name maps to slot 0. Another routine's name, or a
            // procedure's name, falls through to the errors below.
            if (g->second.kind == Global::Routine && m_cur && m_cur->isFunction &&
                e.lower == m_cur->lower) {
                // Assigning to the function's own name sets its result.
                MakeLocalVar(e, Local{false, 0, false, m_cur->result, nullptr});
                return;
            }
            if (g->second.kind == Global::Const) {
                Fail(e.pos, "Нельзя присвоить значение константе '" + e.name + "'");
            }
            Fail(e.pos, "Слева от ':=' должна стоять переменная, а не функция '" + e.name + "'");
        }
        if (e.lower == "true" || e.lower == "false" || e.lower == "maxint") {
            Fail(e.pos, "Нельзя присвоить значение константе '" + e.name + "'");
        }
        Fail(e.pos, "Неизвестный идентификатор '" + e.name + "'");
    }

    // byRef is carried into the reference so the evaluator reaches the caller's variable through
    // the slot.
    static void MakeLocalVar(Expr& e, const Local& l) {
        e.kind = ExprKind::Var;
        e.ref = VarRef{false, l.byRef, l.slot};
        e.type = l.type;
    }

    void MakeGlobalVar(Expr& e, int index) {
        e.kind = ExprKind::Var;
        e.ref = VarRef{true, false, index};
        // The type comes from the program's globals table, which holds both engine and script
        // globals.
        e.type = m_p.globals[std::size_t(index)].type;
    }

    static void MakeLiteral(Expr& e, const Value& v, TypeId type) {
        e.kind = ExprKind::Literal;
        e.value = v;
        e.type = type;
    }

    // An expression whose value is used: a procedure has none.
    void BindValue(Expr& e) {
        BindExpr(e);
        if (e.type == TypeId::Void) {
            Fail(e.pos, "Процедура '" + e.name + "' не возвращает значения");
        }
    }

    void BindExpr(Expr& e) {
        // Literal, Var and Call nodes are left as they are, so binding an already bound node
        // changes nothing.
        switch (e.kind) {
        case ExprKind::Name:
            BindName(e);
            return;
        case ExprKind::Literal:
        case ExprKind::Var:
        case ExprKind::Call:
            return;
        case ExprKind::Unary:
            BindUnary(e);
            return;
        case ExprKind::Binary:
            BindBinary(e);
            return;
        }
    }

    // Lookup order: locals, then globals, then the words true/false/maxint (only without an
    // argument list), then intrinsics. A routine named without parentheses is still a call, and
    // BindCall then checks that it takes no arguments.
    void BindName(Expr& e) {
        if (auto l = m_locals.find(e.lower); l != m_locals.end()) {
            if (e.parens) {
                Fail(e.pos, "'" + e.name + "' не является функцией");
            }
            if (l->second.isConst) {
                // Each use copies the constant's value into the node, so its text counts toward
                // the limit again.
                CountText(e.pos, l->second.constant->value);
                MakeLiteral(e, l->second.constant->value, l->second.constant->valueType);
            } else {
                MakeLocalVar(e, l->second);
            }
            return;
        }
        if (auto g = m_globals.find(e.lower); g != m_globals.end()) {
            const Global& gl = g->second;
            if ((gl.kind == Global::Var || gl.kind == Global::Const) && e.parens) {
                Fail(e.pos, "'" + e.name + "' не является функцией");
            }
            switch (gl.kind) {
            case Global::Var:
                MakeGlobalVar(e, gl.index);
                return;
            case Global::Const:
                CountText(e.pos, gl.constant->value);
                MakeLiteral(e, gl.constant->value, gl.constant->valueType);
                return;
            case Global::Routine:
                BindCall(e, *m_p.unit.funcs[std::size_t(gl.index)], CallKind::Script, gl.index);
                return;
            case Global::Host:
                BindCall(e, *m_p.hostDecls[std::size_t(gl.index)], CallKind::Host,
                         ImportIndex(gl.index));
                return;
            }
        }
        if (!e.parens) {
            if (e.lower == "true" || e.lower == "false") {
                MakeLiteral(e, Value::Bool(e.lower == "true"), TypeId::Boolean);
                return;
            }
            if (e.lower == "maxint") {
                MakeLiteral(e, Value::Int(INT32_MAX), TypeId::Integer);
                return;
            }
        }
        if (Intrinsic id = FindIntrinsic(e.lower); id != Intrinsic::None) {
            BindIntrinsic(e, id);
            return;
        }
        Fail(e.pos, "Неизвестный идентификатор '" + e.name + "'");
    }

    // Maps a host declaration to its slot in m_p.imports, adding it on first use. imports thus
    // lists only the host functions the script calls, once each, in first-use order. Calls to
    // hosts 5, 2, 5 give imports [5, 2] and call indices 0, 1, 0.
    int ImportIndex(int hostIndex) {
        for (std::size_t i = 0; i < m_p.imports.size(); ++i) {
            if (m_p.imports[i] == hostIndex) {
                return int(i);
            }
        }
        m_p.imports.push_back(hostIndex);
        return int(m_p.imports.size() - 1);
    }

    void BindCall(Expr& e, const FuncDecl& callee, CallKind kind, int index) {
        // Argument counts must match exactly; there are no optional parameters.
        if (e.args.size() != callee.params.size()) {
            Fail(e.pos, Format("Неверное число параметров при вызове '%s': нужно %d, передано %d",
                               {callee.name, int(callee.params.size()), int(e.args.size())}));
        }
        for (std::size_t i = 0; i < e.args.size(); ++i) {
            Expr& a = *e.args[i];
            const ParamDecl& p = callee.params[i];
            BindValue(a);
            // A var parameter of a script routine must be given a variable of exactly the
            // parameter's type. An Integer variable is refused for an Int64 one. Host var
            // parameters only need an assignable value.
            if (p.byRef && kind == CallKind::Script) {
                if (a.kind != ExprKind::Var || a.type != p.type) {
                    Fail(a.pos, std::string("Параметру-переменной '") + p.name +
                                    "' нужна переменная типа '" + TypeName(p.type) + "'");
                }
            } else {
                CheckAssignable(p.type, a);
            }
        }
        e.kind = ExprKind::Call;
        e.callKind = kind;
        e.callIndex = index;
        e.callee = &callee;
        // A procedure call gets type Void, which BindValue later refuses where a value is needed.
        e.type = callee.isFunction ? callee.result : TypeId::Void;
    }

    [[noreturn]] void BadArgument(const Expr& call, const Expr& arg) {
        Fail(arg.pos, std::string("Недопустимый тип параметра функции '") + call.name + "': '" +
                          TypeName(arg.type) + "'");
    }

    void BindIntrinsic(Expr& e, Intrinsic id) {
        // Every intrinsic takes one argument, except Inc and Dec, which take one or two.
        std::size_t minArgs = 1;
        std::size_t maxArgs = 1;
        if (id == Intrinsic::Inc || id == Intrinsic::Dec) {
            maxArgs = 2;
        }
        if (e.args.size() < minArgs || e.args.size() > maxArgs) {
            Fail(e.pos, Format("Неверное число параметров при вызове '%s'", {e.name}));
        }
        // All arguments are bound before any type checks. The switch then inspects only the first,
        // apart from Inc/Dec's step.
        for (auto& a : e.args) {
            BindValue(*a);
        }
        const Expr& a = *e.args[0];
        const TypeId t = a.type;
        const bool variant = t == TypeId::Variant;
        TypeId result = TypeId::Void;
        switch (id) {
        case Intrinsic::Abs:
            if (!IsNumericType(t) && !variant) {
                BadArgument(e, a);
            }
            // Integers widen through IntResult: Byte gives Integer, Cardinal stays Cardinal. Reals
            // give Double, and a Variant argument leaves the result Variant.
            result = IsIntegerType(t) ? IntResult(t, t) : (variant ? TypeId::Variant : TypeId::Double);
            break;
        case Intrinsic::Round:
        case Intrinsic::Trunc:
            if (!IsNumericType(t) && !variant) {
                BadArgument(e, a);
            }
            result = TypeId::Int64;
            break;
        case Intrinsic::Inc:
        case Intrinsic::Dec:
            // Inc and Dec need a real variable of an integer type. A Variant variable is refused
            // here, though a Variant step is allowed.
            if (a.kind != ExprKind::Var || !IsIntegerType(t)) {
                Fail(a.pos, "'" + e.name + "' требует переменную целого типа");
            }
            if (e.args.size() == 2 && !IsIntegerType(e.args[1]->type) &&
                e.args[1]->type != TypeId::Variant) {
                BadArgument(e, *e.args[1]);
            }
            result = TypeId::Void;
            break;
        case Intrinsic::Odd:
            if (!IsIntegerType(t) && !variant) {
                BadArgument(e, a);
            }
            result = TypeId::Boolean;
            break;
        case Intrinsic::Ord:
            if (!IsOrdinalType(t) && !variant) {
                BadArgument(e, a);
            }
            // Only Int64 keeps its width; every other ordinal, Char included, yields Integer.
            result = t == TypeId::Int64 ? TypeId::Int64 : TypeId::Integer;
            break;
        case Intrinsic::Chr:
            if (!IsIntegerType(t) && !variant) {
                BadArgument(e, a);
            }
            result = TypeId::Char;
            break;
        case Intrinsic::IntToStr:
            if (!IsIntegerType(t) && !variant) {
                BadArgument(e, a);
            }
            result = TypeId::String;
            break;
        case Intrinsic::FloatToStr:
            if (!IsNumericType(t) && !variant) {
                BadArgument(e, a);
            }
            result = TypeId::String;
            break;
        case Intrinsic::StrToInt:
        case Intrinsic::StrToFloat:
        case Intrinsic::Length:
            if (!IsTextType(t) && !variant) {
                BadArgument(e, a);
            }
            // StrToInt and Length both give Integer; only StrToFloat gives Double.
            result = id == Intrinsic::StrToFloat ? TypeId::Double : TypeId::Integer;
            break;
        case Intrinsic::None:
            break;
        }
        e.kind = ExprKind::Call;
        e.callKind = CallKind::Intrinsic;
        e.intrinsic = id;
        e.type = result;
    }

    // The result type always equals opType. For Neg, Byte becomes Integer and Cardinal becomes
    // Int64, reals become Double, and Variant stays Variant. Plus keeps an integer's own type, so
    // +b for a Byte b stays Byte. Not gives Boolean for Boolean and bitwise integer types
    // otherwise.
    void BindUnary(Expr& e) {
        Expr& a = *e.args[0];
        BindValue(a);
        const TypeId t = a.type;
        bool ok = false;
        switch (e.op) {
        case Op::Neg:
            ok = IsNumericType(t) || t == TypeId::Variant;
            e.opType = IsIntegerType(t) ? IntResult(t, t) : (IsRealType(t) ? TypeId::Double : t);
            if (t == TypeId::Cardinal) {
                e.opType = TypeId::Int64; // the negative of a Cardinal needs the sign
            }
            break;
        case Op::Plus:
            ok = IsNumericType(t) || t == TypeId::Variant;
            e.opType = IsIntegerType(t) ? t : (IsRealType(t) ? TypeId::Double : t);
            break;
        case Op::Not:
            ok = t == TypeId::Boolean || IsIntegerType(t) || t == TypeId::Variant;
            e.opType = IsIntegerType(t) ? IntResult(t, t) : t;
            if (t == TypeId::Cardinal) {
                e.opType = TypeId::Cardinal;
            }
            break;
        default:
            break;
        }
        if (!ok) {
            Fail(e.pos, std::string("Оператор '") + OpText(e.op) + "' неприменим к типу '" +
                            TypeName(t) + "'");
        }
        e.type = e.opType;
    }

    // The type two operands are compared in; fails when they cannot be compared.
    TypeId ComparisonType(SourcePos pos, Op op, TypeId l, TypeId r) {
        if (l == TypeId::Variant || r == TypeId::Variant) {
            return TypeId::Variant;
        }
        if (IsNumericType(l) && IsNumericType(r)) {
            return IsRealType(l) || IsRealType(r) ? TypeId::Double : TypeId::Int64;
        }
        if (IsTextType(l) && IsTextType(r)) {
            return TypeId::String;
        }
        if (l == TypeId::Boolean && r == TypeId::Boolean) {
            return TypeId::Boolean;
        }
        Fail(pos, std::string("Оператор '") + OpText(op) + "' неприменим к типам '" +
                      TypeName(l) + "' и '" + TypeName(r) + "'");
    }

    // A chain binds operator by operator from the left, each one typed by the value so far.
    void BindBinary(Expr& e) {
        // Each link's left side is the type of everything before it. With Integer x and y, x - y +
        // 1.5 computes the first link in Integer and the second in Double. a = b = c compares a
        // Boolean result with c. The chain must have at least one link, since back() is read
        // below.
        BindValue(*e.args[0]);
        TypeId left = e.args[0]->type;
        for (std::size_t i = 0; i < e.links.size(); ++i) {
            Expr& operand = *e.args[i + 1];
            BindValue(operand);
            ChainLink& link = e.links[i];
            link.opType = OperationType(link, left, operand.type);
            link.type = IsComparison(link.op) ? TypeId::Boolean : link.opType;
            left = link.type;
        }
        // The node's opType is the last operator's; each earlier operator's type stays in its own
        // link.
        e.opType = e.links.back().opType;
        e.type = left;
    }

    // Relies on Eq through Ge being declared consecutively in Op.
    static bool IsComparison(Op op) { return op >= Op::Eq && op <= Op::Ge; }

    // The type one operator computes in, given the types of its two sides; fails when it does
    // not apply to them.
    TypeId OperationType(const ChainLink& link, TypeId l, TypeId r) {
        if (IsComparison(link.op)) {
            return ComparisonType(link.pos, link.op, l, r);
        }
        const bool variant = l == TypeId::Variant || r == TypeId::Variant;
        TypeId op = TypeId::Void;
        switch (link.op) {
        case Op::Add:
            // + on two texts concatenates, so Char + Char yields String. Any other pairing goes on
            // to the arithmetic rules.
            if (IsTextType(l) && IsTextType(r)) {
                op = TypeId::String;
                break;
            }
            [[fallthrough]];
        case Op::Sub:
        case Op::Mul:
        case Op::Divide:
            // With a Variant side the operation waits for run time, but only if the other side
            // could work at all. Variant with Boolean still fails.
            if (variant && (IsNumericType(l) || IsNumericType(r) || IsTextType(l) ||
                            IsTextType(r) || l == r)) {
                op = TypeId::Variant;
            } else if (IsIntegerType(l) && IsIntegerType(r)) {
                op = IntResult(l, r);
            } else if (IsNumericType(l) && IsNumericType(r)) {
                op = TypeId::Double;
            }
            break;
        case Op::IntDiv:
        case Op::Mod:
        case Op::Shl:
        case Op::Shr:
            if (variant && (IsIntegerType(l) || IsIntegerType(r) || l == r)) {
                op = TypeId::Variant;
            } else if (IsIntegerType(l) && IsIntegerType(r)) {
                // A shift computes in its left operand's type alone: Integer shl Int64 stays
                // Integer, while Byte shl gives Integer.
                const bool shift = link.op == Op::Shl || link.op == Op::Shr;
                op = shift ? IntResult(l, l) : IntResult(l, r);
                if (l == TypeId::Cardinal && shift) {
                    op = TypeId::Cardinal;
                }
            }
            break;
        case Op::And:
        case Op::Or:
        case Op::Xor:
            // and/or/xor are logical on two Booleans and bitwise on two integers. A Boolean mixed
            // with an integer fails.
            if (variant && (IsIntegerType(l) || IsIntegerType(r) || l == TypeId::Boolean ||
                            r == TypeId::Boolean || l == r)) {
                op = TypeId::Variant;
            } else if (l == TypeId::Boolean && r == TypeId::Boolean) {
                op = TypeId::Boolean;
            } else if (IsIntegerType(l) && IsIntegerType(r)) {
                op = IntResult(l, r);
            }
            break;
        default:
            break;
        }
        if (op == TypeId::Void) {
            Fail(link.pos, std::string("Оператор '") + OpText(link.op) + "' неприменим к типам '" +
                               TypeName(l) + "' и '" + TypeName(r) + "'");
        }
        return op;
    }

    // Fields shared by the whole walk. m_cur is the routine whose body is being bound. m_loops is
    // the current loop nesting. m_textBytes is the string byte count so far.
    CompiledScript& m_p;
    std::unordered_map<std::string, Global> m_globals;
    std::unordered_map<std::string, Local> m_locals;
    const FuncDecl* m_cur = nullptr;
    int m_loops = 0;
    std::int64_t m_textBytes = 0; // see CountText
};

} // namespace

// Binds the program in place. On error it throws CompileError, leaving whatever was already
// written, such as the script's globals appended to program.globals.
void Bind(CompiledScript& program) {
    Binder(program).Run();
}

} // namespace script
