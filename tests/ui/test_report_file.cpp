// The prepared-report file: a round trip keeps every page as laid out; a foreign, damaged or
// oversized file is one clear error and never a crash.
#include "ui/Prompts.h"
#include "ui/reports/ReportFile.h"
#include "ui/reports/ReportPreview.h"

#include <QDataStream>
#include <QFile>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds three rows that each set a different TD slot (row 0 gets 0), a city memo long enough to
// wrap onto several lines, and a hook that fills every TD2 cell. A saved page therefore holds
// multi-line boxes and coloured fills as well as plain text.
PreparedReport Sample() {
    std::vector<ReportRow> rows(3);
    for (int i = 0; i < 3; ++i) {
        rows[i].No = QStringLiteral("01010%1").arg(i + 1);
        rows[i].SilNo = QStringLiteral("Силос %1").arg(i);
        rows[i].TD[i] = -12.5 * i;
    }
    ReportTemplate t = TemperatureReportTemplate();
    t.Memo("meCity").Text = QStringLiteral("Город: очень длинное название, которое не помещается "
                                           "в одну строку поля");
    return prepare(t, rows, [](const ReportRow&, const QString& field, ReportCell& cell) {
        if (field == "TD2")
            cell.Fill = QColor(10, 20, 30);
    });
}

// The bytes of a report whose first page claims `boxes` boxes and ends there.
QByteArray ClaimingBoxes(quint32 boxes) {
    // After the magic it writes the version 1, then a zero in the field where the huge-text case
    // puts its length. Next come two page-size doubles at offset 16 (the field the NaN case
    // patches), one page, and the box count. No box follows, so any non-zero count runs out of
    // bytes.
    QByteArray bytes("KELVOFRP");
    QDataStream out(&bytes, QIODevice::Append);
    // These stream settings fix the width and byte order of each written number, so the byte
    // offsets used by the cases below hold.
    out.setVersion(QDataStream::Qt_6_0);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint32(1) << quint32(0) << 793.7 << 1122.5 << quint32(1) << boxes;
    return bytes;
}

// Answers nothing; the preview's own commands are run by code here.
class NoPrompts final : public Prompts {
public:
    QString openName;
    std::function<int(QDialog&)> exec; // runs the one dialog shown
    bool Ask(QWidget*, PromptIcon, const QString&) override { return false; }
    PromptAnswer AskYesNoCancel(QWidget*, PromptIcon, const QString&) override {
        return PromptAnswer::Cancel;
    }
    void Tell(QWidget*, PromptIcon, const QString&) override {}
    // Without a script, Exec returns 0, the value of QDialog::Rejected.
    int Exec(QDialog& dialog) override { return exec ? exec(dialog) : 0; }
    QString ChooseFolder(QWidget*, const QString&) override { return {}; }
    QString OpenFileName(QWidget*, const QString&, const QString&) override { return openName; }
    // Returns openName as well, so the preview's SaveReport writes the same file that a later
    // OpenReport reads.
    QString SaveFileName(QWidget*, const QString&, const QString&) override { return openName; }
    void Beep() override {}
};

} // namespace

class TestReportFile : public QObject {
    Q_OBJECT
private slots:
    void roundTrip();
    void badFiles_data();
    void badFiles();
    void previewKeepsItsReport();
    void pageSetupPreparesAgain();
};

void TestReportFile::roundTrip() {
    const PreparedReport report = Sample();
    // More than 20 boxes means the round trip compares a well-filled page, not a near-empty one.
    QVERIFY(report.Pages[0].Boxes.size() > 20);
    QTemporaryDir folder;
    const QString name = folder.filePath("a.frp");
    SavePreparedReport(name, report);
    const PreparedReport loaded = LoadPreparedReport(name);
    QVERIFY(loaded == report);
    // Saving over an existing file replaces it whole.
    PreparedReport other = report;
    // One extra page makes the second file differ from the first, so loading a stale file would
    // fail the comparison.
    other.Pages.push_back(report.Pages[0]);
    SavePreparedReport(name, other);
    QVERIFY(LoadPreparedReport(name) == other);
    // Only a.frp remains: the rewrite leaves no other file beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"a.frp"});

    // What the reader would refuse is not written, and the old file stays.
    PreparedReport tooLong = report;
    // One box with 201 lines is refused by the writer. The existing file still loads as `other`
    // afterwards.
    tooLong.Pages[0].Boxes[0].Lines = QStringList(201, QStringLiteral("x"));
    QVERIFY_THROWS_EXCEPTION(EReportFileError, SavePreparedReport(name, tooLong));
    QVERIFY(LoadPreparedReport(name) == other);
}

void TestReportFile::badFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    // Each damaged case is cut from real writer output, so only the damage differs from a file
    // that reads.
    const QByteArray good = WritePreparedReport(Sample());
    const QString damaged = QStringLiteral("Файл отчета повреждён");
    // An empty buffer gets the same not-a-report message as a foreign file.
    QTest::newRow("empty") << QByteArray() << "не является";
    QTest::newRow("a data file renamed")
        << QByteArray("\x03\x02\x00\x00\x00\x05\x01\x02", 8) << "не является";
    // Right magic but version 2: the message names the version found.
    QTest::newRow("future version")
        << QByteArray("KELVOFRP\x02\x00\x00\x00", 12) << "Версия файла отчета 2";
    QTest::newRow("truncated in a text") << good.left(good.size() / 2) << damaged;
    // left(12) keeps the 8-byte magic and the 4-byte version and nothing more.
    QTest::newRow("truncated after the header") << good.left(12) << damaged;
    // Losing only the final byte must still be reported as damage.
    QTest::newRow("one byte short") << good.left(good.size() - 1) << damaged;
    // One extra byte after a complete report gets its own message.
    QTest::newRow("trailing bytes") << good + "x"
                                    << "лишние";
    // 0xFFFFFFFF boxes fails with the count message, while 2000 boxes fails only for lack of
    // bytes, so the box limit lies between the two.
    QTest::newRow("huge box count") << ClaimingBoxes(0xFFFFFFFF) << "слишком много";
    QTest::newRow("box count within limit, no boxes") << ClaimingBoxes(2000) << damaged;
    // Sixteen bytes: the magic, version 1, and 0x7FFFFFFF in the field after the version, which is
    // refused as a text that is too long.
    QByteArray hugeText("KELVOFRP\x01\x00\x00\x00\xFF\xFF\xFF\x7F", 16);
    QTest::newRow("huge text length") << hugeText << "слишком длинный";
    QByteArray nanSize = ClaimingBoxes(0);
    QDataStream patch(&nanSize, QIODevice::ReadWrite);
    patch.setByteOrder(QDataStream::LittleEndian);
    // Offset 16 is 8 magic bytes plus the version plus the zero field, i.e. the first page-size
    // double; NaN there must hit the page-size check.
    patch.device()->seek(16);
    patch << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("page size not a number") << nanSize << "размер страницы";
}

void TestReportFile::badFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    try {
        // Every case must throw EReportFileError; any other exception escapes the catch and fails
        // the test.
        ReadPreparedReport(bytes);
        QFAIL("read without an error");
    } catch (const EReportFileError& e) {
        // The message is matched by substring, and the full text is printed on failure.
        QVERIFY2(QString::fromUtf8(e.what()).contains(error), e.what());
    }
}

// Opening a damaged file from the preview's toolbar raises before the shown report changes.
void TestReportFile::previewKeepsItsReport() {
    QTemporaryDir folder;
    const QString name = folder.filePath("bad.frp");
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // These are the same bytes as the huge-box-count case, so OpenReport is known to throw.
    file.write(ClaimingBoxes(0xFFFFFFFF));
    file.close();
    NoPrompts prompts;
    prompts.openName = name;
    ReportPreview preview(prompts);
    const PreparedReport shown = Sample();
    preview.SetReport(shown);
    QVERIFY_THROWS_EXCEPTION(EReportFileError, preview.OpenReport());
    QVERIFY(preview.Report() == shown);

    const QString good = folder.filePath("good.frp");
    prompts.openName = good;
    // Writes the shown report to good.frp through SaveFileName. Clearing the preview before
    // reopening shows that the loaded report came from the file.
    preview.SaveReport();
    preview.SetReport({});
    preview.OpenReport();
    QVERIFY(preview.Report() == shown);
}

// Page setup lays the same rows out again on the chosen page; a report opened from a file has no
// rows to lay out and stays as it is.
void TestReportFile::pageSetupPreparesAgain() {
    NoPrompts prompts;
    QString offered;
    prompts.exec = [&](QDialog& dialog) {
        // The cast throws std::bad_cast if PageSetup shows any other dialog.
        auto& setup = dynamic_cast<ReportPageSetup&>(dialog);
        offered = setup.cbSize->currentText();
        // Index 1 of the orientation box gives a landscape page, as the width > height check below
        // confirms.
        setup.cbOrientation->setCurrentIndex(1);
        setup.accept();
        return setup.result();
    };
    ReportPreview preview(prompts);
    const std::vector<ReportRow> rows(60);
    ReportTemplate t = TemperatureReportTemplate();
    int prepared = 0;
    // The callback lays out the same 60 rows again on the page chosen in the dialog, counting its
    // calls.
    preview.SetReport(prepare(t, rows), [&](const ReportPage& page) {
        ++prepared;
        t.Page = page;
        return prepare(t, rows);
    });
    // 60 rows fill two portrait pages; fewer rows fit on a landscape page, giving three.
    QCOMPARE(preview.Report().Pages.size(), size_t(2));
    preview.PageSetup();
    QCOMPARE(prepared, 1);
    QCOMPARE(offered, QStringLiteral("A4"));
    QVERIFY(preview.Report().PageSize.width() > preview.Report().PageSize.height());
    QCOMPARE(preview.Report().Pages.size(), size_t(3));

    const PreparedReport fromFile = Sample();
    // Set without a callback, as a report loaded from a file is, so PageSetup has nothing to
    // prepare again with and `prepared` stays at 1.
    preview.SetReport(fromFile);
    preview.PageSetup();
    QCOMPARE(prepared, 1);
    QVERIFY(preview.Report() == fromFile);
}

QTEST_MAIN(TestReportFile)
#include "test_report_file.moc"
