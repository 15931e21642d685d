#include "model/config/IniDocument.h"
#include "model/config/TUser.h"
#include "model/config/UserCipher.h"

#include <QtTest>

#include <string>

// The users' cipher, the stored form of a cipher text, TUser and the built-in administrator.
class TestUsers : public QObject {
    Q_OBJECT
private slots:
    void cipherVector();
    void cipherWithoutKeyOrText();
    void everyByteAtEveryKeyPositionSurvivesTheFile();
    void storedForm_data();
    void storedForm();
    void userFromCode_data();
    void userFromCode();
    void builtInAdmin();
};

namespace {

const std::string kKey = "abcdefghij";

// Writes the stored form of `cipher` into a file's bytes and reads it back.
std::string ThroughFile(const std::string& cipher) {
    IniDocument doc;
    doc.Write("Пользователи", "Name0", StoreCipherText(cipher));
    const IniDocument back = IniDocument::Parse(doc.Serialize());
    return LoadCipherText(back.Value("Пользователи", "Name0").value_or("<missing>"));
}

} // namespace

void TestUsers::cipherVector() {
    // 'A'+'a' = 0xA2, 'd'+'b' = 0xC6, 'm'+'c' = 0xD0, 'i'+'d' = 0xCD, 'n'+'e' = 0xD3.
    QCOMPARE(QByteArray::fromStdString(Encipher("Admin", kKey)).toHex(' '),
             QByteArray("a2 c6 d0 cd d3"));
    QCOMPARE(Decipher("\xA2\xC6\xD0\xCD\xD3", kKey), std::string("Admin"));
    // The key repeats from its start: byte 10 uses 'a' again; the sum wraps at 256.
    QCOMPARE(
        QByteArray::fromStdString(Encipher("\xFF\x01\x02\x03\x04\x05\x06\x07\x08\x09\xA0", kKey))
            .toHex(' '),
        QByteArray("60 63 65 67 69 6b 6d 6f 71 73 01"));
}

void TestUsers::cipherWithoutKeyOrText() {
    QCOMPARE(Encipher("Admin", ""), std::string("Admin"));
    QCOMPARE(Decipher("Admin", ""), std::string("Admin"));
    QCOMPARE(Encipher("", kKey), std::string());
}

void TestUsers::everyByteAtEveryKeyPositionSurvivesTheFile() {
    // For each key position p and each byte b, a text whose cipher has b at position p, between
    // ordinary letters and at either end: it comes back from the file as it was.
    for (size_t p = 0; p < kKey.size(); ++p) {
        for (int b = 0; b < 256; ++b) {
            for (size_t length : {p + 1, p + 3}) {
                std::string cipher = Encipher(std::string(length, 'x'), kKey);
                cipher[p] = char(b);
                const std::string plain = Decipher(cipher, kKey);
                QVERIFY(Encipher(plain, kKey) == cipher);
                const std::string back = ThroughFile(Encipher(plain, kKey));
                QVERIFY2(Decipher(back, kKey) == plain,
                         qPrintable(QString("byte %1 at %2 of %3").arg(b).arg(p).arg(length)));
            }
        }
    }
}

void TestUsers::storedForm_data() {
    QTest::addColumn<QByteArray>("cipher");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("ordinary: as it is") << QByteArray("\xA2\xC6\xD0") << QByteArray("\xA2\xC6\xD0");
    QTest::newRow("inner blank and quote: as it is") << QByteArray("a \"b") << QByteArray("a \"b");
    QTest::newRow("blank at the start") << QByteArray(" HCN") << QByteArray("\" HCN\"");
    QTest::newRow("tab at the end") << QByteArray("HCN\t") << QByteArray("\"HCN\t\"");
    QTest::newRow("enclosing quotes") << QByteArray("'ab'") << QByteArray("\"'ab'\"");
    QTest::newRow("a lone quote") << QByteArray("\"") << QByteArray("\"");
    QTest::newRow("NUL, CR, LF") << QByteArray("a\0b\rc\n", 6)
                                 << QByteArray("\x1B"
                                               "a\x1B"
                                               "0b\x1Brc\x1Bn");
    QTest::newRow("ESC at the start") << QByteArray("\x1Bx")
                                      << QByteArray("\x1B\x1B"
                                                    "ex");
    QTest::newRow("ESC inside: as it is") << QByteArray("x\x1B") << QByteArray("x\x1B");
    QTest::newRow("escaped, then quoted") << QByteArray("\n ") << QByteArray("\"\x1B\x1Bn \"");
}

void TestUsers::storedForm() {
    QFETCH(QByteArray, cipher);
    QFETCH(QByteArray, stored);
    QCOMPARE(QByteArray::fromStdString(StoreCipherText(cipher.toStdString())), stored);
    QCOMPARE(QByteArray::fromStdString(ThroughFile(cipher.toStdString())), cipher);
}

void TestUsers::userFromCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("password");
    QTest::newRow("administrator") << "1pw" << true << "pw";
    QTest::newRow("operator") << "0pw" << false << "pw";
    QTest::newRow("other first character") << "x1" << false << "1";
    QTest::newRow("empty code") << "" << false << "";
    QTest::newRow("mark only") << "1" << true << "";
    QTest::newRow("Cyrillic first character") << "Жпароль" << false << "пароль";
}

void TestUsers::userFromCode() {
    QFETCH(QString, code);
    QFETCH(bool, admin);
    QFETCH(QString, password);
    const TUser user("Оператор", code.toStdString());
    QCOMPARE(user.Name, std::string("Оператор"));
    QCOMPARE(user.IsAdmin, admin);
    QCOMPARE(QString::fromStdString(user.Password), password);
    QCOMPARE(QString::fromStdString(user.Code()), (admin ? "1" : "0") + password);
}

void TestUsers::builtInAdmin() {
    TUserList users;
    TUser* added = AddBuiltInAdmin(users, "zernoe");
    QVERIFY(added && users.size() == 1 && added == users[0].get());
    QCOMPARE(added->Name, std::string("Admin"));
    QVERIFY(added->IsAdmin);
    QCOMPARE(added->Password, std::string("zernoe"));

    // An operator named "Admin" is no administrator: the built-in one is added beside it.
    users.clear();
    users.push_back(std::make_unique<TUser>("Admin", "0"));
    QVERIFY(AddBuiltInAdmin(users, "zernoe"));
    QCOMPARE(users.size(), size_t(2));
    QVERIFY(!AddBuiltInAdmin(users, "zernoe")); // now there is one
    QCOMPARE(users.size(), size_t(2));
}

QTEST_GUILESS_MAIN(TestUsers)
#include "test_users.moc"
