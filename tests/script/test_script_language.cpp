/*
 * Runs the script language end to end as Qt Test data-driven cases. Each `programs` row gives
 * program text and a value for U1. RunText passes them to Run, formats the result with Describe as
 * "Kind:value", or turns a thrown Exception into "error: …". engineDirectly and
 * textWorkCountsSteps skip that wrapping and drive ScriptCompiler and ScriptExec directly:
 * Compile, LoadData, register host functions or set variables, then RunFunction with SetStepLimit
 * bounding the work. longChains and nestingLimit run each text through RunTextOnThread, so any
 * recursion is measured against a default thread stack.
 */
#include "model/script/PSExpress.h"
#include "model/script/ScriptCompiler.h"
#include "model/script/ScriptExec.h"
#include "model/script/ScriptParser.h"

#include "script/ScriptTestSupport.h"

#include <QtTest>

#include <thread>

namespace {

// Catches every Exception from compiling or running, so refused programs compare as text just like
// results. The three zeros after U1 are passed to Run as they stand.
QString RunText(const QString& text, int u1) {
    try {
        return Describe(Run(text, u1, 0, 0, 0));
    } catch (const Exception& e) {
        return "error: " + QString::fromStdString(e.Message());
    }
}

// A reading on a thread of its own with the default stack, as the poll makes it.
QString RunTextOnThread(const QString& text, int u1) {
    QString result;
    // RunText catches the script's Exception inside the thread; an exception leaving a std::thread
    // function would call std::terminate and end the whole test run.
    std::thread reading([&] { result = RunText(text, u1); });
    // Joining before the return makes sure the lambda's write to the by-reference result has
    // finished before result is read.
    reading.join();
    return result;
}

// With n = 0 the result is an empty string.
QString Repeated(const QString& piece, int n) {
    return piece.repeated(n);
}

// "if U1 = 0 then result := 0 else if U1 = 1 then result := 10 … else result := -1".
QString ElseIfChain(int arms) {
    // ElseIfChain(3) gives "begin if U1 = 0 then result := 0 else if U1 = 1 then result := 10 else
    // if U1 = 2 then result := 20 else result := -1 end;". Any U1 outside 0..arms-1 falls through
    // to -1.
    QString text = "begin if U1 = 0 then result := 0";
    for (int i = 1; i < arms; ++i) {
        text += QString(" else if U1 = %1 then result := %2").arg(i).arg(i * 10);
    }
    return text + " else result := -1 end;";
}

} // namespace

// The language as operators write it, through the same wrapping and host functions the sensors
// use. Expected values are worked out by hand from the language's rules.
class TestScriptLanguage : public QObject {
    Q_OBJECT
private slots:
    void programs_data();
    void programs();
    void engineDirectly();
    void textWorkCountsSteps();
    void longChains_data();
    void longChains();
    void nestingLimit_data();
    void nestingLimit();
};

// Doubles are described with a comma as the decimal separator, for example "Double:1001,5".
void TestScriptLanguage::programs_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("u1");
    QTest::addColumn<QString>("expected");

    // Integers wrap as 32-bit two's complement, each variable at its own width.
    QTest::newRow("Integer wraps") << "begin result := 2147483647 + U1 end;" << 1
                                   << "Int32:-2147483648";
    // 1 * 65536 * 65536 is 2^32, which keeps no bits in 32 and so gives 0.
    QTest::newRow("product wraps") << "begin result := U1 * 65536 * 65536 end;" << 1 << "Int32:0";
    QTest::newRow("Int64 does not")
        << "var x: Int64; begin x := 2147483647; x := x + U1; result := x end;" << 1
        << "Int64:2147483648";
    // 250 + 10 = 260 does not fit a Byte, so 260 - 256 = 4 is kept; reading the Byte back reports
    // it as Int32.
    QTest::newRow("Byte wraps") << "var b: Byte; begin b := 250 + U1; result := b end;" << 10
                                << "Int32:4";
    QTest::newRow("SmallInt wraps")
        << "var s: SmallInt; begin s := 32767; s := s + U1; result := s end;" << 1
        << "Int32:-32768";
    // 0 - 1 stored in a Cardinal becomes 2^32 - 1 = 4294967295, which is reported as Int64 because
    // Int32 cannot hold it.
    QTest::newRow("Cardinal below 0")
        << "var c: Cardinal; begin c := 0; c := c - U1; result := c end;" << 1
        << "Int64:4294967295";
    // -2147483647 - 1 is the lowest Int32; dividing it by -1 has no positive counterpart in 32
    // bits, so it wraps back to itself instead of failing.
    QTest::newRow("lowest div -1 wraps")
        << "var a: integer; begin a := -2147483647 - U1; result := a div -1 end;" << 1
        << "Int32:-2147483648";
    // Both truncate toward zero: -7 div 2 is -3, not -4, and -7 mod 3 takes the dividend's sign,
    // giving -1.
    QTest::newRow("div and mod truncate")
        << "begin result := IntToStr(U1 div 2) + ' ' + IntToStr(U1 mod 3) end;" << -7
        << "String:-3 -1";
    // 3 shl 4 = 48. -1 shr 28 shifts zeros in from the top, leaving the top four bits of all-ones,
    // which is 15; an arithmetic shift would give -1.
    QTest::newRow("shl and logical shr")
        << "begin result := IntToStr(U1 shl 4) + ' ' + IntToStr(-1 shr 28) end;" << 3
        << "String:48 15";
    QTest::newRow("hex literal") << "begin result := $FF + U1 end;" << 1 << "Int32:256";
    QTest::newRow("real literals") << "begin result := 1e3 + 1.5 + U1 end;" << 0
                                   << "Double:1001,5";
    QTest::newRow("integer to real")
        << "var d: double; begin d := U1; result := d / 4 end;" << 10 << "Double:2,5";
    // Inside a literal, two quotes stand for one. #33 is '!' and Chr(65 + 1) is 'B'.
    QTest::newRow("texts") << "begin result := 'it''s' + #33 + ' ' + Chr(65 + U1) end;" << 1
                           << "String:it's! B";
    // Ord gives a one-byte character code, 245 here, rather than the Unicode code point of the
    // Cyrillic letter.
    QTest::newRow("Cyrillic character code") << "begin result := Ord('х') + U1 end;" << 0
                                             << "Int32:245";
    // Each Cyrillic letter takes two bytes in UTF-8, so 4 rather than 8 shows that Length counts
    // characters.
    QTest::newRow("Length counts characters") << "begin result := Length('ёжик') + U1 end;" << 0
                                              << "Int32:4";
    QTest::newRow("Boolean operators")
        << "begin result := (U1 > 0) and not (U1 > 10) or false end;" << 5 << "Boolean:True";
    // and binds tighter: 7 and 6 = 6, then 6 xor 1 = 7.
    QTest::newRow("and before xor") << "begin result := U1 and 6 xor 1 end;" << 7 << "Int32:7";
    // With U1 = 0 the right operand would divide by zero; the False result shows it is never
    // evaluated.
    QTest::newRow("short-circuit and")
        << "begin result := (U1 <> 0) and (10 div U1 > 1) end;" << 0 << "Boolean:False";
    // s starts at 0, and the loop gives 5, 54, 543, 5432, then 54321.
    QTest::newRow("for downto")
        << "var i, s: integer; begin for i := 5 downto 1 do s := s * 10 + i; result := s end;"
        << 0 << "Int32:54321";
    // With U1 = 0 the range 1 to 0 is empty, so the body never runs and s keeps 7.
    QTest::newRow("for with an empty range")
        << "var i, s: integer; begin s := 7; for i := 1 to U1 do s := 0; result := s end;" << 0
        << "Int32:7";
    // i counts to 11, where break ends the loop; odd values skip the sum, so s = 2 + 4 + 6 + 8 +
    // 10 = 30.
    QTest::newRow("while, break, continue")
        << "var i, s: integer; begin i := 0; while true do begin i := i + 1; if i > 10 then "
           "break; if odd(i) then continue; s := s + i end; result := s end;"
        << 0 << "Int32:30";
    // The body runs before the test: i is 3, 6, 9, then 12, which ends the loop.
    QTest::newRow("repeat") << "var i: integer; begin repeat i := i + 3 until i > 10; result := i "
                               "end;"
                            << 0 << "Int32:12";
    // One text covers all four case forms; the four rows below choose the arm through U1, and 10
    // matches no label, so it takes the else.
    const QString caseText = "begin case U1 of 1: result := 'one'; 2, 3: result := 'few'; 4..9: "
                             "result := 'many' else result := 'lots' end end;";
    QTest::newRow("case single") << caseText << 1 << "String:one";
    QTest::newRow("case list") << caseText << 3 << "String:few";
    QTest::newRow("case range") << caseText << 7 << "String:many";
    QTest::newRow("case else") << caseText << 10 << "String:lots";
    QTest::newRow("const section")
        << "const K = 10; S = 'x' + 'y'; begin result := S + IntToStr(K * U1) end;" << 2
        << "String:xy20";
    // bump and g are declared after the main block. bump gets U1 = 4 by reference, so g = 5, and x
    // := 0 clears U1. exit skips g := 99, giving 5 * 100 + 0 = 500.
    QTest::newRow("routines after main, var parameter, exit")
        << "begin\r\n bump(U1);\r\n result := g * 100 + U1;\r\nend;\r\nvar g: integer;\r\n"
           "procedure bump(var x: integer);\r\nbegin\r\n g := x + 1; x := 0; exit; g := 99\r\n"
           "end;"
        << 4 << "Int32:500";
    // twice(5) = 10 through its own name. half returns 2.5 from exit before half := 0 can run, so
    // the total is 12.5 as Double.
    QTest::newRow("function name as result, Exit(value)")
        << "begin result := twice(U1) + half(U1) end;\r\n"
           "function twice(n: integer): integer; begin twice := n * 2 end;\r\n"
           "function half(n: integer): double; begin exit(n / 2.0); half := 0 end;"
        << 5 << "Double:12,5";
    QTest::newRow("Inc and Dec")
        << "var i: integer; begin i := U1; inc(i); inc(i, 10); dec(i, 2); result := i end;" << 0
        << "Int32:9";
    // Round(2.5) = 2 and Round(3.5) = 4 round half to even, Trunc(-2.7) = -2, and Abs(-4) = 4, so
    // 2 + 4 - 2 + 4 = 8.
    QTest::newRow("Round to even, Trunc, Abs")
        << "begin result := Round(2.5) + Round(3.5) + Trunc(-2.7) + Abs(U1) end;" << -4
        << "Int32:8";
    // The // comment runs only to the CR LF, so the end on the next line still closes the block.
    QTest::newRow("comments") << "begin { block } (* star *) result := U1 // line\r\n end;" << 3
                              << "Int32:3";
    // MAXINT is 2147483647, so the sum reduces to u1 = 3.
    QTest::newRow("case-insensitive words")
        << "BEGIN RESULT := u1 + MAXINT - 2147483647 END;" << 3 << "Int32:3";
    // StrToFloat accepts the comma form '0,5'; adding it makes the whole sum 12.5 as Double.
    QTest::newRow("StrToInt, StrToFloat")
        << "begin result := StrToInt('12') + StrToFloat('0,5') + U1 end;" << 0 << "Double:12,5";
    QTest::newRow("variant arithmetic")
        << "var v: variant; begin v := U1; v := v * 2 + 0.5; result := v end;" << 3
        << "Double:6,5";
    QTest::newRow("variant text") << "var v: variant; begin v := 'a'; result := v + 'b' end;" << 0
                                  << "String:ab";
    // 0.1 is rounded to single precision on storage, and that rounded value shows when it is
    // widened to Double.
    QTest::newRow("Single rounds") << "var s: single; begin s := 0.1; result := s end;" << 0
                                   << "Double:0,100000001490116";
    // 1/3 is kept to four decimals in the Currency variable, so only 0,3333 comes back.
    QTest::newRow("Currency keeps four decimals")
        << "var c: currency; begin c := 1 / 3.0; result := c end;" << 0 << "Double:0,3333";
    QTest::newRow("several var groups")
        << "var a: integer;\r\nvar b: double; c: string;\r\nbegin a := U1; b := a / 2.0; c := "
           "Str(b); result := c end;"
        << 3 << "String:1,5";
    // The closing "end." is accepted as well as "end;".
    QTest::newRow("closed like a program") << "begin result := U1 end." << 2 << "Int32:2";
    // An else belongs to the nearest open if, also inside an else-if arm.
    const QString danglingElse = "begin if U1 > 0 then if U1 > 5 then result := 1 else result := 2 "
                                 "else if U1 = 0 then result := 3 else result := 4 end;";
    // U1 = 7 passes both tests, so the then-branch of the inner if runs.
    QTest::newRow("dangling else, inner if") << danglingElse << 7 << "Int32:1";
    // U1 = 3 passes the outer test but not the inner one, so the inner if's else runs.
    QTest::newRow("dangling else, inner else") << danglingElse << 3 << "Int32:2";
    // U1 = 0 fails the outer test, so the outer else's "if U1 = 0" gives 3.
    QTest::newRow("dangling else, else-if arm") << danglingElse << 0 << "Int32:3";
    QTest::newRow("dangling else, final else") << danglingElse << -1 << "Int32:4";
    // Each operator of a chain computes in the type of the value so far: the Integer sum wraps
    // before the real is added.
    QTest::newRow("types along a chain") << "2147483647 + U1 + 0.5" << 1 << "Double:-2147483647,5";
    // The message raised by StrToInt comes back unchanged after RunText's "error: " prefix.
    QTest::newRow("StrToInt refuses")
        << "begin result := StrToInt('1x') end;" << 0 << "error: '1x' is not a valid integer value";
}

void TestScriptLanguage::programs() {
    QFETCH(QString, text);
    QFETCH(int, u1);
    QFETCH(QString, expected);
    QCOMPARE(RunText(text, u1), expected);
}

void TestScriptLanguage::engineDirectly() {
    script::ScriptCompiler compiler;
    // The source never declares Twice or K, so the compile succeeds only because this handler,
    // asked for unit "SYSTEM", adds both declarations. It returns false for any other unit or if
    // either declaration is refused.
    compiler.AddUsesHandler([](script::ScriptCompiler& c, const std::string& unit) {
        return unit == "SYSTEM" && c.AddFunction("function Twice(const X: Extended): Extended") &&
               c.AddUsedVariable("K", "integer");
    });
    QVERIFY(compiler.Compile("function f(a: integer): double; begin result := Twice(a) + K end;"));

    script::ScriptExec exec;
    // Compiled output that calls a declared function with no host implementation is refused at
    // load time, and LastErrorText names that function.
    QVERIFY(!exec.LoadData(compiler.Output()));
    QCOMPARE(QString::fromStdString(exec.LastErrorText()), QString("Нет функции 'Twice'"));

    // The registered name differs in case from the declared "Twice" and still satisfies it; the
    // Extended argument arrives in a[0].d.
    exec.RegisterFunctionName("TWICE", [](std::span<const script::Value> a) {
        return script::Value::Real(a[0].d * 2);
    });
    QVERIFY(exec.LoadData(compiler.Output()));
    // "k" reaches the variable declared as K, so variable names also match regardless of case.
    QVERIFY(exec.SetVariable("k", script::Value::Int(1)));
    const script::FuncDecl* f = exec.GetProc("F");
    QVERIFY(f != nullptr);
    // Twice(20) + K = 40 + 1 = 41, returned as Real because f returns double.
    const script::Value r = exec.RunFunction(*f, {script::Value::Int(20)});
    QCOMPARE(r.kind, script::ValueKind::Real);
    QCOMPARE(r.d, 41.0);

    // A smaller budget stops a long loop sooner.
    QVERIFY(compiler.Compile("procedure p; begin while true do ; end;"));
    QVERIFY(exec.LoadData(compiler.Output()));
    // The empty loop never ends on its own, so only the 1000-step limit stops it: RunFunction
    // throws EScriptRunError, and the error text contains the limit.
    exec.SetStepLimit(1000);
    QVERIFY_THROWS_EXCEPTION(script::EScriptRunError, exec.RunFunction(*exec.GetProc("p")));
    QCOMPARE(QString::fromStdString(exec.LastErrorText()),
             QString("Процедура выполнила более 1000 шагов и остановлена"));
}

void TestScriptLanguage::textWorkCountsSteps() {
    // The budget counts work: the bytes of the texts a procedure makes and every operator, not
    // only its statements. Both procedures run a handful of statements.
    script::ScriptCompiler compiler;
    // sum becomes "1 + 1 + … + 1" with 2001 terms, so one assignment statement holds 2000
    // additions.
    QString sum = "1";
    for (int i = 0; i < 2000; ++i) {
        sum += " + 1";
    }
    // texts doubles s from one character until it reaches 65536, which takes 16 passes of the
    // loop. Neither procedure has more than a few statements, so only counting the text work and
    // the operators can reach 1000 steps.
    QVERIFY(compiler.Compile("procedure texts; var s: string; begin s := 'x'; while Length(s) < "
                             "65536 do s := s + s end;\r\nprocedure sum; var x: integer; begin "
                             "x := " +
                             sum.toStdString() + " end;"));
    script::ScriptExec exec;
    QVERIFY(exec.LoadData(compiler.Output()));
    const QString stopped = "Процедура выполнила более 1000 шагов и остановлена";
    exec.SetStepLimit(1000);
    // Both procedures must hit the 1000-step limit and leave the same stop message.
    for (const char* name : {"texts", "sum"}) {
        QVERIFY_THROWS_EXCEPTION(script::EScriptRunError, exec.RunFunction(*exec.GetProc(name)));
        QCOMPARE(QString::fromStdString(exec.LastErrorText()), stopped);
    }
    // With the larger limit both run to completion, which shows that the limit alone stopped them
    // before.
    exec.SetStepLimit(100'000);
    exec.RunFunction(*exec.GetProc("texts"));
    exec.RunFunction(*exec.GetProc("sum"));
}

void TestScriptLanguage::longChains_data() {
    // A lookup table written as else-if arms and long sums are one list each: no nesting limit
    // applies and no stage recurses along them.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("u1");
    QTest::addColumn<QString>("expected");
    // Traced through the rows below: U1 = 999 reaches the last arm (9990), 0 the first (0), and
    // 1000 none (-1).
    const QString lookup = ElseIfChain(1000);
    QTest::newRow("1000 else-if arms, the last") << lookup << 999 << "Int32:9990";
    QTest::newRow("1000 else-if arms, the first") << lookup << 0 << "Int32:0";
    QTest::newRow("1000 else-if arms, none") << lookup << 1000 << "Int32:-1";
    // U1 = 1 plus 4999 ones gives 5000.
    QTest::newRow("5000-term sum") << "U1" + Repeated(" + 1", 4999) << 1 << "Int32:5000";
    // Each " - 2 + 1" piece subtracts 1, so 2500 - 2500 = 0.
    QTest::newRow("5000 alternating terms")
        << "U1" + Repeated(" - 2 + 1", 2500) << 2500 << "Int32:0";
    // 'a' and 4999 'b's make a 5000-character text.
    QTest::newRow("5000 texts") << "Length('a'" + Repeated(" + 'b'", 4999) + ")" << 0
                                << "Int32:5000";
    QTest::newRow("5000 conditions")
        << "(U1 > 0)" + Repeated(" and (U1 < 10)", 4999) << 1 << "Boolean:True";
    // The constant is the sum of 5000 ones, 5000, and adding U1 = 1 gives 5001.
    QTest::newRow("5000-term constant")
        << "const K = 1" + Repeated(" + 1", 4999) + "; begin result := K + U1 end;" << 1
        << "Int32:5001";
}

// Runs on a default-stack thread so that a stage recursing along a chain would overflow the stack
// here instead of passing.
void TestScriptLanguage::longChains() {
    QFETCH(QString, text);
    QFETCH(int, u1);
    QFETCH(QString, expected);
    QCOMPARE(RunTextOnThread(text, u1), expected);
}

void TestScriptLanguage::nestingLimit_data() {
    // Nesting that really recurses is bounded so that the deepest accepted procedure still fits
    // the stack of a polling thread: each construct nested close to the limit runs on a thread
    // with the default stack (the sanitizer build takes the most stack per level); one level
    // past the limit is refused.
    QTest::addColumn<QString>("deepest");
    QTest::addColumn<QString>("tooDeep");
    QTest::addColumn<QString>("expected");
    // levelsPerPiece is how many nesting levels one repeat of the construct adds; text builds n
    // repeats around U1, and expected gives the result for n.
    struct Construct {
        const char* name;
        int levelsPerPiece;
        QString (*text)(int n);
        QString (*expected)(int n);
    };
    // Constructs whose innermost value passes through unchanged share this expectation, since U1
    // is 1.
    const auto one = [](int) { return QString("Int32:1"); };
    const Construct constructs[] = {
        {"parentheses", 1, [](int n) { return Repeated("(", n) + "U1" + Repeated(")", n); }, one},
        {"parenthesised sums", 1,
         [](int n) { return Repeated("(1 + ", n) + "U1" + Repeated(")", n); },
         [](int n) { return QString("Int32:%1").arg(n + 1); }},
        {"unary operators", 1, [](int n) { return Repeated("not ", n) + "U1"; },
         [](int n) { return QString(n % 2 ? "Int32:-2" : "Int32:1"); }}, // not 1 is -2
        {"host function calls", 2,
         [](int n) { return Repeated("Int(", n) + "U1" + Repeated(")", n); },
         [](int) { return QString("Double:1"); }},
        {"blocks", 1,
         [](int n) {
             return "begin " + Repeated("begin ", n) + "result := U1" + Repeated(" end", n) +
                    " end;";
         },
         one},
        {"if statements", 1,
         [](int n) { return "begin " + Repeated("if U1 = 1 then ", n) + "result := U1 end;"; },
         one},
        {"else blocks", 2,
         [](int n) {
             return "begin " + Repeated("if U1 = 0 then result := 0 else begin ", n) +
                    "result := U1" + Repeated(" end", n) + " end;";
         },
         one},
        {"for loops", 1,
         [](int n) {
             return "var i: integer; begin " + Repeated("for i := 1 to 1 do ", n) +
                    "result := U1 end;";
         },
         one},
        {"case statements", 1,
         [](int n) {
             // Every piece opens a case whose only arm holds the next case, and each is closed by
             // one " end".
             return "begin " + Repeated("case U1 of 1: ", n) + "result := U1" +
                    Repeated(" end", n) + " end;";
         },
         one},
    };
    // The wrapped text adds a few levels around the construct: its statement, the innermost
    // operand.
    const int margin = 4;
    for (const Construct& c : constructs) {
        // Integer division rounds down, so deepest pieces, plus the margin, stay within
        // kMaxNesting.
        const int deepest = (script::kMaxNesting - margin) / c.levelsPerPiece;
        // One piece more than kMaxNesting / levelsPerPiece already goes past kMaxNesting, with the
        // margin not even counted.
        const int tooDeep = script::kMaxNesting / c.levelsPerPiece + 1;
        QTest::newRow(c.name) << c.text(deepest) << c.text(tooDeep) << c.expected(deepest);
    }
}

void TestScriptLanguage::nestingLimit() {
    QFETCH(QString, deepest);
    QFETCH(QString, tooDeep);
    QFETCH(QString, expected);
    // The deepest accepted text must run to its result, not just compile.
    QCOMPARE(RunTextOnThread(deepest, 1), expected);
    const QString refused = RunTextOnThread(tooDeep, 1);
    // The over-deep text must come back as an "error: …" string containing the nesting refusal
    // text; QVERIFY2 prints what came back instead.
    QVERIFY2(refused.contains("Слишком глубокая вложенность"), qPrintable(refused));
}

// Builds a QCoreApplication-based main, so no GUI is needed.
QTEST_GUILESS_MAIN(TestScriptLanguage)
#include "test_script_language.moc"
