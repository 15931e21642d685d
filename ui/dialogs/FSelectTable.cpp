#include "ui/dialogs/FSelectTable.h"

#include "model/config/ConfigPaths.h"
#include "model/database/ConnectionString.h"
#include "model/log/Log.h"
#include "ui/Fonts.h"
#include "ui/Guarded.h"
#include "ui/Prompts.h"
#include "ui/dialogs/ConnectionDialog.h"
#include "ui/dialogs/OkCancelButtons.h"
#include "ui/dialogs/RefusedNumbers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <optional>

namespace {

constexpr char kSection[] = "TfmSelectTable";
constexpr QSize kClientSize(392, 184);
constexpr int kFontPixels = 11;

} // namespace

TfmSelectTable::TfmSelectTable(QWidget* parent, Prompts& prompts, const std::string& connection,
                               const std::string& table, bool autoExport,
                               const DbTimeouts& timeouts, std::chrono::milliseconds commandTimeout)
    : QDialog(parent), m_prompts(prompts), m_table(table), m_connection(connection),
      m_timeouts(timeouts), m_calls(this, timeouts, commandTimeout),
      m_placement(ConfigFileName(), kSection) {
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Выбор таблицы"));
    setFont(UiFont(u"Tahoma", kFontPixels));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* pathLabel = new QLabel(QStringLiteral("Строка подключения к базе данных"), this);
    edDBPath = new QLineEdit(this);
    edDBPath->setObjectName("edDBPath");
    ShowConnection(connection);
    edDBPathButton = new QToolButton(this);
    edDBPathButton->setObjectName("edDBPathButton");
    edDBPathButton->setText(QStringLiteral("..."));
    auto* tableLabel = new QLabel(QStringLiteral("Таблица"), this);
    cbTable = new QComboBox(this);
    cbTable->setObjectName("cbTable");
    cbTable->setEditable(true);
    cbTable->setInsertPolicy(QComboBox::NoInsert);
    Button1 = new QPushButton(QStringLiteral("Создать новую"), this);
    Button1->setObjectName("Button1");
    chAutoExport = new QCheckBox(
        QStringLiteral("Выполнять автоматический экспорт при сохранении архива"), this);
    chAutoExport->setObjectName("chAutoExport");
    chAutoExport->setChecked(autoExport);
    const OkCancelButtons buttons(*this, QStringLiteral("Cancel"));
    BitBtn1 = buttons.ok;
    BitBtn1->setObjectName("BitBtn1");
    BitBtn2 = buttons.cancel;
    BitBtn2->setObjectName("BitBtn2");

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(pathLabel, 0, 0, 1, 2);
    auto* pathRow = new QHBoxLayout;
    pathRow->setSpacing(0);
    pathRow->addWidget(edDBPath, 1);
    pathRow->addWidget(edDBPathButton);
    layout->addLayout(pathRow, 1, 0, 1, 2);
    layout->addWidget(tableLabel, 2, 0, 1, 2);
    layout->addWidget(cbTable, 3, 0);
    layout->addWidget(Button1, 3, 1);
    layout->addWidget(chAutoExport, 4, 0, 1, 2);
    layout->addLayout(buttons.row, 5, 0, 1, 2);
    setFixedSize(kClientSize);
    setTabOrder(edDBPath, cbTable);
    setTabOrder(cbTable, Button1);
    setTabOrder(Button1, chAutoExport);
    setTabOrder(chAutoExport, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    connect(edDBPathButton, &QToolButton::clicked, this,
            guarded([this] { edDBPathButtonClick(); }));
    // A failed creation reaches the application's handler, which logs it; the dialog stays.
    connect(Button1, &QPushButton::clicked, this, guarded([this] { acCreateTableExecute(); }));
    connect(cbTable, &QComboBox::editTextChanged, this, [this] { acCreateTableUpdate(); });
    connect(cbTable, &QComboBox::currentIndexChanged, this, [this] { acCreateTableUpdate(); });
    cbTable->installEventFilter(this);
    edDBPath->installEventFilter(this);
    acCreateTableUpdate();
    m_placement.Restore(*this, false);
}

TfmSelectTable::~TfmSelectTable() = default;

QString TfmSelectTable::Connection() const {
    return QString::fromStdString(
        RestorePasswords(edDBPath->text().toStdString(), m_shownConnection));
}

void TfmSelectTable::ShowConnection(const std::string& connection) {
    m_shownConnection = connection;
    edDBPath->setText(QString::fromStdString(MaskPasswords(connection)));
}

QString TfmSelectTable::Table() const {
    return cbTable->currentText();
}

bool TfmSelectTable::AutoExport() const {
    return chAutoExport->isChecked();
}

// The first connection is made once the window is on the screen (a show event comes before it is),
// so that the operator sees the dialog, and it repaints, while a slow server answers.
void TfmSelectTable::setVisible(bool visible) {
    QDialog::setVisible(visible);
    if (visible && !m_shown) {
        m_shown = true;
        m_inShow = true;
        guarded([this] { FormShow(); })();
        m_inShow = false;
    }
}

bool TfmSelectTable::eventFilter(QObject* watched, QEvent* event) {
    if (m_calls.Busy())
        return QDialog::eventFilter(watched, event);
    // A box or a pop-up taking the focus for a moment is no entering or leaving.
    const auto real = [event] {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
    };
    if (watched == cbTable && event->type() == QEvent::FocusIn && real())
        guarded([this] { cbTableEnter(); })();
    else if (watched == edDBPath && event->type() == QEvent::FocusOut && real())
        guarded([this] { edDBPathExit(); })();
    return QDialog::eventFilter(watched, event);
}

// The table is chosen among the names listed; one that is not listed (no connection, a table
// gone) stays in the field as typed, so OK never loses it.
void TfmSelectTable::FormShow() {
    cbTable->setEditText(QString::fromStdString(m_table));
    if (Connect())
        FillTables();
    acCreateTableUpdate();
}

void TfmSelectTable::NoConnection(const std::string& reason, bool inBox) {
    if (!reason.empty())
        PostLog(std::string(kNoConnection) + ": " + reason, lkError);
    QString text = QString::fromUtf8(kNoConnection);
    if (inBox)
        text += "\n" + QString::fromStdString(reason);
    m_prompts.Tell(this, PromptIcon::Error, text);
}

void TfmSelectTable::TimedOut(const EDatabaseTimeout& e) {
    PostLog(e.Message(), lkError);
    m_prompts.Tell(this, PromptIcon::Error, QString::fromStdString(e.Message()));
    acCreateTableUpdate();
}

void TfmSelectTable::FinishPendingClose() {
    const std::optional<int> result = m_calls.TakeDeferredClose();
    if (!result)
        return;
    // During the first show the dialog's own loop has not begun yet: a close now would leave
    // exec() waiting on a hidden dialog, so the close comes from that loop.
    if (m_inShow)
        QTimer::singleShot(0, this, [this, result] { done(*result); });
    else
        done(*result);
}

bool TfmSelectTable::Connect() {
    if (m_calls.Connected())
        return true;
    try {
        m_calls.Connect(m_connection);
    } catch (const ECallAbandoned&) {
        FinishPendingClose();
        return false;
    } catch (const EDatabaseTimeout& e) {
        NoConnection(e.Message(), true);
        acCreateTableUpdate();
        return false;
    } catch (const EDatabaseError& e) {
        NoConnection(e.Message());
        acCreateTableUpdate();
        return false;
    }
    acCreateTableUpdate();
    return true;
}

void TfmSelectTable::Disconnect() {
    m_calls.Disconnect();
    acCreateTableUpdate();
}

template <class Call> bool TfmSelectTable::Statement(Call&& call) {
    try {
        call();
        return true;
    } catch (const ECallAbandoned&) {
        FinishPendingClose();
    } catch (const EDatabaseTimeout& e) {
        TimedOut(e);
    }
    return false;
}

void TfmSelectTable::FillTables() {
    std::vector<std::string> names;
    if (!Statement([&] { names = m_calls.TableNames(); }))
        return;
    const QString text = cbTable->currentText();
    const QSignalBlocker block(cbTable);
    cbTable->clear();
    for (const std::string& name : names)
        cbTable->addItem(QString::fromStdString(name));
    const int index = cbTable->findText(text, Qt::MatchExactly);
    cbTable->setCurrentIndex(index);
    if (index < 0)
        cbTable->setEditText(text);
    acCreateTableUpdate();
}

void TfmSelectTable::cbTableEnter() {
    if (m_calls.Connected()) {
        FillTables();
        return;
    }
    NoConnection({});
    edDBPath->setFocus();
}

void TfmSelectTable::edDBPathButtonClick() {
    Disconnect();
    ConnectionDialog dialog(this, m_prompts, Connection(), m_timeouts);
    TellRefusedNumbers(dialog, m_prompts);
    m_prompts.Exec(dialog);
    ShowConnection(dialog.Result().toStdString());
    m_connection = m_shownConnection;
    Connect();
}

// A password typed into the field is taken and shown masked from now on.
void TfmSelectTable::edDBPathExit() {
    const std::string typed = Connection().toStdString();
    if (typed != m_shownConnection)
        ShowConnection(typed);
    if (typed != m_connection) {
        Disconnect();
        m_connection = typed;
    }
    Connect();
}

// "Создать новую" needs a connection and a name that is not one of the listed tables.
void TfmSelectTable::acCreateTableUpdate() {
    const QString text = cbTable->currentText();
    Button1->setEnabled(m_calls.Connected() && !text.isEmpty() &&
                        cbTable->findText(text, Qt::MatchFixedString) < 0);
}

void TfmSelectTable::acCreateTableExecute() {
    acCreateTableUpdate();
    if (!Button1->isEnabled())
        return;
    const QString name = cbTable->currentText();
    if (!Statement([&] { m_calls.CreateArchiveTable(name.toStdString()); }))
        return;
    // A table made just as the time-out came leaves its connection dropped: a new one lists it.
    if (!Connect())
        return;
    FillTables();
    cbTable->setCurrentIndex(cbTable->findText(name, Qt::MatchExactly));
    acCreateTableUpdate();
}

// Escape or the close box while a call waits: the call is given up at once, and the dialog
// closes when it has returned.
void TfmSelectTable::done(int result) {
    if (m_calls.DeferClose(result))
        return;
    m_placement.Save(*this);
    QDialog::done(result);
}
