// The connection string of the archive database: the three forms, braces, and the refusals, whose
// messages never carry a password.
#include "model/database/ArchiveDatabase.h"
#include "model/database/ConnectionString.h"

#include <QtTest>

// Each `_data` slot fills the rows of a Qt data-driven test, and its partner slot runs once per
// row. The partner reads the row's values by column name through QFETCH or QTEST.
class TestConnectionString : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void refused_data();
    void refused();
    void roundTrip_data();
    void roundTrip();
    void masked_data();
    void masked();
    void oneLineError_data();
    void oneLineError();
};

// Masking must hide every password value, whatever the key (password, PWD, Database Password) and
// wherever it sits, including inside options. Example: in `password={WrongPw;x{9}}}` the doubled
// `}}` stands for one `}`, so the value is `WrongPw;x{9}` up to the final `}`, and all of it
// becomes eight asterisks.
void TestConnectionString::masked_data() {
    // The text, as shown, and what a masked text typed back over the real one gives.
    QTest::addColumn<QString>("real");
    QTest::addColumn<QString>("shown");
    QTest::newRow("postgresql, braced with } and ;")
        << "driver=postgresql;host=h;dbname=x;user=u;password={WrongPw;x{9}}}"
        << "driver=postgresql;host=h;dbname=x;user=u;password=********";
    // Keys match in any case. The blank after `=` and the blank after the value are taken into the
    // mask, while the blank before the key is kept.
    QTest::newRow("key in any case, blanks")
        << "driver=postgresql;dbname=x; PassWord = s3cr ;user=u"
        << "driver=postgresql;dbname=x; PassWord =********;user=u";
    QTest::newRow("odbc PWD") << "driver=odbc;DSN=a;UID=u;PWD={p;w}"
                              << "driver=odbc;DSN=a;UID=u;PWD=********";
    QTest::newRow("ADO database password")
        << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=s3cr"
        << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database "
           "Password=********";
    // With no password key the text passes through unchanged. This holds even though parsing would
    // refuse the bare part `b.db`, so masking does not judge whether the text is valid.
    QTest::newRow("no password") << "driver=sqlite;database=/a;b.db"
                                 << "driver=sqlite;database=/a;b.db";
    // An empty value stays empty, so the shown text never suggests a password that is not there.
    QTest::newRow("empty password stays empty") << "driver=postgresql;dbname=x;password="
                                                << "driver=postgresql;dbname=x;password=";
    // With no closing brace, the mask runs to the end of the text, so nothing after the brace is
    // shown.
    QTest::newRow("unclosed brace") << "driver=postgresql;dbname=x;password={ab;c"
                                    << "driver=postgresql;dbname=x;password=********";
    // Here `}}` is the escape of the outer braces, so the inner value is `s3}cr`. All of it is
    // masked, and the rest of the options text is kept as it was.
    QTest::newRow("password among the options")
        << "driver=postgresql;dbname=x;options={connect_timeout=3;password=s3}}cr;sslmode=disable}"
        << "driver=postgresql;dbname=x;options={connect_timeout=3;password=********;sslmode="
           "disable}";
    // In blank-separated options, a single-quoted value with a backslash-escaped quote (`'a
    // b\'c'`) is masked as one value. The blank after `=` is again absorbed into the mask.
    QTest::newRow("options parted by blanks, quoted value")
        << "driver=postgresql;dbname=x;options={password = 'a b\\'c' connect_timeout=3}"
        << "driver=postgresql;dbname=x;options={password =******** connect_timeout=3}";
    // An unbraced options value is searched as well, so both the outer password and the inner
    // PassWord are masked.
    QTest::newRow("options unbraced, with the outer password")
        << "driver=postgresql;dbname=x;password=p1;options=PassWord=p2"
        << "driver=postgresql;dbname=x;password=********;options=PassWord=********";
}

// Masking `real` must give `shown`. Then `RestorePasswords`, given the masked text as if typed
// back unedited and the real text second, must put every password back and give `real` exactly.
void TestConnectionString::masked() {
    QFETCH(QString, real);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(MaskPasswords(real.toStdString())), shown);
    QCOMPARE(QString::fromStdString(RestorePasswords(shown.toStdString(), real.toStdString())),
             real);
}

// Multi-line server messages must come out as one line. Each line break, together with the tabs
// after it, becomes one blank, and a trailing break is dropped. An empty `()` state code
// disappears, a filled one such as `(42P01)` stays, and runs of blanks shrink to one.
void TestConnectionString::oneLineError_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("PostgreSQL refusal with its hint")
        << "connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n\tIs the "
           "server running on that host and accepting TCP/IP connections?\n"
        << "connection to server at \"127.0.0.1\", port 1 failed: Connection refused Is the "
           "server running on that host and accepting TCP/IP connections?";
    QTest::newRow("lost connection, empty state code")
        << "server closed the connection unexpectedly\n\tThis probably means the server "
           "terminated abnormally\n\tbefore or while processing the request.\n()"
        << "server closed the connection unexpectedly This probably means the server terminated "
           "abnormally before or while processing the request.";
    QTest::newRow("state code kept") << "ERROR:  relation \"t\" does not exist\n(42P01)"
                                     << "ERROR: relation \"t\" does not exist (42P01)";
    // CR LF counts as one break, so it gives one blank, not two.
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a b";
}

void TestConnectionString::oneLineError() {
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(QString::fromStdString(OneLineError(text.toStdString())), line);
}

// In each row an empty string or port 0 stands for a field the text does not set.
void TestConnectionString::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("dialect");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("options");
    // Dialects travel in int columns, and `parse` casts the parsed dialect to int before
    // comparing.
    const int sqlite = int(SqlDialect::SQLite);
    const int pg = int(SqlDialect::PostgreSQL);
    const int odbc = int(SqlDialect::ODBC);
    // A blank inside an unbraced value is kept as data; only blanks around keys and values are
    // trimmed, as the next row shows.
    QTest::newRow("sqlite") << "driver=sqlite;database=/srv/a b/archive.db" << sqlite
                            << "/srv/a b/archive.db"
                            << "" << 0 << ""
                            << ""
                            << "";
    // Keys and the driver name match in any case. Blanks around each part are trimmed, and a
    // trailing `;` adds no empty part.
    QTest::newRow("keys in any case, blanks, trailing ;")
        << " DRIVER = SQLite ; Database = x.db ;" << sqlite << "x.db"
        << "" << 0 << ""
        << ""
        << "";
    // Only the first `=` of a part splits key from value, so `QSQLITE_BUSY_TIMEOUT=0` stays whole
    // as the options value.
    QTest::newRow("sqlite options")
        << "driver=sqlite;database=x;options=QSQLITE_BUSY_TIMEOUT=0" << sqlite << "x"
        << "" << 0 << ""
        << ""
        << "QSQLITE_BUSY_TIMEOUT=0";
    QTest::newRow("postgresql")
        << "driver=postgresql;host=db.local;port=5433;dbname=elevator;user=kelvo;password=pw" << pg
        << "elevator"
        << "db.local" << 5433 << "kelvo"
        << "pw"
        << "";
    // Inside braces, `;`, `=` and leading or trailing blanks are all kept as data.
    QTest::newRow("braces keep ; = and blanks")
        << "driver=postgresql;dbname={a;b=c };password={ x;y }" << pg << "a;b=c "
        << "" << 0 << ""
        << " x;y "
        << "";
    // In `{a}}b}}}` each `}}` stands for one `}`, so the value is `a}b}`, and the single `}` left
    // over closes the braces.
    QTest::newRow("doubled closing brace")
        << "driver=postgresql;dbname=e;password={a}}b}}}" << pg << "e"
        << "" << 0 << ""
        << "a}b}"
        << "";
    // Empty braces give an empty value, the same as an absent key.
    QTest::newRow("empty braces") << "driver=postgresql;dbname=e;password={}" << pg << "e"
                                  << "" << 0 << ""
                                  << ""
                                  << "";
    // For odbc, everything after the driver part goes unaltered into `database`, braces and
    // escapes included. The password field stays empty even though the text holds PWD.
    QTest::newRow("odbc passed unaltered")
        << "driver=odbc;DRIVER={SQLite3};Database=/tmp/x.db;PWD={a;}}b}" << odbc
        << "DRIVER={SQLite3};Database=/tmp/x.db;PWD={a;}}b}"
        << "" << 0 << ""
        << ""
        << "";
}

// QTEST compares each parsed field with the column of the same name in the current row.
void TestConnectionString::parse() {
    QFETCH(QString, text);
    const DbConnectionSettings s = ParseConnectionString(text.toStdString());
    QTEST(int(s.dialect), "dialect");
    QTEST(s.database, "database");
    QTEST(s.host, "host");
    QTEST(s.port, "port");
    QTEST(s.user, "user");
    QTEST(s.password, "password");
    QTEST(s.options, "options");
}

// Each row must throw EDatabaseError whose message contains `says`. Several rows put `secret`
// where an echoed value would show it.
void TestConnectionString::refused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("says"); // a part of the message
    // Text made only of blanks is refused just as empty text is.
    QTest::newRow("empty") << "  "
                           << "Не задана";
    QTest::newRow("bare path") << "/srv/archive.db"
                               << "без знака";
    // ADO-style text is recognised and refused by that name.
    QTest::newRow("ADO string")
        << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\a.mdb;Jet OLEDB:Database "
           "Password=secret"
        << "ADO";
    // The driver part must come first; the message names the key found in its place.
    QTest::newRow("driver not first") << "database=x;driver=sqlite"
                                      << "database";
    QTest::newRow("unknown driver") << "driver=QSQLITE;database=x"
                                    << "QSQLITE";
    // The message quotes the unknown key, never its value.
    QTest::newRow("unknown key") << "driver=sqlite;database=x;pwd=secret"
                                 << "«pwd»";
    // Keys are checked per driver: password is refused for sqlite, and the next row refuses
    // database for postgresql, which takes dbname.
    QTest::newRow("key of another driver") << "driver=sqlite;database=x;password=secret"
                                           << "«password»";
    QTest::newRow("postgresql database key") << "driver=postgresql;database=x"
                                             << "«database»";
    // Repeats are found regardless of case: password and Password count as the same key.
    QTest::newRow("repeated key") << "driver=postgresql;dbname=e;password=secret;Password=s2"
                                  << "повторяется";
    QTest::newRow("repeated driver") << "driver=sqlite;driver=sqlite;database=x"
                                     << "«driver»";
    QTest::newRow("unclosed brace") << "driver=postgresql;dbname=e;password={secret;x"
                                    << "нет «}»";
    // A `}` in an unbraced value is refused, naming only the key.
    QTest::newRow("brace in plain value") << "driver=postgresql;dbname=e;password=sec}ret"
                                          << "«password»";
    // After a closing brace only `;` or the end of the text may follow.
    QTest::newRow("text after brace") << "driver=postgresql;dbname=e;password={sec}ret"
                                      << "ожидается «;»";
    QTest::newRow("no dbname") << "driver=postgresql;host=h;password=secret"
                               << "dbname";
    QTest::newRow("no file") << "driver=sqlite"
                             << "database";
    // A port that is not a whole number in range is refused, and the message may quote the port
    // itself.
    QTest::newRow("bad port") << "driver=postgresql;dbname=e;port=99999;password=secret"
                              << "99999";
    QTest::newRow("port with text") << "driver=postgresql;dbname=e;port=54x"
                                    << "54x";
    // An odbc driver part followed only by blanks leaves no string to pass on and is refused.
    QTest::newRow("odbc without string") << "driver=odbc; "
                                         << "ODBC";
    QTest::newRow("part without =") << "driver=sqlite;secret"
                                    << "без знака";
}

// The test fails if parsing succeeds. Otherwise the message must contain the expected fragment and
// hold neither `secret` nor `sec}` (the brace row's prefix), so no refusal repeats a password.
void TestConnectionString::refused() {
    QFETCH(QString, text);
    QFETCH(QString, says);
    try {
        ParseConnectionString(text.toStdString());
        QFAIL("accepted");
    } catch (const EDatabaseError& e) {
        const QString message = QString::fromStdString(e.Message());
        QVERIFY2(message.contains(says), qPrintable(message));
        QVERIFY2(!message.contains("secret") && !message.contains("sec}"), qPrintable(message));
    }
}

// MakeConnectionString must produce the expected text, and parsing that text back must give equal
// settings. Empty fields, the password among them, leave out their part.
void TestConnectionString::roundTrip_data() {
    QTest::addColumn<int>("dialect");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected"); // the string made
    QTest::newRow("sqlite") << int(SqlDialect::SQLite) << "/srv/a.db"
                            << ""
                            << "driver=sqlite;database=/srv/a.db";
    // A value holding `;` or `}` is braced, with each `}` doubled: `/srv/a;b}.db` becomes
    // `{/srv/a;b}}.db}`.
    QTest::newRow("sqlite path with ;") << int(SqlDialect::SQLite) << "/srv/a;b}.db"
                                        << ""
                                        << "driver=sqlite;database={/srv/a;b}}.db}";
    // Only `}` is doubled inside braces; `{` and the edge blanks stay as they are.
    QTest::newRow("password braced") << int(SqlDialect::PostgreSQL) << "e"
                                     << " p;{x} "
                                     << "driver=postgresql;dbname=e;password={ p;{x}} }";
    // For ODBC the database text is appended raw after the driver part.
    QTest::newRow("odbc") << int(SqlDialect::ODBC) << "DSN=x;UID=u"
                          << ""
                          << "driver=odbc;DSN=x;UID=u";
}

// All fields other than the three set keep their default values. The parsed result must compare
// equal through `==`, so making and parsing agree on every field.
void TestConnectionString::roundTrip() {
    QFETCH(int, dialect);
    QFETCH(QString, database);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    DbConnectionSettings settings;
    settings.dialect = SqlDialect(dialect);
    settings.database = database;
    settings.password = password;
    const std::string text = MakeConnectionString(settings);
    QCOMPARE(QString::fromStdString(text), expected);
    QVERIFY(ParseConnectionString(text) == settings);
}

QTEST_GUILESS_MAIN(TestConnectionString)
#include "test_connection_string.moc"
