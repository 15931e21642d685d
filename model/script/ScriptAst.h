#pragma once

#include "model/script/ScriptLexer.h"
#include "model/script/ScriptValue.h"

#include <memory>
#include <string>
#include <vector>

// The syntax tree of a procedure. The parser builds it with names as written; the binder then
// resolves every name to a variable slot, a constant or a routine and gives every expression its
// type, in place. Once bound, the tree is only read: one compiled tree may serve several runs,
// also on several threads.

namespace script {

enum class Op : std::uint8_t {
    Add,
    Sub,
    Mul,
    Divide, // "/"
    IntDiv, // div
    Mod,
    And,
    Or,
    Xor,
    Shl,
    Shr,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Neg,
    Not,
    Plus, // unary +
};

enum class ExprKind : std::uint8_t {
    Name,    // an identifier the binder has not resolved yet
    Literal, // also a named constant, after binding
    Var,
    Call,
    Unary,
    Binary,
};

// The value a variable reference reads: a global of the engine, or a slot of the running
// routine's frame. A by-reference slot holds the caller's variable.
struct VarRef {
    bool global = false;
    bool byRef = false;
    int index = -1;
};

// The built-in routines of the language itself (beside the host functions).
enum class Intrinsic : std::uint8_t {
    None,
    Abs,
    Round,
    Trunc,
    Inc,
    Dec,
    Odd,
    Ord,
    Chr,
    IntToStr,
    FloatToStr,
    StrToInt,
    StrToFloat,
    Length,
};

enum class CallKind : std::uint8_t { Script, Host, Intrinsic };

struct FuncDecl;

// One operator of a chain: a left-associative run of operators of one precedence level,
// "a - b + c" is a, then "- b", then "+ c".
struct ChainLink {
    Op op = Op::Add;
    SourcePos pos; // of the operator
    // Bound: the type the operator computes in (as Expr::opType) and the type of the value so
    // far, this operator included.
    TypeId opType = TypeId::Variant;
    TypeId type = TypeId::Variant;
};

struct Expr {
    ExprKind kind = ExprKind::Literal;
    Op op = Op::Add;
    SourcePos pos;
    // Static type of the value, set by the binder (Variant: known only at run time).
    TypeId type = TypeId::Variant;
    // The type an operation computes in: an integer type gives the width its result wraps to,
    // Double real arithmetic, Boolean logic, String concatenation or comparison, Variant a
    // decision at run time. A Binary chain keeps it per operator (links).
    TypeId opType = TypeId::Variant;
    Value value;      // Literal
    std::string name; // Name, Var, Call: as written
    std::string lower;
    bool parens = false; // a Name/Call written with an argument list
    // Unary: the operand. Binary: the operands of a chain, links[i] standing between args[i]
    // and args[i + 1]; a chain is one node however long, so no stage recurses along it.
    // Call: the arguments.
    std::vector<std::unique_ptr<Expr>> args;
    std::vector<ChainLink> links;
    // Bound:
    VarRef ref;
    CallKind callKind = CallKind::Script;
    Intrinsic intrinsic = Intrinsic::None;
    int callIndex = -1;               // script routine, or host import
    const FuncDecl* callee = nullptr; // declaration of a script routine or host function
};

enum class StmtKind : std::uint8_t {
    Empty,
    Assign,
    Call,
    Compound,
    If,
    While,
    Repeat,
    For,
    Case,
    Break,
    Continue,
    Exit,
};

struct Stmt;

struct CaseLabel {
    std::unique_ptr<Expr> low, high; // high is empty for a single value
};

struct CaseArm {
    std::vector<CaseLabel> labels;
    std::unique_ptr<Stmt> body;
};

// "else if condition then statement": an arm of an if statement after its first one. A chain
// of them is one list, so a long lookup written as else-if arms nests nothing.
struct ElseIf {
    SourcePos pos; // of its "if"
    std::unique_ptr<Expr> cond;
    std::unique_ptr<Stmt> then;
};

struct Stmt {
    StmtKind kind = StmtKind::Empty;
    SourcePos pos;
    std::unique_ptr<Expr> target; // Assign: the variable; For: the control variable
    std::unique_ptr<Expr> expr;   // Assign: the value; If/While/Repeat: condition; Call: the call;
                                  // For: the start; Case: the selector; Exit: the result
    std::unique_ptr<Expr> limit;  // For: the end
    bool downto = false;
    std::vector<std::unique_ptr<Stmt>> body; // Compound and Repeat; Case: the else part
    std::unique_ptr<Stmt> then;              // If; While and For: the loop body
    std::vector<ElseIf> elseIfs;             // If: the "else if" arms, in order
    std::unique_ptr<Stmt> otherwise;         // If: the final else
    std::vector<CaseArm> arms;
    bool hasElse = false; // Case
};

struct VarDecl {
    std::string name;
    std::string lower;
    TypeId type = TypeId::Variant;
    SourcePos pos;
};

struct ParamDecl {
    std::string name;
    std::string lower;
    TypeId type = TypeId::Variant;
    bool byRef = false; // var or out
    SourcePos pos;
};

struct ConstDecl {
    std::string name;
    std::string lower;
    TypeId type = TypeId::Void; // Void: the type of the value
    std::unique_ptr<Expr> expr;
    SourcePos pos;
    // Bound: the value, converted to type.
    Value value;
    TypeId valueType = TypeId::Variant;
};

struct FuncDecl {
    std::string name;
    std::string lower;
    SourcePos pos;
    bool isFunction = false;
    TypeId result = TypeId::Void;
    std::vector<ParamDecl> params;
    std::vector<ConstDecl> consts;
    std::vector<VarDecl> locals;
    std::unique_ptr<Stmt> body; // empty: a declaration only (a host function)
    // Bound: frame layout. Slot 0 holds Result for a function, then the parameters, then the
    // locals.
    std::vector<TypeId> slotTypes;
    int firstParamSlot = 0;
};

// One compilation unit: what the procedure text declares, in order.
struct Unit {
    std::vector<std::unique_ptr<FuncDecl>> funcs;
    std::vector<VarDecl> globals;
    std::vector<ConstDecl> consts;
    std::unique_ptr<Stmt> mainBlock; // begin … end. at the end, if any; never run
};

} // namespace script
