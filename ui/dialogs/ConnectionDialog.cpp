/*
 * Builds the database connection dialog: a driver combo box switches a stack of three pages
 * (SQLite file, PostgreSQL server fields, ODBC string), added in the order of SqlDialect's values.
 * The constructor fills the fields from the starting string. Settings reads them back into
 * DbConnectionSettings for ConnectionString and Result. TestConnection runs one connection attempt
 * through DatabaseCalls, and while it waits, done offers any close request to that call, so the
 * dialog can end after the attempt returns.
 */
#include "ui/dialogs/ConnectionDialog.h"

#include "model/database/ArchiveDatabase.h"
#include "model/log/Log.h"
#include "ui/Fonts.h"
#include "ui/Prompts.h"
#include "ui/dialogs/RefusedNumbers.h"
#include "ui/dialogs/WholeSpinBox.h"
#include "ui/jobs/DatabaseCalls.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kFontPixels = 11;
const QString kDatabaseFilter = QStringLiteral("Базы данных SQLite (*.db *.sqlite *.sqlite3);;"
                                               "Все файлы (*)");
const QString kDatabaseSuffix = QStringLiteral("db");

} // namespace

ConnectionDialog::ConnectionDialog(QWidget* parent, Prompts& prompts, const QString& start,
                                   const DbTimeouts& timeouts)
    : QDialog(parent), m_prompts(prompts), m_start(start), m_timeouts(timeouts) {
    setObjectName("ConnectionDialog");
    setWindowTitle(QStringLiteral("Подключение к базе данных"));
    setFont(UiFont(u"Tahoma", kFontPixels));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    cbDriver = new QComboBox(this);
    cbDriver->setObjectName("cbDriver");
    cbDriver->addItems(
        {QStringLiteral("SQLite"), QStringLiteral("PostgreSQL"), QStringLiteral("ODBC")});
    pages = new QStackedWidget(this);

    auto* sqlite = new QWidget(pages);
    edFile = new QLineEdit(sqlite);
    edFile->setObjectName("edFile");
    btChoose = new QPushButton(QStringLiteral("Выбрать..."), sqlite);
    btCreate = new QPushButton(QStringLiteral("Создать..."), sqlite);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(edFile, 1);
    fileRow->addWidget(btChoose);
    fileRow->addWidget(btCreate);
    auto* sqliteForm = new QFormLayout(sqlite);
    sqliteForm->addRow(QStringLiteral("Файл базы данных"), fileRow);

    auto* postgres = new QWidget(pages);
    edHost = new QLineEdit(postgres);
    edHost->setObjectName("edHost");
    sePort = new WholeSpinBox(postgres);
    sePort->setObjectName("sePort");
    // Port 0 shows the special text instead of a number, and Settings passes it on as 0.
    sePort->setRange(0, 65535);
    sePort->setSpecialValueText(QStringLiteral("по умолчанию"));
    edDbName = new QLineEdit(postgres);
    edDbName->setObjectName("edDbName");
    edUser = new QLineEdit(postgres);
    edUser->setObjectName("edUser");
    edPassword = new QLineEdit(postgres);
    edPassword->setObjectName("edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    auto* postgresForm = new QFormLayout(postgres);
    postgresForm->addRow(QStringLiteral("Сервер"), edHost);
    postgresForm->addRow(QStringLiteral("Порт"), sePort);
    postgresForm->addRow(QStringLiteral("База данных"), edDbName);
    postgresForm->addRow(QStringLiteral("Пользователь"), edUser);
    postgresForm->addRow(QStringLiteral("Пароль"), edPassword);

    auto* odbc = new QWidget(pages);
    edOdbc = new QLineEdit(odbc);
    edOdbc->setObjectName("edOdbc");
    auto* odbcForm = new QFormLayout(odbc);
    odbcForm->addRow(QStringLiteral("Строка ODBC"), edOdbc);

    pages->addWidget(sqlite);
    pages->addWidget(postgres);
    pages->addWidget(odbc);
    // Combo index and page index are the same number, so the pages must be added in the order of
    // the driver list.
    connect(cbDriver, &QComboBox::currentIndexChanged, pages, &QStackedWidget::setCurrentIndex);

    btTest = new QPushButton(QStringLiteral("Проверить"), this);
    btTest->setObjectName("btTest");
    auto* buttons = new QDialogButtonBox(this);
    btOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(btTest, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { AcceptTakingNumbers(*this); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btChoose, &QPushButton::clicked, this, &ConnectionDialog::ChooseFile);
    connect(btCreate, &QPushButton::clicked, this, &ConnectionDialog::CreateFile);
    connect(btTest, &QPushButton::clicked, this, &ConnectionDialog::TestConnection);

    auto* layout = new QVBoxLayout(this);
    auto* driverForm = new QFormLayout;
    driverForm->addRow(QStringLiteral("Драйвер"), cbDriver);
    layout->addLayout(driverForm);
    layout->addWidget(pages);
    layout->addStretch();
    layout->addWidget(buttons);
    // The width is fixed at 460 pixels; the height is what the layout asks for.
    resize(460, sizeHint().height());

    try {
        const DbConnectionSettings settings = ParseConnectionString(start.toStdString());
        // The dialect's integer value is used as the combo index; the change signal also turns the
        // page.
        cbDriver->setCurrentIndex(int(settings.dialect));
        // The options are remembered together with the dialect they came with, so Settings returns
        // them only for that same driver.
        m_options = settings.options;
        m_optionsDialect = settings.dialect;
        switch (settings.dialect) {
        case SqlDialect::SQLite:
            edFile->setText(settings.database);
            break;
        case SqlDialect::PostgreSQL:
            edHost->setText(settings.host);
            sePort->setValue(settings.port);
            edDbName->setText(settings.database);
            edUser->setText(settings.user);
            edPassword->setText(settings.password);
            break;
        case SqlDialect::ODBC:
            // Its PWD shown masked, like every connection string on the screen.
            m_odbc = settings.database.toStdString();
            // m_odbc keeps the real string; the field only shows it with passwords masked.
            edOdbc->setText(QString::fromStdString(MaskPasswords(m_odbc)));
            break;
        }
    } catch (const EDatabaseError&) {
        // An old or mistyped string: the operator builds a new one from the fields.
        cbDriver->setCurrentIndex(0);
    }
}

DbConnectionSettings ConnectionDialog::Settings() const {
    DbConnectionSettings settings;
    // The combo index is cast back to SqlDialect, which relies on the item order matching the
    // enum.
    settings.dialect = SqlDialect(cbDriver->currentIndex());
    switch (settings.dialect) {
    case SqlDialect::SQLite:
        // Text fields are trimmed, except the password, whose spaces are kept as typed.
        settings.database = edFile->text().trimmed();
        break;
    case SqlDialect::PostgreSQL:
        settings.host = edHost->text().trimmed();
        settings.port = sePort->value();
        settings.database = edDbName->text().trimmed();
        settings.user = edUser->text().trimmed();
        settings.password = edPassword->text();
        break;
    case SqlDialect::ODBC:
        // The edited, masked text is combined with m_odbc by RestorePasswords, since the field
        // never holds the real passwords.
        settings.database =
            QString::fromStdString(RestorePasswords(edOdbc->text().toStdString(), m_odbc));
        break;
    }
    // Options pass through only while the driver stays the one they were written for. ODBC never
    // takes them, because its whole string is the database field.
    if (settings.dialect == m_optionsDialect && settings.dialect != SqlDialect::ODBC)
        settings.options = m_options;
    return settings;
}

QString ConnectionDialog::ConnectionString() const {
    return QString::fromStdString(MakeConnectionString(Settings()));
}

QString ConnectionDialog::Result() const {
    // Relies on QDialog::result, which is meaningful only after the dialog has ended; a dialog
    // still running reports Rejected, so the starting string comes back.
    return result() == QDialog::Accepted ? ConnectionString() : m_start;
}

void ConnectionDialog::ChooseFile() {
    const QString name = m_prompts.OpenFileName(this, kDatabaseFilter, kDatabaseSuffix);
    // An empty name leaves the field as it was.
    if (!name.isEmpty())
        edFile->setText(name);
}

void ConnectionDialog::CreateFile() {
    const QString name = m_prompts.SaveFileName(this, kDatabaseFilter, kDatabaseSuffix);
    if (name.isEmpty())
        return;
    try {
        // The database file is created before the field changes. On failure the error is logged
        // and shown, and the field keeps its old path.
        CreateSqliteDatabase(name);
    } catch (const EDatabaseError& e) {
        PostLog(e.Message(), lkError);
        m_prompts.Tell(this, PromptIcon::Error, QString::fromStdString(e.Message()));
        return;
    }
    edFile->setText(name);
}

// The connection is tried on a thread of its own, within the connection time-out.
void ConnectionDialog::TestConnection() {
    if (!NumbersTaken(*this))
        return;
    DatabaseCalls calls(this, m_timeouts, kDialogCommandTimeout);
    // m_testCalls points to a local object; the scope guard clears it on every way out, so done
    // never reaches it after this method returns.
    m_testCalls = &calls;
    const auto forget = qScopeGuard([this] { m_testCalls = nullptr; });
    try {
        calls.Connect(ConnectionString().toStdString());
    } catch (const ECallAbandoned&) {
        // An abandoned call reports no error. If a close was deferred during the wait, its result
        // is passed to done; otherwise the dialog just stays open.
        if (const std::optional<int> result = calls.TakeDeferredClose())
            done(*result);
        return;
    } catch (const EDatabaseError& e) {
        // A failure is both logged and shown, prefixed with kNoConnection.
        PostLog(std::string(kNoConnection) + ": " + e.Message(), lkError);
        m_prompts.Tell(this, PromptIcon::Error,
                       QString::fromUtf8(kNoConnection) + "\n" +
                           QString::fromStdString(e.Message()));
        return;
    }
    m_prompts.Tell(this, PromptIcon::Information, QStringLiteral("Связь с БД установлена"));
}

void ConnectionDialog::done(int result) {
    // While a test call is waiting, DeferClose may take the close request and hold it. Only when
    // there is no call, or the call declines, does the dialog really end.
    if (!m_testCalls || !m_testCalls->DeferClose(result))
        QDialog::done(result);
}
