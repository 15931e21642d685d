/*
 * Tests the INI layer on its own. IniDocument parses text into lines that serialize back byte for
 * byte, looks up sections and keys without letter case in code page 1251, and writes values in
 * place or appends keys and sections. Values are returned trimmed, with one matching pair of
 * quotes removed. The free functions for integers, booleans, floats and date-times are checked for
 * what they accept and how they format, and floats and dates are also parsed back from their own
 * output.
 */
#include "model/config/IniDocument.h"
#include "model/config/IniValues.h"

#include "model/base/Cp1251.h"

#include <QtTest>

#include <limits>
#include <optional>
#include <string>

// The INI layer: lines kept as they are, names matched without letter case, values trimmed and
// unquoted, writes in place, and the value forms.
class TestIni : public QObject {
    Q_OBJECT
private slots:
    void keepsEveryByte_data();
    void keepsEveryByte();
    void foldMatchesUnicodeLowerCase();
    void namesIgnoreLetterCase();
    void valueTrimmedAndUnquoted_data();
    void valueTrimmedAndUnquoted();
    void repeatedSectionsAndKeys();
    void writeInPlace();
    void writeNewKeyEndsItsSection();
    void writeNewSectionEndsTheFile();
    void writeRefusesLineFeed();
    void removeNumbered();
    void numberedValues();
    void integers_data();
    void integers();
    void booleans_data();
    void booleans();
    void floats_data();
    void floats();
    void dateTimes_data();
    void dateTimes();
};

namespace {

std::string Cp(const char* utf8) {
    return Utf8ToCp1251(utf8);
}

// Converts a found value to UTF-8 and keeps an absent key distinct from an empty value.
std::optional<std::string> Utf8Value(const IniDocument& doc, const char* section, const char* key) {
    const auto raw = doc.Value(section, key);
    return raw ? std::optional<std::string>(Cp1251ToUtf8(*raw)) : std::nullopt;
}

} // namespace

// Odd line endings, a NUL byte, a missing final break, keys before any section and malformed
// headers must all come back unchanged.
void TestIni::keepsEveryByte_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("crlf") << QByteArray("[a]\r\nk=v\r\n");
    QTest::newRow("lf, no final break") << QByteArray("[a]\nk=v\n\n; note\nk2 = v2");
    // The length is given so that the embedded NUL and the bytes after it stay in the array.
    QTest::newRow("lone cr, blanks, nul") << QByteArray("x\ry\r\r\n  [a] \r\n=\0z\r\n", 19);
    QTest::newRow("preamble, odd lines")
        << QByteArray("k=before\r\n[broken\r\nno equals sign\r\n[]\r\n]\r\n");
}

void TestIni::keepsEveryByte() {
    QFETCH(QByteArray, bytes);
    const std::string in = bytes.toStdString();
    QCOMPARE(IniDocument::Parse(in).Serialize(), in);
}

void TestIni::foldMatchesUnicodeLowerCase() {
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98) {
            continue; // no character in the code page
        }
        // Each byte is decoded, lowered by Qt and encoded back. Utf8ToCp1251 gives '?' for a
        // character the code page lacks, and in that case the expected value is the byte itself.
        const std::string one(1, char(b));
        const QString decoded = QString::fromStdString(Cp1251ToUtf8(one));
        const std::string lower = Utf8ToCp1251(decoded.toLower().toStdString());
        const std::string folded(1, char(FoldCp1251(static_cast<unsigned char>(b))));
        // A letter whose small form the code page lacks stays itself.
        const std::string expected = lower == "?" && b != '?' ? one : lower;
        QVERIFY2(folded == expected, qPrintable(QString("byte %1").arg(b, 2, 16)));
    }
}

// Lookups ignore letter case in Latin and Cyrillic alike. A missing key or section gives no value.
void TestIni::namesIgnoreLetterCase() {
    const IniDocument doc =
        IniDocument::Parse(Cp("[силкорпус_02]\r\nблоков=3\r\n[TFMMAIN]\r\nport_NUMBER=4\r\n"));
    QCOMPARE(Utf8Value(doc, "Силкорпус_02", "Блоков"), std::optional<std::string>("3"));
    QCOMPARE(Utf8Value(doc, "TfmMain", "Port_Number"), std::optional<std::string>("4"));
    QVERIFY(doc.HasSection("СИЛКОРПУС_02"));
    QVERIFY(!doc.Value("Силкорпус_02", "Блок_00"));
    QVERIFY(!doc.Value("Силкорпус_03", "Блоков"));
}

// Blanks around key and value, including tab, vertical tab and form feed, are trimmed. Then one
// matching pair of double or single quotes is stripped, and blanks inside the quotes stay. Only
// the first = splits the key from the value.
void TestIni::valueTrimmedAndUnquoted_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("plain") << QByteArray("k=abc") << QByteArray("abc");
    QTest::newRow("blanks around key and value")
        << QByteArray(" k \t= \t a b \v\f") << QByteArray("a b");
    QTest::newRow("double quotes") << QByteArray("k=\" a \"") << QByteArray(" a ");
    QTest::newRow("single quotes") << QByteArray("k='a'") << QByteArray("a");
    QTest::newRow("one pair only") << QByteArray("k=\"\"a\"\"") << QByteArray("\"a\"");
    QTest::newRow("unmatched quotes") << QByteArray("k=\"a'") << QByteArray("\"a'");
    QTest::newRow("lone quote") << QByteArray("k=\"") << QByteArray("\"");
    QTest::newRow("empty") << QByteArray("k=") << QByteArray("");
    QTest::newRow("equals in value") << QByteArray("k=a=b") << QByteArray("a=b");
}

void TestIni::valueTrimmedAndUnquoted() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, value);
    const IniDocument doc = IniDocument::Parse("[s]\r\n" + line.toStdString() + "\r\n");
    QCOMPARE(doc.Value("s", "k"), std::optional<std::string>(value.toStdString()));
}

// With repeated keys or sections, only the first occurrence is read and written. Later ones stay
// as they are.
void TestIni::repeatedSectionsAndKeys() {
    IniDocument doc = IniDocument::Parse("[s]\r\nk=1\r\nk=2\r\n[s]\r\nk=3\r\nj=4\r\n");
    QCOMPARE(doc.Value("s", "k"), std::optional<std::string>("1"));
    QVERIFY(!doc.Value("s", "j")); // only the first section of a name counts
    doc.Write("s", "k", "9");
    QCOMPARE(doc.Serialize(), std::string("[s]\r\nk=9\r\nk=2\r\n[s]\r\nk=3\r\nj=4\r\n"));
}

void TestIni::writeInPlace() {
    const std::string before = "; top\n[s]\n K = \"v\" \nother=1\n";
    IniDocument doc = IniDocument::Parse(before);
    doc.Write("s", "k", "v"); // reads the same: the line stays as it is
    QCOMPARE(doc.Serialize(), before);
    doc.Write("S", "k", "w"); // the key keeps its spelling and place, and its line ending
    QCOMPARE(doc.Serialize(), std::string("; top\n[s]\nK=w\nother=1\n"));
}

// A new key goes after the section's last non-blank line, comments included, so blank lines before
// the next section stay below it. An unterminated last line first gets a CR LF.
void TestIni::writeNewKeyEndsItsSection() {
    IniDocument doc = IniDocument::Parse("[a]\r\nx=1\r\n; note\r\n\r\n\r\n[b]\r\ny=2");
    doc.Write("a", "z", "3");
    doc.Write("b", "w", "4");
    QCOMPARE(doc.Serialize(),
             std::string("[a]\r\nx=1\r\n; note\r\nz=3\r\n\r\n\r\n[b]\r\ny=2\r\nw=4\r\n"));
    // A line added to an earlier section moves the later ones: each key still finds its own.
    doc.Write("c", "v", "5");
    doc.Write("a", "u", "6");
    doc.Write("b", "t", "7");
    doc.Write("c", "s", "8");
    QCOMPARE(doc.Value("a", "u"), std::optional<std::string>("6"));
    QCOMPARE(doc.Value("b", "w"), std::optional<std::string>("4"));
    QCOMPARE(doc.Value("c", "v"), std::optional<std::string>("5"));
    QCOMPARE(doc.Serialize(),
             std::string("[a]\r\nx=1\r\n; note\r\nz=3\r\nu=6\r\n\r\n\r\n[b]\r\ny=2\r\nw=4\r\n"
                         "t=7\r\n\r\n[c]\r\nv=5\r\ns=8\r\n"));
}

// A section that does not exist yet is appended after a blank line, with CR LF endings.
void TestIni::writeNewSectionEndsTheFile() {
    IniDocument doc;
    doc.Write("Общие", "Тмах", "30");
    doc.Write("Реквизиты", "Город", Cp("Орёл"));
    QCOMPARE(doc.Serialize(), Cp("[Общие]\r\nТмах=30\r\n\r\n[Реквизиты]\r\nГород=Орёл\r\n"));
    // "[Общие]" CR LF in code page 1251.
    QCOMPARE(QByteArray::fromStdString(doc.Serialize()).left(9).toHex(' '),
             QByteArray("5b ce e1 f9 e8 e5 5d 0d 0a"));

    IniDocument unterminated = IniDocument::Parse("[a]\r\nx=1");
    unterminated.Write("b", "y", "2");
    QCOMPARE(unterminated.Serialize(), std::string("[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n"));
}

// A line feed in a value would start a new line in the file. Both writers throw, and neither the
// document nor the edits change.
void TestIni::writeRefusesLineFeed() {
    IniDocument doc = IniDocument::Parse("[s]\r\nk=1\r\n");
    QVERIFY_THROWS_EXCEPTION(EConfigError, doc.Write("s", "k", "a\nb=c"));
    IniEdits edits;
    QVERIFY_THROWS_EXCEPTION(EConfigError, edits.WriteString("s", "k", "a\nb"));
    QVERIFY(edits.Empty());
    QCOMPARE(doc.Serialize(), std::string("[s]\r\nk=1\r\n"));
}

// Removes, from every section whose name matches u without letter case, each key made of the
// prefix and a decimal number at or above the count. This includes leading zeros and numbers too
// large for any integer type. Keys below the count, keys with other prefixes and keys in other
// sections stay.
void TestIni::removeNumbered() {
    IniDocument doc = IniDocument::Parse(
        "[u]\r\nCount=1\r\nName0=a\r\nname1=b\r\nPsw1=c\r\nName07=d\r\nNamex=e\r\n"
        "[other]\r\nName1=f\r\n[U]\r\nNAME2=g\r\n"
        "Name000010000000000000000000000000000000000000000000000012297829382473034411=h\r\n");
    doc.RemoveNumbered("u", "Name", 1); // a number of any length counts, however large
    QCOMPARE(doc.Serialize(), std::string("[u]\r\nCount=1\r\nName0=a\r\nPsw1=c\r\nNamex=e\r\n"
                                          "[other]\r\nName1=f\r\n[U]\r\n"));
}

// Collects prefix-plus-index keys for indexes below the limit. Only plain decimal indexes count,
// so Name02 and Name-1 are skipped, Name5 reaches the limit and is skipped, and for the repeated
// Name2 the first occurrence wins.
void TestIni::numberedValues() {
    const IniDocument doc = IniDocument::Parse(
        "[u]\r\nName0=a\r\nName2=b\r\nName02=c\r\nName2=d\r\nName5=e\r\nName-1=f\r\n");
    const auto values = doc.NumberedValues("u", "name", 5);
    QCOMPARE(values.size(), size_t(2));
    QCOMPARE(values.at(0), std::string("a"));
    QCOMPARE(values.at(2), std::string("b")); // the first of repeated keys; "Name02" is not key 2
}

// An optional sign is accepted, then decimal digits, hex after 0x or 0X, or hex after $. Hex takes
// at most eight digits and wraps into the signed range, so FFFFFFFF gives −1. Any other text, or a
// decimal value out of range, gives no value.
void TestIni::integers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // -999: the default
    QTest::newRow("decimal") << "31" << 31;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("plus") << "+7" << 7;
    QTest::newRow("hex 0x") << "0x1F" << 31;
    QTest::newRow("hex 0X, all bits") << "0XFFFFFFFF" << -1;
    QTest::newRow("hex $") << "$1f" << 31;
    QTest::newRow("0x alone") << "0x" << -999;
    QTest::newRow("0x too long") << "0x100000000" << -999;
    QTest::newRow("trailing letters") << "12abc" << -999;
    QTest::newRow("inner blank") << "1 2" << -999;
    QTest::newRow("empty") << "" << -999;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << int(-2147483648LL);
    QTest::newRow("too large") << "2147483648" << -999;
    QTest::newRow("word") << "True" << -999;
}

void TestIni::integers() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(ParseIniInteger(text.toStdString()).value_or(-999), expected);
}

// Any integer other than 0 is true. Text that is not an integer gives the default.
void TestIni::booleans_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("def");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << "1" << false << true;
    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("2") << "2" << false << true;
    QTest::newRow("-1") << "-1" << false << true;
    QTest::newRow("True gives the default") << "True" << false << false;
    QTest::newRow("True gives the default (true)") << "True" << true << true;
}

void TestIni::booleans() {
    QFETCH(QString, text);
    QFETCH(bool, def);
    QFETCH(bool, expected);
    const IniDocument doc = IniDocument::Parse("[s]\r\nb=" + text.toStdString() + "\r\n");
    QCOMPARE(IniReader(doc, "s").ReadBool("b", def), expected);
}

// Floats are written with a comma and up to 15 significant digits. From 1E15 upward, and for small
// values, they use exponent form with a capital E. For example, 0.1 + 0.2 rounds to 0,3. Either
// separator reads back.
void TestIni::floats_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("alsoRead"); // another text that reads as the value
    QTest::newRow("half") << 0.5 << "0,5"
                          << "0.5";
    QTest::newRow("one") << 1.0 << "1"
                         << "1.0";
    QTest::newRow("negative") << -10.25 << "-10,25"
                              << "-10.25";
    QTest::newRow("large") << 1e15 << "1E15"
                           << "1e+15";
    QTest::newRow("largest, rounded up to 15 digits")
        << std::numeric_limits<double>::max() << "1,79769313486232E308"
        << "1.79769313486232e308";
    QTest::newRow("small") << 1.5e-7 << "1,5E-7"
                           << "1.5E-7";
    QTest::newRow("just below exponent form") << 1e14 << "100000000000000"
                                              << "1E14";
    QTest::newRow("15 digits") << 0.1 + 0.2 << "0,3"
                               << "0.3";
}

void TestIni::floats() {
    QFETCH(double, value);
    QFETCH(QString, written);
    QFETCH(QString, alsoRead);
    QCOMPARE(QString::fromStdString(FormatIniFloat(value)), written);
    const double back = ParseIniFloat(written.toStdString()).value_or(-999);
    QVERIFY(qFuzzyCompare(back, value));
    QVERIFY(qFuzzyCompare(ParseIniFloat(alsoRead.toStdString()).value_or(-999), value));
    // Rejected forms: empty text, mixed separators, infinity, NaN, hex, overflow, doubled signs
    // and inner blanks.
    for (const char* bad : {"", "1,2.3", "inf", "nan", "0x10", "1e999", "--1", "+-1", "1 0"}) {
        QVERIFY2(!ParseIniFloat(bad), bad);
    }
}

// The date is written as day.month.year. A time other than midnight follows with an unpadded hour
// and two-digit minutes and seconds. Zero is written as 30.12.1899.
void TestIni::dateTimes_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("written");
    QTest::newRow("with time") << EncodeDateTime(2026, 12, 13, 9, 5, 7, 0) << "13.12.2026 9:05:07";
    QTest::newRow("midnight") << EncodeDate(2026, 12, 13) << "13.12.2026";
    QTest::newRow("never") << 0.0 << "30.12.1899";
}

void TestIni::dateTimes() {
    QFETCH(double, value);
    QFETCH(QString, written);
    QCOMPARE(QString::fromStdString(FormatIniDateTime(value)), written);
    QCOMPARE(ParseIniDateTime(written.toStdString()).value_or(-999), value);
    // Seconds may be left out, and day and month may have a single digit.
    QCOMPARE(ParseIniDateTime("1.2.2026 7:08").value_or(-999),
             EncodeDateTime(2026, 2, 1, 7, 8, 0, 0));
    for (const char* bad : {"", "13.12", "32.12.2026", "13.12.2026 24:00", "13.12.2026 9:05:07 x",
                            "13/12/2026", "2026-12-13", "13.12.2026 9"}) {
        QVERIFY2(!ParseIniDateTime(bad), bad);
    }
}

QTEST_GUILESS_MAIN(TestIni)
#include "test_ini.moc"
