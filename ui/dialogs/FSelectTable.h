#pragma once

#include "model/database/StatementCancel.h"
#include "ui/FormPlacement.h"
#include "ui/jobs/DatabaseCalls.h"

#include <QDialog>

#include <memory>
#include <string>

class Prompts;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// "Выбор таблицы": the connection string of the archive database, its table (typed or picked
// from the database's list) and the automatic export. The dialog keeps a connection of its own
// for the list and for "Создать новую", on a thread of its own (DatabaseCalls): the window stays
// alive while the server answers, and a server that does not answer costs the connection
// time-out or the command time-out (20 s), then one error line and one box. The field shows the
// connection string with its password masked; the caller takes the fields on OK.
class TfmSelectTable : public QDialog {
    Q_OBJECT
public:
    TfmSelectTable(QWidget* parent, Prompts& prompts, const std::string& connection,
                   const std::string& table, bool autoExport, const DbTimeouts& timeouts = {},
                   std::chrono::milliseconds commandTimeout = kDialogCommandTimeout);
    ~TfmSelectTable() override;

    // The connection string meant by the field: the password masked there is the one the dialog
    // was given (or got from the connection dialog); one typed over the mask is taken as typed.
    QString Connection() const;
    QString Table() const;
    bool AutoExport() const;
    bool Connected() const { return m_calls.Connected(); }

    // The handlers, public so that a test can run them as the focus changes would.
    void FormShow();
    // cbTable takes the focus: the list anew while connected, else the message and back to the
    // connection string.
    void cbTableEnter();
    // The button of edDBPath: the connection dialog on the field's string.
    void edDBPathButtonClick();
    // The focus leaves edDBPath: a string typed since the last connection is adopted and
    // connected; an open connection on the same string stays.
    void edDBPathExit();
    void acCreateTableUpdate();
    void acCreateTableExecute();

    void done(int result) override;
    void setVisible(bool visible) override;

    QLineEdit* edDBPath = nullptr;
    QToolButton* edDBPathButton = nullptr;
    QComboBox* cbTable = nullptr;
    QPushButton* Button1 = nullptr; // "Создать новую"
    QCheckBox* chAutoExport = nullptr;
    QPushButton* BitBtn1 = nullptr; // OK
    QPushButton* BitBtn2 = nullptr; // Cancel

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Connects on m_connection; false after the message "Не установлена связь с БД", whose
    // reason goes to the log; a server that did not answer in time is named in the box as well.
    bool Connect();
    void Disconnect();
    void FillTables();
    void NoConnection(const std::string& reason, bool inBox = false);
    // A statement of the dialog that failed for want of an answer: line and box.
    void TimedOut(const EDatabaseTimeout& e);
    // The field shows `connection`, masked.
    void ShowConnection(const std::string& connection);
    // A close asked for while a call waits comes once the call has ended.
    void FinishPendingClose();
    // Runs one statement of the dialog; false when it was given up (the pending close follows)
    // or timed out (line and box shown).
    template <class Call> bool Statement(Call&& call);

    Prompts& m_prompts;
    std::string m_table;
    std::string m_connection;      // the string last put into the connection
    std::string m_shownConnection; // the string behind the field's masked text
    DbTimeouts m_timeouts;
    DatabaseCalls m_calls;
    DialogPlacement m_placement;
    bool m_shown = false;
    bool m_inShow = false; // the first show's connection is being made
};
