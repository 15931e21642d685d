#pragma once

#include "ui/FormPlacement.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <string>

class Prompts;
class QPushButton;

// Colours the Pascal that the calculation procedure is written in: the three comment forms
// ({ }, (* *) across lines, and // to the end of the line), strings in single quotes, numbers
// (also $hex), symbols and the reserved words in bold.
class PascalHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit PascalHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat m_comment;
    QTextCharFormat m_number;
    QTextCharFormat m_string;
    QTextCharFormat m_symbol;
    QTextCharFormat m_reserved;
};

// The procedure editor: a monospaced editor with a silver right margin.
class ProcedureEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ProcedureEdit(QWidget* parent = nullptr);

    static constexpr int kRightMarginColumn = 80;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Процедура расчета температуры": the calculation procedure in a sizeable window with OK and
// Cancel. Nothing is compiled here; the next reading compiles the text. OK refuses, with a box, a
// text longer than the configuration file keeps (kMaxProcedureLines), and the window stays open.
// Placement in the folder-less per-user file.
class TfmExecProc : public QDialog {
    Q_OBJECT
public:
    explicit TfmExecProc(Prompts& prompts, QWidget* parent = nullptr);

    void CopyIn(const std::string& procedureText);
    std::string ProcedureText() const;

    ProcedureEdit* Memo = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

public slots:
    void done(int result) override;

private:
    Prompts& m_prompts;
    DialogPlacement m_placement;
};
