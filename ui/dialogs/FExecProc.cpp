/*
 * Provides the dialog for editing the temperature calculation procedure: a plain-text editor that
 * colours Pascal as it is typed and draws a right margin, with OK and Cancel below it.
 * PascalHighlighter works one text block at a time. It passes an unclosed brace or paren comment
 * to the next block through the block state. Text enters through CopyIn and leaves through
 * ProcedureText, each passing through the procedure conversion helpers. done checks the converted
 * text's line count before it lets the dialog close, and it saves the window placement.
 */
#include "ui/dialogs/FExecProc.h"

#include "model/config/ConfigFile.h"
#include "model/config/ConfigPaths.h"
#include "ui/Fonts.h"
#include "ui/Prompts.h"
#include "ui/dialogs/SettingsRules.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Serves both as the dialog's object name and as the section under which its placement is stored.
constexpr char kSection[] = "TfmExecProc";
// Initial size, used until a stored placement is restored over it.
constexpr QSize kClientSize(426, 291);
constexpr char16_t kEditorFamily[] = u"Courier New";
// A pixel size, not points, handed to UiFont.
constexpr int kEditorPixels = 13;
const QColor kMarginColor(0xC0, 0xC0, 0xC0);  // silver
const QColor kCommentColor(0x80, 0x80, 0x00); // olive
const QColor kNumberColor(0x00, 0x00, 0x80);  // navy
const QColor kStringColor(0x80, 0x00, 0x80);  // purple
const QColor kSymbolColor(0x00, 0x00, 0xFF);  // blue
// Explicit tab positions counted in space widths; ProcedureEdit turns them into pixels.
constexpr int kTabStops[] = {3, 5};           // characters

// Block states: what a block leaves open for the next one.
enum BlockState { kNone = -1, kInBraceComment = 1, kInParenComment = 2 };

// Built once on the first call. Entries are lower case and highlightBlock lowers each identifier
// before the lookup, so matching ignores case.
const QSet<QString>& ReservedWords() {
    static const QSet<QString> words = {
        "and",      "array",  "as",   "begin",  "case",      "chr",     "const",   "div",
        "do",       "downto", "else", "end",    "except",    "exit",    "finally", "for",
        "function", "goto",   "if",   "in",     "is",        "label",   "mod",     "nil",
        "not",      "of",     "or",   "ord",    "procedure", "program", "record",  "repeat",
        "set",      "shl",    "shr",  "string", "then",      "to",      "try",     "type",
        "until",    "uses",   "var",  "while",  "with",      "xor",     "break",   "continue",
        "result",   "true",   "false"};
    return words;
}

bool IsIdentStart(QChar c) {
    return c.isLetter() || c == '_';
}

bool IsHexDigit(QChar c) {
    // Accepts 0-9 and a-f in either case, since the character is lowered before the range test.
    return c.isDigit() || (c.toLower() >= 'a' && c.toLower() <= 'f');
}

} // namespace

// Reserved words get only bold weight and keep the editor's default colour; comments are both
// coloured and italic.
PascalHighlighter::PascalHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    m_comment.setForeground(kCommentColor);
    m_comment.setFontItalic(true);
    m_number.setForeground(kNumberColor);
    m_string.setForeground(kStringColor);
    m_symbol.setForeground(kSymbolColor);
    m_reserved.setFontWeight(QFont::Bold);
}

// Scans the line left to right. Each branch formats one token and moves i past it. The order of
// the branches sets precedence, so a quote inside a comment never starts a string.
void PascalHighlighter::highlightBlock(const QString& text) {
    const int n = int(text.size());
    int i = 0;
    // Starts from no open comment, so a block that closes everything stops passing a comment on;
    // QSyntaxHighlighter rehighlights the following block when this state changes.
    setCurrentBlockState(kNone);
    // A comment left open by the block before.
    const auto closeComment = [&](int state, int from) {
        const QString end = state == kInBraceComment ? QStringLiteral("}") : QStringLiteral("*)");
        // Searches from the opening character itself; for a brace, '{' cannot match '}', so the
        // search in effect begins after it.
        const int at = int(text.indexOf(end, from));
        // With no closing mark on this line, the rest of the line is comment, and the state tells
        // the next block which mark to look for.
        if (at < 0) {
            setFormat(from, n - from, m_comment);
            setCurrentBlockState(state);
            return n;
        }
        const int stop = at + int(end.size());
        setFormat(from, stop - from, m_comment);
        return stop;
    };
    // Continues a comment begun in an earlier block, starting at column 0. If it does not end here
    // either, i becomes n and the loop is skipped.
    if (previousBlockState() == kInBraceComment || previousBlockState() == kInParenComment)
        i = closeComment(previousBlockState(), 0);
    while (i < n) {
        const QChar c = text[i];
        if (c == '{') {
            i = closeComment(kInBraceComment, i);
        } else if (c == '(' && i + 1 < n && text[i + 1] == '*') {
            const int start = i;
            // Searches from i + 2 so that the '*' of the opener cannot be read as part of the
            // closer in a text such as '(*)'.
            const int at = int(text.indexOf(QStringLiteral("*)"), i + 2));
            if (at < 0) {
                setFormat(start, n - start, m_comment);
                setCurrentBlockState(kInParenComment);
                i = n;
            } else {
                setFormat(start, at + 2 - start, m_comment);
                i = at + 2;
            }
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            setFormat(i, n - i, m_comment);
            i = n;
        } else if (c == '\'') {
            // A doubled quote stays inside the string; an unclosed string ends with the line.
            int j = i + 1;
            // Example: 'it''s' — the doubled quote at positions 3 and 4 is skipped in one step and
            // the quote at 6 ends the string, so j is 7 and all seven characters take the string
            // format.
            while (j < n) {
                if (text[j] == '\'') {
                    if (j + 1 < n && text[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            setFormat(i, j - i, m_string);
            i = j;
        } else if (c == '$' || c.isDigit() || (c == '#' && i + 1 < n && text[i + 1].isDigit())) {
            int j = i + 1;
            const bool hex = c == '$';
            // Decimal runs take digits, dots and e/E, so 3.14e5 is one token; a sign after the e
            // ends the run and is coloured as a symbol.
            while (j < n &&
                   (hex ? IsHexDigit(text[j])
                        : (text[j].isDigit() || text[j] == '.' || text[j].toLower() == 'e')))
                ++j;
            setFormat(i, j - i, m_number);
            i = j;
        } else if (IsIdentStart(c)) {
            int j = i + 1;
            while (j < n && (IsIdentStart(text[j]) || text[j].isDigit()))
                ++j;
            // Identifiers that are not reserved get no format and keep the default look.
            if (ReservedWords().contains(text.mid(i, j - i).toLower()))
                setFormat(i, j - i, m_reserved);
            i = j;
        } else if (c.isSpace()) {
            ++i;
        } else {
            // Any other single character, such as a '(' not followed by '*', is coloured as a
            // symbol.
            setFormat(i, 1, m_symbol);
            ++i;
        }
    }
}

// The font is set before anything is measured, so the tab stops and the margin both use the width
// of a space in this font.
ProcedureEdit::ProcedureEdit(QWidget* parent) : QPlainTextEdit(parent) {
    const QFont font = UiFont(kEditorFamily, kEditorPixels);
    setFont(font);
    setLineWrapMode(NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QTextOption option = document()->defaultTextOption();
    const qreal charWidth = QFontMetricsF(font).horizontalAdvance(QLatin1Char(' '));
    QList<QTextOption::Tab> tabs;
    // With a space 8 pixels wide, the stops fall at 24 and 40 pixels.
    for (const int stop : kTabStops)
        tabs << QTextOption::Tab(stop * charWidth, QTextOption::LeftTab);
    option.setTabs(tabs);
    option.setTabStopDistance(2 * charWidth); // beyond the last stop
    document()->setDefaultTextOption(option);
    // Parented to the document, which owns it.
    new PascalHighlighter(document());
}

void ProcedureEdit::paintEvent(QPaintEvent* event) {
    // Draws after the base paint so the margin line lies over the text.
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.setPen(kMarginColor);
    // Column 80 in space widths, shifted by the content offset and the document margin so the line
    // moves with horizontal scrolling; at 8 pixels a space and no scroll, x is 640 plus the
    // margin.
    const int x =
        int(QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) * kRightMarginColumn) +
        int(contentOffset().x() + document()->documentMargin());
    painter.drawLine(x, 0, x, viewport()->height());
}

TfmExecProc::TfmExecProc(Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_prompts(prompts), m_placement(PlacementFileName(), kSection) {
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Процедура расчета температуры"));

    // Memo gets the stretch factor in the layout below, so resizing the window resizes only the
    // editor.
    Memo = new ProcedureEdit(this);
    Memo->setObjectName("Memo");
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    // Enter belongs to the editor.
    btOk->setAutoDefault(false);
    btCancel->setAutoDefault(false);
    connect(btOk, &QPushButton::clicked, this, &TfmExecProc::accept);
    connect(btCancel, &QPushButton::clicked, this, &TfmExecProc::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    // No margins except 6 pixels below the buttons, so the editor reaches the window edges.
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(Memo, 1);
    layout->addLayout(buttons);

    resize(kClientSize);
    // Runs after resize so that a stored placement overrides the default size.
    m_placement.Restore(*this, true);
}

void TfmExecProc::CopyIn(const std::string& procedureText) {
    // Converted by ProcedureToEditor before display; ProcedureText applies the reverse conversion.
    Memo->setPlainText(QString::fromStdString(ProcedureToEditor(procedureText)));
}

std::string TfmExecProc::ProcedureText() const {
    return ProcedureFromEditor(Memo->toPlainText().toStdString());
}

// Only acceptance is checked; Cancel and closing the window always close.
void TfmExecProc::done(int result) {
    if (result == Accepted) {
        // Counts the lines of the converted text that the configuration stores, not the editor's
        // raw text.
        const std::int32_t lines = ProcedureLineCount(ProcedureText());
        if (lines > kMaxProcedureLines) {
            m_prompts.Tell(this, PromptIcon::Error,
                           QStringLiteral("В процедуре %1 строк, а может быть не больше %2: "
                                          "сократите её, иначе файл конфигурации её не сохранит.")
                               .arg(lines)
                               .arg(kMaxProcedureLines));
            // Returning without QDialog::done leaves the dialog open with the text intact and the
            // placement unsaved.
            return;
        }
    }
    // Saved for every close that gets this far, accepted or not.
    m_placement.Save(*this);
    QDialog::done(result);
}
