/*
 * Builds the two-list dialog and moves numbered entries between its lists. Each entry carries its
 * number in Qt::UserRole, and Numbers reads the numbers back in row order. Place, Unplace and both
 * arrow buttons end in Move. Move looks up each number by scanning the source list and appends the
 * first match to the end of the target list. Because sorting is off, row order is exactly the
 * order of adding and moving.
 */
#include "ui/dialogs/DualListDialog.h"

#include "ui/dialogs/OkCancelButtons.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Reads the numbers in the list's current row order, which is the order Available and Placed
// return.
std::vector<int> Numbers(const QListWidget& list) {
    std::vector<int> numbers;
    for (int row = 0; row < list.count(); ++row)
        numbers.push_back(list.item(row)->data(Qt::UserRole).toInt());
    return numbers;
}

} // namespace

TDualListDialog::TDualListDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ldBlocks");

    lsAvailable = new QListWidget(this);
    lsAvailable->setObjectName("lsAvailable");
    lsPlaced = new QListWidget(this);
    lsPlaced->setObjectName("lsPlaced");
    // Extended selection lets several entries be picked with Shift or Ctrl. Sorting stays off so
    // that insertion order is kept.
    for (QListWidget* list : {lsAvailable, lsPlaced}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setSortingEnabled(false);
    }
    btPlace = new QPushButton(QStringLiteral(">"), this);
    btPlace->setObjectName("btPlace");
    btUnplace = new QPushButton(QStringLiteral("<"), this);
    btUnplace->setObjectName("btUnplace");
    // The OK and Cancel buttons and their row come from OkCancelButtons. Only the two button
    // pointers and the row layout are used here.
    const OkCancelButtons buttons(*this, QStringLiteral("Отмена"));
    btOK = buttons.ok;
    btOK->setObjectName("btOK");
    btCancel = buttons.cancel;
    btCancel->setObjectName("btCancel");
    // The lambdas use `this` as the context object, so Qt drops the connections when the dialog is
    // destroyed.
    connect(btPlace, &QPushButton::clicked, this,
            [this] { MoveSelected(*lsAvailable, *lsPlaced); });
    connect(btUnplace, &QPushButton::clicked, this,
            [this] { MoveSelected(*lsPlaced, *lsAvailable); });

    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(btPlace);
    arrows->addWidget(btUnplace);
    arrows->addStretch();
    // Labels go in row 0, lists in row 1. Column 1 holds the arrow buttons, centred vertically
    // between two stretches.
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Доступно"), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Размещено"), this), 0, 2);
    lists->addWidget(lsAvailable, 1, 0);
    lists->addLayout(arrows, 1, 1);
    lists->addWidget(lsPlaced, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(buttons.row);
    resize(360, 300);
}

void TDualListDialog::SetItems(const std::vector<int>& available, const std::vector<int>& placed,
                               QString (*text)(int)) {
    // `fill` clears the list first, so a second SetItems replaces the entries instead of adding to
    // them. Each new item is given the list as parent, which appends it at the end.
    const auto fill = [text](QListWidget& list, const std::vector<int>& numbers) {
        list.clear();
        for (const int number : numbers) {
            auto* item = new QListWidgetItem(text(number), &list);
            item->setData(Qt::UserRole, number);
        }
    };
    fill(*lsAvailable, available);
    fill(*lsPlaced, placed);
}

std::vector<int> TDualListDialog::Available() const {
    return Numbers(*lsAvailable);
}

std::vector<int> TDualListDialog::Placed() const {
    return Numbers(*lsPlaced);
}

void TDualListDialog::Place(const std::vector<int>& numbers) {
    Move(*lsAvailable, *lsPlaced, numbers);
}

void TDualListDialog::Unplace(const std::vector<int>& numbers) {
    Move(*lsPlaced, *lsAvailable, numbers);
}

// Only the first entry with a matching number moves for each number given. For example, with the
// source holding 5, 7, 5 and `numbers` {5}, just the first 5 moves. takeItem detaches the item
// without deleting it, and addItem hands it to the target list.
void TDualListDialog::Move(QListWidget& from, QListWidget& to, const std::vector<int>& numbers) {
    for (const int number : numbers) {
        for (int row = 0; row < from.count(); ++row) {
            if (from.item(row)->data(Qt::UserRole).toInt() == number) {
                to.addItem(from.takeItem(row));
                // The break matters because takeItem shifts the rows below it, so the scan must
                // not continue over the changed list.
                break;
            }
        }
    }
}

void TDualListDialog::MoveSelected(QListWidget& from, QListWidget& to) {
    // In list order, so a block of selected entries keeps its order on the other side.
    std::vector<int> numbers;
    // The numbers are gathered first and moved afterwards, since moving while scanning would shift
    // the rows still to be checked.
    for (int row = 0; row < from.count(); ++row)
        if (from.item(row)->isSelected())
            numbers.push_back(from.item(row)->data(Qt::UserRole).toInt());
    Move(from, to, numbers);
}
