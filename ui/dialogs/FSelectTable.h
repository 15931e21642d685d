#pragma once

#include "ui/FormPlacement.h"

#include <QDialog>

#include <memory>
#include <string>

class ArchiveDatabase;
class Prompts;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// "Выбор таблицы": the connection string of the archive database, its table (typed or picked
// from the database's list) and the automatic export. The dialog keeps a connection of its own
// on the main thread for the list and for "Создать новую"; the caller takes the fields on OK.
class TfmSelectTable : public QDialog {
    Q_OBJECT
public:
    TfmSelectTable(QWidget* parent, Prompts& prompts, const std::string& connection,
                   const std::string& table, bool autoExport);
    ~TfmSelectTable() override;

    QString Connection() const;
    QString Table() const;
    bool AutoExport() const;
    bool Connected() const { return m_db != nullptr; }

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

    QLineEdit* edDBPath = nullptr;
    QToolButton* edDBPathButton = nullptr;
    QComboBox* cbTable = nullptr;
    QPushButton* Button1 = nullptr; // "Создать новую"
    QCheckBox* chAutoExport = nullptr;
    QPushButton* BitBtn1 = nullptr; // OK
    QPushButton* BitBtn2 = nullptr; // Cancel

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Connects on m_connection; false after the message "Не установлена связь с БД", whose
    // reason goes to the log.
    bool Connect();
    void Disconnect();
    void FillTables();
    void NoConnection(const std::string& reason);

    Prompts& m_prompts;
    std::string m_table;
    std::string m_connection; // the string last put into the connection
    std::unique_ptr<ArchiveDatabase> m_db;
    DialogPlacement m_placement;
    bool m_shown = false;
};
