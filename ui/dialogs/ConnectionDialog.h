#pragma once

#include "model/database/ConnectionString.h"
#include "model/database/StatementCancel.h"

#include <QDialog>

#include <string>

class DatabaseCalls;
class Prompts;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

// The connection of the archive database, field by field: the driver (SQLite by default), then
// the file, the server's particulars or the ODBC string; options= passes through unseen.
// "Проверить" tries the connection. The string it gives (ConnectionString) is the one the strict
// parser reads back; after Cancel the caller keeps the string it started with (Result).
class ConnectionDialog : public QDialog {
    Q_OBJECT
public:
    // A starting string that does not parse leaves the fields empty, SQLite chosen.
    ConnectionDialog(QWidget* parent, Prompts& prompts, const QString& start,
                     const DbTimeouts& timeouts = {});

    // The string of the fields as they stand.
    QString ConnectionString() const;
    // After the dialog has ended: the fields' string on OK, the starting string otherwise.
    QString Result() const;

    // "Выбрать...": an existing file; "Создать...": a new, empty database file. A path typed by
    // hand is never created.
    void ChooseFile();
    void CreateFile();
    // "Проверить": connects once and says whether it worked. Escape or the close box while it
    // waits gives the wait up at once; the dialog closes when it has returned.
    void TestConnection();
    void done(int result) override;

    QComboBox* cbDriver = nullptr; // "SQLite", "PostgreSQL", "ODBC", in the order of SqlDialect
    QStackedWidget* pages = nullptr;
    QLineEdit* edFile = nullptr;
    QPushButton* btChoose = nullptr;
    QPushButton* btCreate = nullptr;
    QLineEdit* edHost = nullptr;
    QSpinBox* sePort = nullptr; // 0: the driver's default
    QLineEdit* edDbName = nullptr;
    QLineEdit* edUser = nullptr;
    QLineEdit* edPassword = nullptr;
    QLineEdit* edOdbc = nullptr;
    QPushButton* btTest = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

private:
    DbConnectionSettings Settings() const;

    Prompts& m_prompts;
    QString m_start;
    std::string m_odbc; // the ODBC string behind edOdbc's masked text
    // The starting string's options= (connect_timeout and the like), which no field shows: kept
    // as they were while the driver they were written for stays chosen.
    QString m_options;
    SqlDialect m_optionsDialect = SqlDialect::SQLite;
    DbTimeouts m_timeouts;
    DatabaseCalls* m_testCalls = nullptr; // the connection "Проверить" waits for
};
