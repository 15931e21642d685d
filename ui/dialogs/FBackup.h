#pragma once

#include "ui/FormPlacement.h"

#include <QDialog>

#include <string>

class Prompts;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// "Сохранение конфигурации": asks for the folder that receives the configuration backup.
// "Сохранить" (OK) is enabled only while a folder is given. The folder field starts empty each
// time; the button beside it opens the folder chooser. The dialog keeps its placement in the
// configuration file (section "TfmBackup").
class TfmBackup : public QDialog {
    Q_OBJECT
public:
    // `configFile`: empty for ConfigFileName().
    explicit TfmBackup(Prompts& prompts, QWidget* parent = nullptr, std::string configFile = {});

    QString BackupDir() const;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edBackupDir = nullptr;
    QToolButton* btBrowse = nullptr;
    QPushButton* BitBtn1 = nullptr; // "Сохранить"
    QPushButton* BitBtn2 = nullptr; // "Отмена"

public slots:
    void done(int result) override;

private:
    void ChooseFolder();

    Prompts& m_prompts;
    DialogPlacement m_placement;
};
