#pragma once

#include "model/config/TUser.h"
#include "ui/FormPlacement.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

// The login dialog "Пользователь": a user chosen from the list and the password. It keeps its
// placement and the position of the last chosen entry in the per-user placement file (section
// "TfmPasswordDlg", key "cbName_ItemIndex"), written whenever it closes. The position is a
// position, not a name: after users were added or deleted it may choose another user, or none.
class TfmPasswordDlg : public QDialog {
    Q_OBJECT
public:
    // `placementFile`: empty for PlacementFileName().
    explicit TfmPasswordDlg(QWidget* parent = nullptr, std::string placementFile = {});

    // Empties the list and adds one entry per user, in list order; then no entry is chosen until
    // the stored position is restored (one past the end or more: none).
    void FillUsers(const TUserList& users);
    // The user of the chosen entry; null while none is chosen.
    TUser* ChosenUser() const;
    QString Password() const;

    QComboBox* cbName = nullptr;
    QLineEdit* edPassword = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    // Refused, silently, while no entry is chosen.
    void accept() override;
    // Every close stores the placement and the chosen position.
    void done(int result) override;

private:
    DialogPlacement m_placement;
    std::vector<TUser*> m_users; // entry i carries m_users[i]; not owned
};
