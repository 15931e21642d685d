/*
 * Builds the syntax tree of a procedure by recursive descent over the token list, which Scan
 * produces in full before parsing starts. Parser holds those tokens, an index into them and a
 * nesting counter. Cur, Ahead and Next never step past the final End token, so lookahead is always
 * valid. ParseUnit reads var, const and routine sections in any order until a main block or the
 * end of the text, while ParseHeading reads one routine heading alone. Statements descend through
 * ParseStatement, and expressions through the precedence chain ParseExpr, ParseSimple, ParseTerm
 * and ParseFactor. Every error is a CompileError thrown at the token where parsing stopped.
 */
#include "model/script/ScriptParser.h"

#include <algorithm>

namespace script {

namespace {

// Each instance parses one text and is dropped when it returns or throws, so no state carries over
// from a failed parse.
class Parser {
public:
    // A scan error is raised here, before any parsing, and propagates unchanged.
    explicit Parser(std::string_view text) : m_tokens(Scan(text)) {}

    // Sections may come in any order and repeat. The unit ends either at the main block, which
    // must be followed only by an optional '.' and the end of the text, or at the end of the text
    // with no main block.
    Unit ParseUnit() {
        Unit unit;
        for (;;) {
            switch (Cur().kind) {
            case Tok::End:
                return unit;
            case Tok::KwFunction:
            case Tok::KwProcedure:
                unit.funcs.push_back(ParseRoutine());
                break;
            case Tok::KwVar:
                Next();
                ParseVarGroups(unit.globals);
                break;
            case Tok::KwConst:
                Next();
                ParseConstGroups(unit.consts);
                break;
            case Tok::KwBegin: {
                unit.mainBlock = ParseCompound();
                // The dot is optional, so "begin ... end" and "begin ... end." are both accepted.
                if (Cur().kind == Tok::Dot) {
                    Next();
                }
                Expect(Tok::End);
                return unit;
            }
            default:
                Fail(Cur(), "Ожидается 'function', 'procedure', 'var', 'const' или 'begin', "
                            "найдено " +
                                Describe(Cur()));
            }
        }
    }

    // Parses a heading given alone, such as "function F(a: Integer): Double;". Anything after the
    // optional ';' is an error.
    std::unique_ptr<FuncDecl> ParseHeadingOnly() {
        auto f = std::make_unique<FuncDecl>();
        if (Cur().kind != Tok::KwFunction && Cur().kind != Tok::KwProcedure) {
            Fail(Cur(), "Ожидается 'function' или 'procedure', найдено " + Describe(Cur()));
        }
        ParseHeading(*f);
        if (Cur().kind == Tok::Semi) {
            Next();
        }
        Expect(Tok::End);
        return f;
    }

private:
    // Cur() is always valid: Scan always appends End, and Next() stops on it. References and
    // pointers into m_tokens stay valid because the vector never changes after construction.
    const Token& Cur() const { return m_tokens[m_i]; }
    const Token& Ahead(std::size_t n = 1) const {
        return m_tokens[std::min(m_i + n, m_tokens.size() - 1)];
    }
    // Stays on End once there, so a parse stuck at the end of the text keeps seeing End and
    // reports it.
    void Next() {
        if (m_i + 1 < m_tokens.size()) {
            ++m_i;
        }
    }

    [[noreturn]] static void Fail(const Token& at, std::string text) {
        throw CompileError{at.pos, std::move(text)};
    }
    [[noreturn]] void Expected(const std::string& what) const {
        Fail(Cur(), "Ожидается " + what + ", найдено " + Describe(Cur()));
    }
    // Returns the consumed token so callers can take its position, as ParseCompound does for
    // 'begin'.
    const Token& Expect(Tok kind) {
        if (Cur().kind != kind) {
            Expected(Describe(kind));
        }
        const Token& t = Cur();
        Next();
        return t;
    }

    // Guards the recursion of nested statements and parentheses.
    struct Nest {
        Parser& p;
        // Every nested statement, argument list and factor passes through here. The limit
        // therefore bounds the recursion depth of the parser itself, and the depth of the tree
        // that later passes walk.
        Nest(Parser& parser, const Token& at) : p(parser) {
            if (++p.m_depth > kMaxNesting) {
                Fail(at, "Слишком глубокая вложенность");
            }
        }
        ~Nest() { --p.m_depth; }
    };

    TypeId ParseType() {
        const Token& t = Cur();
        if (t.kind != Tok::Ident) {
            Expected("имя типа");
        }
        // TypeByName answers Void for a name it does not know. Void is never a declarable type, so
        // it is reported as unknown.
        TypeId type = TypeByName(t.lower);
        if (type == TypeId::Void) {
            Fail(t, "Неизвестный тип '" + t.text + "'");
        }
        Next();
        return type;
    }

    // name, name, … : type — the names of one group.
    std::vector<const Token*> ParseNameList() {
        // The pointers refer into m_tokens, which is stable, so they may be used after the ':' and
        // the type have been read.
        std::vector<const Token*> names;
        for (;;) {
            if (Cur().kind != Tok::Ident) {
                Expected("идентификатор");
            }
            names.push_back(&Cur());
            Next();
            if (Cur().kind != Tok::Comma) {
                return names;
            }
            Next();
        }
    }

    // "a, b: Integer; c: Double;" gives three VarDecls. Groups continue while the next token is an
    // identifier, so the section ends at the first word or symbol, such as begin or function.
    void ParseVarGroups(std::vector<VarDecl>& out) {
        do {
            std::vector<const Token*> names = ParseNameList();
            Expect(Tok::Colon);
            TypeId type = ParseType();
            for (const Token* n : names) {
                out.push_back(VarDecl{n->text, n->lower, type, n->pos});
            }
            Expect(Tok::Semi);
        } while (Cur().kind == Tok::Ident);
    }

    // The type is optional. Only the expression is kept here; it is not evaluated during parsing.
    void ParseConstGroups(std::vector<ConstDecl>& out) {
        do {
            const Token& name = Cur();
            if (name.kind != Tok::Ident) {
                Expected("идентификатор");
            }
            Next();
            ConstDecl c;
            c.name = name.text;
            c.lower = name.lower;
            c.pos = name.pos;
            if (Cur().kind == Tok::Colon) {
                Next();
                c.type = ParseType();
            }
            Expect(Tok::Eq);
            c.expr = ParseExpr();
            Expect(Tok::Semi);
            out.push_back(std::move(c));
        } while (Cur().kind == Tok::Ident);
    }

    // function Name(params): Type   /   procedure Name(params)
    void ParseHeading(FuncDecl& f) {
        // Reads the keyword first, so callers must be positioned on 'function' or 'procedure'.
        f.isFunction = Cur().kind == Tok::KwFunction;
        Next();
        const Token& name = Cur();
        if (name.kind != Tok::Ident) {
            Expected("имя функции");
        }
        f.name = name.text;
        f.lower = name.lower;
        f.pos = name.pos;
        Next();
        if (Cur().kind == Tok::LParen) {
            Next();
            if (Cur().kind != Tok::RParen) {
                for (;;) {
                    // A group is read by value unless var or out marks it. Const only accepts the
                    // word and still passes by value.
                    bool byRef = false;
                    if (Cur().kind == Tok::KwVar) {
                        byRef = true;
                        Next();
                    } else if (Cur().kind == Tok::KwConst) {
                        Next();
                    } else if (Cur().kind == Tok::Ident && Cur().lower == "out" &&
                               Ahead().kind == Tok::Ident) {
                        // "out" is an ordinary identifier, taken as a modifier only when another
                        // name follows. So "out x: Integer" is by reference, while "out: Integer"
                        // declares a parameter named out.
                        byRef = true;
                        Next();
                    }
                    std::vector<const Token*> names = ParseNameList();
                    Expect(Tok::Colon);
                    TypeId type = ParseType();
                    for (const Token* n : names) {
                        f.params.push_back(ParamDecl{n->text, n->lower, type, byRef, n->pos});
                    }
                    // Groups are separated by ';'. Anything else ends the list, and the ')' check
                    // below reports a stray token.
                    if (Cur().kind != Tok::Semi) {
                        break;
                    }
                    Next();
                }
            }
            Expect(Tok::RParen);
        }
        // A procedure takes no result type; one written after it fails later, where the next ';'
        // is expected.
        if (f.isFunction) {
            Expect(Tok::Colon);
            f.result = ParseType();
        }
    }

    std::unique_ptr<FuncDecl> ParseRoutine() {
        auto f = std::make_unique<FuncDecl>();
        ParseHeading(*f);
        Expect(Tok::Semi);
        // var and const sections may repeat and mix before the body, filling locals and consts
        // respectively.
        for (;;) {
            if (Cur().kind == Tok::KwVar) {
                Next();
                ParseVarGroups(f->locals);
            } else if (Cur().kind == Tok::KwConst) {
                Next();
                ParseConstGroups(f->consts);
            } else {
                break;
            }
        }
        if (Cur().kind != Tok::KwBegin) {
            Expected("'begin'");
        }
        f->body = ParseCompound();
        // The text may end right after the routine's "end", also with the "end." that closes
        // a whole program.
        if (Cur().kind == Tok::Dot && Ahead().kind == Tok::End) {
            Next();
        }
        // The ';' after a routine may be left out only when the routine is the last thing in the
        // text.
        if (Cur().kind != Tok::End) {
            Expect(Tok::Semi);
        }
        return f;
    }

    std::unique_ptr<Stmt> NewStmt(StmtKind kind, const Token& at) {
        auto s = std::make_unique<Stmt>();
        s->kind = kind;
        s->pos = at.pos;
        return s;
    }

    // Lists the tokens that can only start a statement. ParseStatementList uses it to accept a
    // missing ';' between two statements.
    static bool StartsStatement(Tok k) {
        switch (k) {
        case Tok::Ident:
        case Tok::KwBegin:
        case Tok::KwIf:
        case Tok::KwWhile:
        case Tok::KwRepeat:
        case Tok::KwFor:
        case Tok::KwCase:
            return true;
        default:
            return false;
        }
    }

    // Statements up to (not including) the terminator: "end" for a block, "until" for repeat.
    void ParseStatementList(std::vector<std::unique_ptr<Stmt>>& out, Tok terminator) {
        // The first statement is always parsed, possibly as Empty. So "begin end" gives a list of
        // one Empty statement, and "a := 1;" before end gives Assign followed by Empty.
        out.push_back(ParseStatement());
        for (;;) {
            const Tok k = Cur().kind;
            if (k == terminator) {
                return;
            }
            if (k == Tok::Semi) {
                Next();
                out.push_back(ParseStatement());
            } else if (StartsStatement(k)) {
                out.push_back(ParseStatement()); // no ";" between the two statements
            } else if (k == Tok::KwElse && m_i > 0 && m_tokens[m_i - 1].kind == Tok::Semi) {
                // This gives the common Pascal slip "x := 1; else" its own message, instead of the
                // general "';' expected".
                Fail(Cur(), "Перед 'else' не ставится ';'");
            } else {
                Expected("';' или " + Describe(terminator));
            }
        }
    }

    std::unique_ptr<Stmt> ParseCompound() {
        const Token& begin = Expect(Tok::KwBegin);
        auto s = NewStmt(StmtKind::Compound, begin);
        ParseStatementList(s->body, Tok::KwEnd);
        Expect(Tok::KwEnd);
        return s;
    }

    std::unique_ptr<Stmt> ParseStatement() {
        const Token& at = Cur();
        // Counts every statement, so deeply nested begin/if/while blocks are stopped at
        // kMaxNesting.
        Nest nest(*this, at);
        switch (at.kind) {
        case Tok::KwBegin:
            return ParseCompound();
        case Tok::KwIf: {
            Next();
            auto s = NewStmt(StmtKind::If, at);
            s->expr = ParseExpr();
            Expect(Tok::KwThen);
            s->then = ParseStatement();
            // "else if" arms join this statement's list instead of nesting, however many
            // there are. An "else" belongs to the nearest "if" still open: one inside an arm's
            // statement has taken its own before this loop looks.
            while (Cur().kind == Tok::KwElse) {
                Next();
                if (Cur().kind != Tok::KwIf) {
                    s->otherwise = ParseStatement();
                    break;
                }
                ElseIf arm;
                arm.pos = Cur().pos;
                Next();
                arm.cond = ParseExpr();
                Expect(Tok::KwThen);
                arm.then = ParseStatement();
                s->elseIfs.push_back(std::move(arm));
            }
            return s;
        }
        case Tok::KwWhile: {
            Next();
            auto s = NewStmt(StmtKind::While, at);
            s->expr = ParseExpr();
            Expect(Tok::KwDo);
            s->then = ParseStatement();
            return s;
        }
        case Tok::KwRepeat: {
            Next();
            auto s = NewStmt(StmtKind::Repeat, at);
            ParseStatementList(s->body, Tok::KwUntil);
            Expect(Tok::KwUntil);
            s->expr = ParseExpr();
            return s;
        }
        // "for i := 1 to n do" keeps i as a Name expression in target, the start in expr and the
        // bound in limit. downto marks a descending loop.
        case Tok::KwFor: {
            Next();
            auto s = NewStmt(StmtKind::For, at);
            if (Cur().kind != Tok::Ident) {
                Expected("переменная цикла");
            }
            s->target = NameExpr(Cur());
            Next();
            Expect(Tok::Assign);
            s->expr = ParseExpr();
            if (Cur().kind == Tok::KwDownto) {
                s->downto = true;
                Next();
            } else if (Cur().kind == Tok::KwTo) {
                Next();
            } else {
                Expected("'to' или 'downto'");
            }
            s->limit = ParseExpr();
            Expect(Tok::KwDo);
            s->then = ParseStatement();
            return s;
        }
        case Tok::KwCase:
            return ParseCase();
        case Tok::Ident:
            return ParseSimpleStatement();
        default:
            // The empty statement: before ";", "end", "until", "else" and at the end of the text
            // the parser sees what follows and reports it there if it does not fit.
            return NewStmt(StmtKind::Empty, at);
        }
    }

    // Each arm holds one or more labels, each a single expression or a low..high range, followed
    // by one statement.
    std::unique_ptr<Stmt> ParseCase() {
        const Token& at = Cur();
        Next();
        auto s = NewStmt(StmtKind::Case, at);
        s->expr = ParseExpr();
        Expect(Tok::KwOf);
        // Arms run until 'else' or 'end'. The ';' after the last arm is optional.
        while (Cur().kind != Tok::KwElse && Cur().kind != Tok::KwEnd) {
            CaseArm arm;
            for (;;) {
                CaseLabel label;
                label.low = ParseExpr();
                if (Cur().kind == Tok::DotDot) {
                    Next();
                    label.high = ParseExpr();
                }
                arm.labels.push_back(std::move(label));
                if (Cur().kind != Tok::Comma) {
                    break;
                }
                Next();
            }
            Expect(Tok::Colon);
            arm.body = ParseStatement();
            s->arms.push_back(std::move(arm));
            if (Cur().kind == Tok::Semi) {
                Next();
            } else if (Cur().kind != Tok::KwElse && Cur().kind != Tok::KwEnd) {
                Expected("';', 'else' или 'end'");
            }
        }
        // The else part is a full statement list kept in body. hasElse records that it was
        // present, even though the list always holds at least one statement.
        if (Cur().kind == Tok::KwElse) {
            Next();
            s->hasElse = true;
            ParseStatementList(s->body, Tok::KwEnd);
        }
        Expect(Tok::KwEnd);
        return s;
    }

    // An assignment, a call, or one of break, continue, exit.
    std::unique_ptr<Stmt> ParseSimpleStatement() {
        const Token& at = Cur();
        // break, continue and exit are plain identifiers, read as statements only when no ':='
        // follows. So "exit := 1" is an assignment to a name.
        if (Ahead().kind != Tok::Assign) {
            if (at.lower == "break" || at.lower == "continue") {
                Next();
                return NewStmt(at.lower == "break" ? StmtKind::Break : StmtKind::Continue, at);
            }
            // "exit", "exit()" and "exit(value)" are all accepted; only the last sets expr.
            if (at.lower == "exit") {
                Next();
                auto s = NewStmt(StmtKind::Exit, at);
                if (Cur().kind == Tok::LParen) {
                    Next();
                    if (Cur().kind != Tok::RParen) {
                        s->expr = ParseExpr();
                    }
                    Expect(Tok::RParen);
                }
                return s;
            }
        }
        std::unique_ptr<Expr> designator = ParseDesignator();
        if (Cur().kind == Tok::Assign) {
            // A call form such as "f() := 1" or "f(x) := 1" cannot be assigned to.
            if (designator->parens) {
                Fail(Cur(), "Слева от ':=' должна стоять переменная");
            }
            Next();
            auto s = NewStmt(StmtKind::Assign, at);
            s->target = std::move(designator);
            s->expr = ParseExpr();
            return s;
        }
        if (Cur().kind == Tok::Eq) {
            Expected("':='"); // the common slip "x = 1" for "x := 1"
        }
        // Anything not assigned is a call statement, including a bare name with no parentheses,
        // such as a procedure called without arguments.
        auto s = NewStmt(StmtKind::Call, at);
        s->expr = std::move(designator);
        return s;
    }

    std::unique_ptr<Expr> NameExpr(const Token& t) {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Name;
        e->pos = t.pos;
        e->name = t.text;
        e->lower = t.lower;
        return e;
    }

    // name, or name(arguments)
    std::unique_ptr<Expr> ParseDesignator() {
        // parens is set whenever parentheses follow the name, even empty ones. This is how "f" and
        // "f()" are told apart.
        std::unique_ptr<Expr> e = NameExpr(Cur());
        Next();
        if (Cur().kind == Tok::LParen) {
            Nest nest(*this, Cur());
            Next();
            e->parens = true;
            if (Cur().kind != Tok::RParen) {
                for (;;) {
                    e->args.push_back(ParseExpr());
                    if (Cur().kind != Tok::Comma) {
                        break;
                    }
                    Next();
                }
            }
            Expect(Tok::RParen);
        } else if (Cur().kind == Tok::LBracket || Cur().kind == Tok::Dot) {
            // A '[' or '.' after a name is rejected here. This keeps an index or field access from
            // being read as a plain name.
            Fail(Cur(), "Массивы и записи не поддерживаются");
        }
        return e;
    }

    // Relation operators, the loosest level. Because and/or/xor sit at the tighter levels, "a = 1
    // and b = 2" parses as a = (1 and b) = 2, as in Pascal.
    static bool RelOp(Tok k, Op& op) {
        switch (k) {
        case Tok::Eq:
            op = Op::Eq;
            return true;
        case Tok::Ne:
            op = Op::Ne;
            return true;
        case Tok::Lt:
            op = Op::Lt;
            return true;
        case Tok::Le:
            op = Op::Le;
            return true;
        case Tok::Gt:
            op = Op::Gt;
            return true;
        case Tok::Ge:
            op = Op::Ge;
            return true;
        default:
            return false;
        }
    }

    // or and xor bind like + and -, one level tighter than relations.
    static bool AddOp(Tok k, Op& op) {
        switch (k) {
        case Tok::Plus:
            op = Op::Add;
            return true;
        case Tok::Minus:
            op = Op::Sub;
            return true;
        case Tok::KwOr:
            op = Op::Or;
            return true;
        case Tok::KwXor:
            op = Op::Xor;
            return true;
        default:
            return false;
        }
    }

    // and, div, mod, shl and shr bind like * and /.
    static bool MulOp(Tok k, Op& op) {
        switch (k) {
        case Tok::Star:
            op = Op::Mul;
            return true;
        case Tok::Slash:
            op = Op::Divide;
            return true;
        case Tok::KwDiv:
            op = Op::IntDiv;
            return true;
        case Tok::KwMod:
            op = Op::Mod;
            return true;
        case Tok::KwAnd:
            op = Op::And;
            return true;
        case Tok::KwShl:
            op = Op::Shl;
            return true;
        case Tok::KwShr:
            op = Op::Shr;
            return true;
        default:
            return false;
        }
    }

    // Four levels of precedence, loosest first: relations, adding operators, multiplying
    // operators, unary operators. The operators of one level associate to the left and make
    // one chain node (ChainLink).
    std::unique_ptr<Expr> ParseExpr() { return ParseChain(RelOp, &Parser::ParseSimple); }
    std::unique_ptr<Expr> ParseSimple() { return ParseChain(AddOp, &Parser::ParseTerm); }
    std::unique_ptr<Expr> ParseTerm() { return ParseChain(MulOp, &Parser::ParseFactor); }

    // A level with no operator returns its operand unchanged, adding no node. Otherwise it builds
    // one Binary node with n+1 operands and n links. For example, "1 + 2 - 3" gives args [1, 2, 3]
    // and links [Add, Sub], with op Sub at the '-'.
    std::unique_ptr<Expr> ParseChain(bool (*isOp)(Tok, Op&),
                                     std::unique_ptr<Expr> (Parser::*operand)()) {
        std::unique_ptr<Expr> first = (this->*operand)();
        Op op;
        if (!isOp(Cur().kind, op)) {
            return first;
        }
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Binary;
        e->args.push_back(std::move(first));
        while (isOp(Cur().kind, op)) {
            ChainLink link;
            link.op = op;
            link.pos = Cur().pos;
            e->links.push_back(link);
            Next();
            e->args.push_back((this->*operand)());
        }
        // The chain stands where its last operator does, as the outermost operation.
        e->op = e->links.back().op;
        e->pos = e->links.back().pos;
        return e;
    }

    // Counts nesting because parentheses and unary operators recurse here. "((((x))))" goes four
    // levels deep.
    std::unique_ptr<Expr> ParseFactor() {
        const Token& t = Cur();
        Nest nest(*this, t);
        switch (t.kind) {
        case Tok::IntLit: {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Literal;
            e->pos = t.pos;
            e->value = Value::Int(t.ival);
            // An integer literal is typed by its value. 3000000000 is Int64 and 7 is Integer; a
            // hex literal that wrapped to -1 is Integer too.
            e->type = t.ival >= INT32_MIN && t.ival <= INT32_MAX ? TypeId::Integer : TypeId::Int64;
            Next();
            return e;
        }
        case Tok::RealLit: {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Literal;
            e->pos = t.pos;
            e->value = Value::Real(t.dval);
            e->type = TypeId::Double;
            Next();
            return e;
        }
        case Tok::StrLit: {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Literal;
            e->pos = t.pos;
            e->value = Value::Str(t.sval);
            // A text of exactly one character, in any number of UTF-8 bytes, is typed Char. Empty
            // or longer texts are String.
            e->type = IsOneChar(t.sval) ? TypeId::Char : TypeId::String;
            Next();
            return e;
        }
        case Tok::Ident:
            return ParseDesignator();
        // Parentheses leave no node of their own: the inner expression is returned as is, and
        // parens is not set, so "(x) := 1" is not rejected by that check.
        case Tok::LParen: {
            Next();
            std::unique_ptr<Expr> e = ParseExpr();
            Expect(Tok::RParen);
            return e;
        }
        // A unary operator applies to a single factor, so "-a * b" is (-a) * b and "not a = b" is
        // (not a) = b. Repeated signs such as "- -a" recurse here.
        case Tok::KwNot:
        case Tok::Minus:
        case Tok::Plus: {
            Next();
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Unary;
            e->op = t.kind == Tok::KwNot ? Op::Not : t.kind == Tok::Minus ? Op::Neg : Op::Plus;
            e->pos = t.pos;
            e->args.push_back(ParseFactor());
            return e;
        }
        default:
            Expected("выражение");
        }
    }

    // Skips the UTF-8 continuation bytes after the first byte and checks that nothing else
    // follows.
    static bool IsOneChar(const std::string& s) {
        if (s.empty()) {
            return false;
        }
        std::size_t n = 1;
        while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) {
            ++n;
        }
        return n == s.size();
    }

    // Filled once by the constructor and never changed, so token references handed out stay valid.
    std::vector<Token> m_tokens;
    std::size_t m_i = 0;
    // The current nesting depth, raised and lowered by Nest.
    int m_depth = 0;
};

} // namespace

// Throws CompileError for the first scan or parse error. There is no recovery and no partial Unit.
Unit ParseUnit(std::string_view text) {
    return Parser(text).ParseUnit();
}

// Used for host-function headings given as text: exactly one heading, with no body.
std::unique_ptr<FuncDecl> ParseHeading(std::string_view text) {
    return Parser(text).ParseHeadingOnly();
}

} // namespace script
