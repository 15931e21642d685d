/*
 * Builds the login dialog and ties its list entries to users by position. FillUsers fills the
 * combo box and m_users in step, so entry i and m_users[i] are the same user. ChosenUser reads the
 * current index against that vector, and accept refuses while no entry is chosen. done stores the
 * placement together with the current index, which the next FillUsers restores.
 */
#include "ui/dialogs/FPassWord.h"

#include "model/config/ConfigPaths.h"
#include "ui/dialogs/OkCancelButtons.h"
#include "ui/dialogs/PasswordEdit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr char kSection[] = "TfmPasswordDlg";

} // namespace

TfmPasswordDlg::TfmPasswordDlg(QWidget* parent, std::string placementFile)
    : QDialog(parent),
      m_placement(placementFile.empty() ? PlacementFileName() : std::move(placementFile),
                  kSection) {
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Пользователь"));

    auto* nameLabel = new QLabel(QStringLiteral("Пользователь"), this);
    cbName = new QComboBox(this);
    cbName->setObjectName("cbName");
    cbName->setEditable(false);
    nameLabel->setBuddy(cbName);

    auto* passwordLabel = new QLabel(QStringLiteral("Пароль:"), this);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName("edPassword");
    MakePasswordEdit(*edPassword);
    passwordLabel->setBuddy(edPassword);

    const OkCancelButtons buttons(*this, QStringLiteral("Cancel"));
    OKBtn = buttons.ok;
    OKBtn->setObjectName("OKBtn");
    CancelBtn = buttons.cancel;
    CancelBtn->setObjectName("CancelBtn");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel);
    layout->addWidget(cbName);
    layout->addWidget(passwordLabel);
    layout->addWidget(edPassword);
    layout->addLayout(buttons.row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(280);

    setTabOrder(cbName, edPassword);
    setTabOrder(edPassword, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    adjustSize();
    CentreOnScreen(*this);
    m_placement.Restore(*this, false);
}

void TfmPasswordDlg::FillUsers(const TUserList& users) {
    cbName->clear();
    m_users.clear();
    for (const auto& user : users) {
        cbName->addItem(QString::fromStdString(user->Name));
        m_users.push_back(user.get());
    }
    // A filled combo box chooses its first entry by itself; the login starts with none.
    cbName->setCurrentIndex(-1);
    // The stored position is used only when it is in the range 0 to count-1. A missing key, a
    // negative value or an index that is too large, such as 5 with three users, leaves no entry
    // chosen.
    const auto stored = m_placement.ReadInteger(kItemIndexKey);
    if (stored && *stored >= 0 && *stored < cbName->count())
        cbName->setCurrentIndex(*stored);
}

TUser* TfmPasswordDlg::ChosenUser() const {
    const int index = cbName->currentIndex();
    // Bounds-checked against m_users as well, so an index without a matching user gives null.
    return index >= 0 && size_t(index) < m_users.size() ? m_users[size_t(index)] : nullptr;
}

QString TfmPasswordDlg::Password() const {
    return edPassword->text();
}

void TfmPasswordDlg::accept() {
    if (cbName->currentIndex() < 0)
        return;
    QDialog::accept();
}

void TfmPasswordDlg::done(int result) {
    // With no entry chosen this stores -1, which FillUsers later reads as none.
    m_placement.Save(*this, {{std::string(kItemIndexKey), cbName->currentIndex()}});
    QDialog::done(result);
}
