#pragma once

#include <QDialog>

#include <vector>

class QListWidget;
class QPushButton;

// Two lists of numbered entries, "Доступно" on the left and "Размещено" on the right; the arrow
// buttons move the selected entries to the end of the other list. Nothing is sorted: the order
// in which entries are added is the order shown and returned. Each entry carries its number in
// Qt::UserRole.
class TDualListDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDualListDialog(QWidget* parent = nullptr);

    // `text` formats the number shown for an entry.
    void SetItems(const std::vector<int>& available, const std::vector<int>& placed,
                  QString (*text)(int));
    std::vector<int> Available() const;
    std::vector<int> Placed() const;

    // Moves the entries with these numbers, in the given order; numbers not in the list are
    // passed over. The buttons do the same with the selected entries.
    void Place(const std::vector<int>& numbers);
    void Unplace(const std::vector<int>& numbers);

    QListWidget* lsAvailable = nullptr;
    QListWidget* lsPlaced = nullptr;
    QPushButton* btPlace = nullptr;   // ">"
    QPushButton* btUnplace = nullptr; // "<"
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr; // "Отмена"

private:
    static void Move(QListWidget& from, QListWidget& to, const std::vector<int>& numbers);
    static void MoveSelected(QListWidget& from, QListWidget& to);
};
