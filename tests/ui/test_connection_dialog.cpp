// The connection dialog as the operator uses it: options= that no field shows survive OK, and a
// password among them is masked wherever the string is shown.
#include "UiFixture.h"
#include "ui/dialogs/ConnectionDialog.h"
#include "ui/dialogs/FSelectTable.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestConnectionDialog : public QObject {
    Q_OBJECT
private slots:
    void optionsKept();
};

void TestConnectionDialog::optionsKept() {
    const QString start = "driver=postgresql;host=127.0.0.1;port=1;dbname=x;user=u;"
                          "options={connect_timeout=3;password=s3cr}";
    ScriptedPrompts prompts;
    // The table dialog's string view masks the password among the options, keeping it.
    TfmSelectTable select(nullptr, prompts, start.toStdString(), "t", false);
    QCOMPARE(select.edDBPath->text(),
             QString("driver=postgresql;host=127.0.0.1;port=1;dbname=x;user=u;"
                     "options={connect_timeout=3;password=********}"));
    QCOMPARE(select.Connection(), start);

    // A new user typed over the old one, then OK: the options stay as they were.
    ConnectionDialog dialog(nullptr, prompts, start);
    dialog.show();
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
        QVERIFY2(!edit->text().contains("s3cr") || edit == dialog.edPassword,
                 qPrintable(edit->objectName()));
    dialog.edUser->setFocus();
    QTest::keyClick(dialog.edUser, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog.edUser, "kelvo");
    QTest::mouseClick(dialog.btOk, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.Result(), QString(start).replace("user=u", "user=kelvo"));

    // Options written for PostgreSQL do not follow the operator to another driver.
    ConnectionDialog other(nullptr, prompts, start);
    other.show();
    other.cbDriver->setCurrentIndex(0);
    other.edFile->setFocus();
    QTest::keyClicks(other.edFile, "/srv/a.db");
    QTest::mouseClick(other.btOk, Qt::LeftButton);
    QCOMPARE(other.Result(), QString("driver=sqlite;database=/srv/a.db"));
    QCOMPARE(prompts.unexpected, QStringList());
}

QTEST_MAIN(TestConnectionDialog)
#include "test_connection_dialog.moc"
