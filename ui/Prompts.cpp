#include "ui/Prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>

namespace {

QMessageBox::Icon BoxIcon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::Error:
        break;
    }
    return QMessageBox::Critical;
}

QString BoxTitle(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Information:
        return QStringLiteral("Информация");
    case PromptIcon::Warning:
        return QStringLiteral("Предупреждение");
    case PromptIcon::Question:
        return QStringLiteral("Подтверждение");
    case PromptIcon::Error:
        break;
    }
    return QStringLiteral("Ошибка");
}

// A question that only its Yes and No buttons answer. A message box takes Escape and the close
// box for its one button of the rejecting kind, here No, so that one stray key would answer "do
// not save" for the operator. Cancelling from code (reject(), as the system's close does) still
// ends it.
class YesNoBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Runs a file chooser: the first chosen file, empty when cancelled.
QString ChosenFile(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

bool WidgetPrompts::Ask(QWidget* parent, PromptIcon icon, const QString& text) {
    YesNoBox box(BoxIcon(icon), BoxTitle(icon), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    return box.exec() == QMessageBox::Yes;
}

PromptAnswer WidgetPrompts::AskYesNoCancel(QWidget* parent, PromptIcon icon, const QString& text) {
    QMessageBox box(BoxIcon(icon), BoxTitle(icon), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    default:
        return PromptAnswer::Cancel;
    }
}

void WidgetPrompts::Tell(QWidget* parent, PromptIcon icon, const QString& text) {
    QMessageBox box(BoxIcon(icon), BoxTitle(icon), text, QMessageBox::Ok, parent);
    box.exec();
}

int WidgetPrompts::Exec(QDialog& dialog) {
    return dialog.exec();
}

QString WidgetPrompts::ChooseFolder(QWidget* parent, const QString& current) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Выбор папки"), current);
}

QString WidgetPrompts::OpenFileName(QWidget* parent, const QString& filter,
                                    const QString& defaultSuffix) {
    QFileDialog dialog(parent, QStringLiteral("Открыть"), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A name typed for a file that does not exist is taken too: it becomes the file to create.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    return ChosenFile(dialog);
}

QString WidgetPrompts::SaveFileName(QWidget* parent, const QString& filter,
                                    const QString& defaultSuffix) {
    QFileDialog dialog(parent, QStringLiteral("Сохранить как"), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // A file that exists is replaced without a question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    return ChosenFile(dialog);
}

void WidgetPrompts::Beep() {
    QApplication::beep();
}
