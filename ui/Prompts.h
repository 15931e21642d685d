#pragma once

#include <QString>

class QDialog;
class QWidget;

enum class PromptIcon { Information, Warning, Error, Question };
enum class PromptAnswer { Yes, No, Cancel };

// Everything that waits for the operator: message boxes, questions, modal dialogs and the file
// and folder choosers. The windows reach them only through this interface, so a test puts a
// scripted answerer in place of the person (tests/ui).
class Prompts {
public:
    virtual ~Prompts() = default;

    // A question with the buttons Yes and No; true for Yes. Only the two buttons answer it:
    // Escape and the window's close box leave it open. Line breaks are "\n".
    virtual bool Ask(QWidget* parent, PromptIcon icon, const QString& text) = 0;
    // A question with the buttons Yes, No and Cancel; closing the box is Cancel.
    virtual PromptAnswer AskYesNoCancel(QWidget* parent, PromptIcon icon, const QString& text) = 0;
    // A message with the button OK.
    virtual void Tell(QWidget* parent, PromptIcon icon, const QString& text) = 0;
    // Runs a modal dialog and returns its result (QDialog::Accepted, QDialog::Rejected).
    virtual int Exec(QDialog& dialog) = 0;
    // The folder chooser; empty when cancelled.
    virtual QString ChooseFolder(QWidget* parent, const QString& current) = 0;
    // The file choosers, with a filter such as "Файлы данных (*.dat);;Все файлы (*)" and a
    // default suffix without the dot; empty when cancelled. The open chooser also takes the name
    // of a file that does not exist yet.
    virtual QString OpenFileName(QWidget* parent, const QString& filter,
                                 const QString& defaultSuffix) = 0;
    virtual QString SaveFileName(QWidget* parent, const QString& filter,
                                 const QString& defaultSuffix) = 0;
    // The warning sound for a refused key (the exclamation sound).
    virtual void Beep() = 0;
};

// The real thing: QMessageBox with Russian button texts, QDialog::exec, QFileDialog.
class WidgetPrompts final : public Prompts {
public:
    bool Ask(QWidget* parent, PromptIcon icon, const QString& text) override;
    PromptAnswer AskYesNoCancel(QWidget* parent, PromptIcon icon, const QString& text) override;
    void Tell(QWidget* parent, PromptIcon icon, const QString& text) override;
    int Exec(QDialog& dialog) override;
    QString ChooseFolder(QWidget* parent, const QString& current) override;
    QString OpenFileName(QWidget* parent, const QString& filter,
                         const QString& defaultSuffix) override;
    QString SaveFileName(QWidget* parent, const QString& filter,
                         const QString& defaultSuffix) override;
    void Beep() override;
};
