/*
 * Builds a tool dialog that asks for the folder to save a configuration backup into. The Save
 * button is enabled only while the folder text is not blank, and done refuses an accept with a
 * blank folder by any route. The window placement is restored under the section name at
 * construction and saved when the dialog closes. The "..." button asks Prompts for a folder,
 * starting from the current text.
 */
#include "ui/dialogs/FBackup.h"

#include "model/config/ConfigPaths.h"
#include "ui/Prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr char kSection[] = "TfmBackup";

} // namespace

// An empty `configFile` means the default ConfigFileName. The section name serves as both the
// object name and the placement key.
TfmBackup::TfmBackup(Prompts& prompts, QWidget* parent, std::string configFile)
    : QDialog(parent, Qt::Tool), m_prompts(prompts),
      m_placement(configFile.empty() ? ConfigFileName() : std::move(configFile), kSection) {
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Сохранение конфигурации"));

    Label1 = new QLabel(
        QStringLiteral("Прошло больще месяца с последнего сохранения конфигурации."), this);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label2 = new QLabel(QStringLiteral("Папка сохранения бэкапа конфигурации"), this);
    edBackupDir = new QLineEdit(this);
    edBackupDir->setObjectName("edBackupDir");
    Label2->setBuddy(edBackupDir);
    btBrowse = new QToolButton(this);
    btBrowse->setText(QStringLiteral("..."));
    connect(btBrowse, &QToolButton::clicked, this, &TfmBackup::ChooseFolder);

    BitBtn1 = new QPushButton(QStringLiteral("Сохранить"), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    // Disabled at first because the folder field starts empty. The textChanged handler below
    // enables it.
    BitBtn1->setEnabled(false);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    BitBtn2->setObjectName("BitBtn2");
    connect(BitBtn1, &QPushButton::clicked, this, &TfmBackup::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &TfmBackup::reject);
    // Without a folder the backup would land at the root of the file system.
    connect(edBackupDir, &QLineEdit::textChanged, this,
            [this](const QString& text) { BitBtn1->setEnabled(!text.trimmed().isEmpty()); });

    auto* folder = new QHBoxLayout;
    folder->addWidget(edBackupDir, 1);
    folder->addWidget(btBrowse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addLayout(folder);
    layout->addLayout(buttons);
    // SetFixedSize locks the dialog to its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(360);

    adjustSize();
    CentreOnScreen(*this);
    // Restoring comes after centring, so the saved placement takes over from the centred one.
    m_placement.Restore(*this, false);
}

QString TfmBackup::BackupDir() const {
    return edBackupDir->text().trimmed();
}

void TfmBackup::done(int result) {
    // An accept with a blank folder leaves the dialog open, whatever triggered it. A reject always
    // goes through.
    if (result == Accepted && BackupDir().isEmpty())
        return;
    // The placement is saved on both accept and reject.
    m_placement.Save(*this);
    QDialog::done(result);
}

void TfmBackup::ChooseFolder() {
    const QString folder = m_prompts.ChooseFolder(this, BackupDir());
    // An empty answer leaves the current text alone. A chosen folder goes through textChanged and
    // so enables Save.
    if (!folder.isEmpty())
        edBackupDir->setText(folder);
}
