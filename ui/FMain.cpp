#include "ui/FMain.h"

#include "exchange/CommPort.h"
#include "exchange/window/FExchange.h"
#include "model/Parameters.h"
#include "model/ProgramFolder.h"
#include "model/base/Format.h"
#include "model/base/SystemClose.h"
#include "model/config/ConfigPaths.h"
#include "model/config/IniStore.h"
#include "model/files/WholeFile.h"
#include "model/log/Log.h"
#include "ui/Application.h"
#include "ui/FormPlacement.h"
#include "ui/Guarded.h"
#include "ui/Prompts.h"
#include "ui/dialogs/ConfigBackup.h"
#include "ui/dialogs/FBackup.h"
#include "ui/dialogs/FPassWord.h"
#include "ui/dialogs/FUser.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace {

// Client area at design time and the smallest the window may become, in pixels.
constexpr QSize kDesignSize(811, 842);
constexpr QSize kMinimumSize(795, 638);
// How soon a close that the system asked for is tried again while the operator's close runs.
constexpr int kCloseRetryMs = 100;

QString SaveFailedQuestion(const std::string& failure) {
    return QStringLiteral("Результаты измерений не сохранены.\n") +
           QString::fromStdString(failure) +
           QStringLiteral("\n\nСохранить их в другой файл? \"Нет\" - выйти без сохранения, "
                          "\"Отмена\" - не выходить из программы.");
}

QString UnsavedQuestion() {
    return QStringLiteral("Результаты измерений не сохранены в архивном файле!\n\n") +
           QString(38, ' ') + QStringLiteral("Сохранить?");
}

// The configuration file as it is on disk, or nothing. Read as the configuration reader reads it:
// a FIFO under its name is refused, not waited on; the read that follows says why.
std::optional<QByteArray> ReadSnapshot(const std::string& fileName) {
    std::string bytes;
    try {
        if (!ReadWholeFile(fileName, bytes))
            return std::nullopt;
    } catch (const EConfigError&) {
        return std::nullopt;
    }
    return QByteArray::fromStdString(bytes);
}

} // namespace

CommandLineSwitches ReadCommandLine(const QStringList& arguments) {
    CommandLineSwitches switches;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.compare(QLatin1String("debug"), Qt::CaseInsensitive) == 0)
            switches.Debug = true;
        else if (argument.compare(QLatin1String("autosave"), Qt::CaseInsensitive) == 0)
            switches.Autosave = true;
    }
    return switches;
}

// FormCreate.
TfmMain::TfmMain(const QStringList& arguments, std::unique_ptr<Prompts> prompts, QWidget* parent)
    : QMainWindow(parent),
      m_prompts(prompts ? std::move(prompts) : std::make_unique<WidgetPrompts>()),
      m_port(std::make_unique<TCommPort>()), m_config(ConfigFileName(), InstallFileName()) {
    setObjectName("TfmMain");
    setWindowTitle(QString::fromUtf8(kProductName));

    pcMain = new QStackedWidget(this);
    pcMain->setObjectName("pcMain");
    tsMain = new QWidget(pcMain);
    tsMain->setObjectName("tsMain");
    pcMain->addWidget(tsMain);
    setCentralWidget(pcMain);
    sBar = statusBar();
    sBar->setObjectName("sBar");

    CreateActions();
    CreateMenus();
    CreateLogLists();
    CreateChart();
    CreateSettingsCommands();
    CreateFileCommands();
    CreateExportCommands(); // --- Export and import (FMainExport.cpp) ---
    CreateMainPage();
    CreateReportCommands(); // --- Reports (FMainReport.cpp) ---
    CreatePortCommands();
    resize(kDesignSize);
    setMinimumSize(kMinimumSize);

    const CommandLineSwitches switches = ReadCommandLine(arguments);
    m_autosave = switches.Autosave;
    acDebug->setVisible(switches.Debug);

    SharedPort = m_port.get();

    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                guarded([this] { AppEvents1Idle(); }));
}

TfmMain::~TfmMain() {
    FormDestroy();
    if (SharedPort == m_port.get())
        SharedPort = nullptr;
}

QAction* TfmMain::NewAction(const char* name, const QString& caption, const QString& hint) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setStatusTip(hint);
    return action;
}

// The administrator rule is checked by each handler itself, not here: a disabled command cannot
// be triggered, but a handler may also be reached by code.
void TfmMain::AdminCommand(QAction* action, void (TfmMain::*handler)()) {
    connect(action, &QAction::triggered, this, guarded([this, handler] { (this->*handler)(); }));
}

void TfmMain::CreateActions() {
    acSelUser = NewAction("acSelUser", QStringLiteral("Выбрать пользователя..."));
    connect(acSelUser, &QAction::triggered, this, guarded([this] { MenuLogin(); }));
    acClose = NewAction("acClose", QStringLiteral("Выход"), QStringLiteral("Завершить работу"));
    connect(acClose, &QAction::triggered, this, guarded([this] { close(); }));

    acMainView = NewAction("acMainView", QStringLiteral("Основной"),
                           QStringLiteral("Отображение состояния температурного режима"));
    connect(acMainView, &QAction::triggered, this, guarded([this] { acMainViewExecute(); }));
    acDebug = NewAction("acDebug", QStringLiteral("Отладка"));
    acShowErr = NewAction("acShowErr", QStringLiteral("Отображать ошибки в панели сообщений"));
    acShowErr->setCheckable(true);

    // The administrator-only commands, enabled by updateCommandStates. Their own parts connect
    // them through AdminCommand; each handler checks the rule once more.
    // The fourth letter of the caption is a Latin "a".
    acParamCom = NewAction("acParamCom", QStringLiteral("Парaметры порта..."),
                           QStringLiteral("Параметры COM порта"));
    // RS-485 and echo stand on no menu: only the configuration file sets them.
    ac485 = NewAction("ac485", QStringLiteral("485"), QStringLiteral("Тип порта 485 или 232"));
    ac485->setCheckable(true);
    acEcho =
        NewAction("acEcho", QStringLiteral("Эхо"), QStringLiteral("Тип 485 порта с эхом или без"));
    acEcho->setCheckable(true);
    acMaxT = NewAction("acMaxT", QStringLiteral("Уставки и цвета..."));
    acSetProp = NewAction("acSetProp", QStringLiteral("Установка реквизитов..."),
                          QStringLiteral("Установка реквизитов элеватора"));
    acHardCnfg = NewAction("acHardCnfg", QStringLiteral("Установка конфигурации..."),
                           QStringLiteral("Установка числа силкорпусов, местных блоков, "
                                          "термоподвесок, датчиков элеватора и времени опроса ТД"));
    AdminCommand(acHardCnfg, &TfmMain::acHardCnfgExecute);
    acControllers = NewAction("acControllers", QStringLiteral("Используемое оборудование..."),
                              QStringLiteral("Установка параметров используемого оборудования"));
    AdminCommand(acControllers, &TfmMain::acControllersExecute);
    acExecProc = NewAction("acExecProc", QStringLiteral("Процедура расчета температуры..."),
                           QStringLiteral("Текст процедуры расчета температуры"));
    acSelExportDB = NewAction("acSelExportDB", QStringLiteral("Параметры экспорта/импорта ..."));
    acEdit = NewAction("acEdit", QStringLiteral("Можно редактировать номера силосов"),
                       QStringLiteral("Можно редактировать номера силосов"));
    acEdit->setCheckable(true);
    acDelTM = NewAction("acDelTM", QStringLiteral("Удалить из архива"),
                        QStringLiteral("Удалить измерения на выбранное время из архива"));
    // Hidden: it stands on no menu. (A hidden QAction also reads as disabled, and its enabling
    // rule must still show.)
    acTimePeriod = NewAction("acTimePeriod", QStringLiteral("Период усреднения"));
    N55 = NewAction("N55", QStringLiteral("Изменить..."));
    N56 = NewAction("N56", QStringLiteral("Добавить..."));
    N57 = NewAction("N57", QStringLiteral("Удалить..."));
    AdminCommand(N55, &TfmMain::N55Click);
    AdminCommand(N56, &TfmMain::N56Click);
    AdminCommand(N57, &TfmMain::N57Click);
    // A check mark that the operator may keep while the item is hidden.
    miReportTimeManual =
        NewAction("miReportTimeManual", QStringLiteral("Вводить время отчета вручную "));
    miReportTimeManual->setCheckable(true);

    m_adminCommands = {acParamCom,    ac485,      acEcho,        acMaxT, acSetProp,    acHardCnfg,
                       acControllers, acExecProc, acSelExportDB, acEdit, acTimePeriod, N55,
                       N56,           N57};
    for (QAction* action : m_adminCommands)
        action->setEnabled(false);
    acDelTM->setEnabled(false);
    miReportTimeManual->setVisible(false);
}

void TfmMain::CreateMenus() {
    QMenuBar* bar = menuBar();
    mnFile = bar->addMenu(QStringLiteral("Файл"));
    mnFile->addAction(acSelUser);
    mnFile->addSeparator();
    mnFile->addAction(acClose);

    mnView = bar->addMenu(QStringLiteral("Экран"));
    mnView->addAction(acMainView);
    mnView->addAction(acDebug);

    mnExchange = bar->addMenu(QStringLiteral("Обмен"));

    mnSettings = bar->addMenu(QStringLiteral("Настройки"));
    miPort = mnSettings->addMenu(QStringLiteral("Порт обмена"));
    miPort->setObjectName("miPort");
    mnSettings->addAction(acParamCom);
    mnSettings->addSeparator();
    mnSettings->addAction(acMaxT);
    mnSettings->addAction(acSetProp);
    mnSettings->addAction(acHardCnfg);
    mnSettings->addAction(acControllers);
    mnSettings->addAction(acExecProc);
    mnSettings->addAction(acSelExportDB);
    mnSettings->addSeparator();
    mnSettings->addAction(acEdit);
    mnSettings->addAction(acShowErr);
    mnReport = mnSettings->addMenu(QStringLiteral("Отчет"));
    mnReport->setObjectName("mnReport");
    mnReport->addAction(miReportTimeManual);
    mnSettings->addSeparator();
    N54 = mnSettings->addMenu(QStringLiteral("Управление пользователем"));
    N54->setObjectName("N54");
    N54->addAction(N55);
    N54->addAction(N56);
    N54->addAction(N57);

    mnHelp = bar->addMenu(QStringLiteral("Справка"));

    pmArcTM = new QMenu(this);
    pmArcTM->setObjectName("pmArcTM");
    pmArcTM->addAction(acDelTM);
}

// --- Start-up ---

bool TfmMain::Startup() {
    RestoreConfiguration();
    if (!LoginLoop()) {
        CloseSequence();
        return false;
    }
    updateCommandStates();
    // A top menu whose commands have not come yet is not shown empty.
    for (QMenu* menu : {mnFile, mnView, mnExchange, mnSettings, mnHelp})
        menu->menuAction()->setVisible(!menu->isEmpty());
    show();
    FormShow();
    if (m_closeRequested && !close())
        m_closeRequested = false;
    m_started = !m_closed;
    return m_started;
}

// Steps 1 to 9 of the first show, under one guard: an error stops them, becomes a log line of
// kind 4, and the login is asked all the same. A configuration that was not read to its end is
// not written back at the close (ConfigFile::SaveAtClose), so settings and users that were never
// loaded are not replaced by defaults.
void TfmMain::RestoreConfiguration() {
    m_configAtStart = ReadSnapshot(m_config.FileName());
    try {
        FillStoredProperties();
        const ConfigReadResult read =
            m_config.Read(DotsPerInch(*this), m_mainProps, Params, m_state);
        ApplyPlacement(*this, read.Placement, true);
        ApplyStoredProperties();
        if (!read.Finished) {
            // The error list may be hidden: without the box the operator would see an empty
            // window, or only the built-in administrator, and no reason.
            PostLog(read.Error, lkError);
            m_prompts->Tell(BoxParent(), PromptIcon::Error,
                            QStringLiteral("Файл конфигурации прочитан не полностью:\n") +
                                QString::fromStdString(read.Error) +
                                QStringLiteral("\n\nНастройки и пользователи, которые не "
                                               "прочитаны, не заменяются: при выходе из программы "
                                               "этот файл не будет записан."));
            AddAdministratorAfterFailedRead();
            return;
        }
        SetPortActive(true);
        acMainViewExecute();
        ApplyHardConfig();
        ApplyChartSettings();
        LoadDataFile();
        RepaintGrids();
    } catch (...) {
        HandleCurrentException();
    }
}

// The users were not read, so nobody could log in and the program could only be ended. The
// built-in administrator stands in for this run: the operator can log in and see what went wrong.
// Nothing of this run reaches the file (ConfigFile::SaveAtClose).
void TfmMain::AddAdministratorAfterFailedRead() {
    if (!m_state.Users.empty())
        return;
    const InstallSettings install = LoadInstallSettings(InstallFileName());
    if (TUser* admin = AddBuiltInAdmin(m_state.Users, install.AdminPassword))
        m_state.CurrentUser = admin;
}

// The port's stored properties and the check mark of acShowErr, as the configuration keeps them
// in the window's section.
void TfmMain::FillStoredProperties() {
    const TPortParametrs param = m_port->Param();
    PortProperties& stored = m_mainProps.Port;
    stored.Number = m_port->Number();
    stored.DCBlength = param.DCBlength;
    stored.BaudRate = param.BaudRate;
    stored.Flags = param.Flags;
    stored.XonLim = param.XonLim;
    stored.XoffLim = param.XoffLim;
    stored.ByteSize = param.ByteSize;
    stored.Parity = param.Parity;
    stored.StopBits = param.StopBits;
    stored.XonChar = param.XonChar;
    stored.XoffChar = param.XoffChar;
    stored.ErrorChar = param.ErrorChar;
    stored.EofChar = param.EofChar;
    stored.EvtChar = param.EvtChar;
    stored.wReserved = param.wReserved;
    stored.wReserved1 = param.wReserved1;
    stored.is485 = m_port->is485();
    stored.Echo = m_port->Echo();
    m_mainProps.ShowErrChecked = acShowErr->isChecked();
}

void TfmMain::ApplyStoredProperties() {
    const PortProperties& stored = m_mainProps.Port;
    TPortParametrs param;
    param.DCBlength = stored.DCBlength;
    param.BaudRate = stored.BaudRate;
    param.Flags = stored.Flags;
    param.XonLim = stored.XonLim;
    param.XoffLim = stored.XoffLim;
    param.ByteSize = stored.ByteSize;
    param.Parity = stored.Parity;
    param.StopBits = stored.StopBits;
    param.XonChar = stored.XonChar;
    param.XoffChar = stored.XoffChar;
    param.ErrorChar = stored.ErrorChar;
    param.EofChar = stored.EofChar;
    param.EvtChar = stored.EvtChar;
    param.wReserved = stored.wReserved;
    param.wReserved1 = stored.wReserved1;
    m_port->SetNumber(std::uint8_t(stored.Number));
    m_port->SetParam(param);
    m_port->Setis485(stored.is485);
    m_port->SetEcho(stored.Echo);
    ac485->setChecked(stored.is485);
    acEcho->setChecked(stored.Echo);
    acShowErr->setChecked(m_mainProps.ShowErrChecked);
}

void TfmMain::FormShow() {
    m_restoring = false;
    QMetaObject::invokeMethod(this, guarded([this] { WMResizeGrid(); }), Qt::QueuedConnection);
    guarded([this] { OfferBackup(); })();
    if (m_closeRequested)
        return;
    guarded([this] { BuildPortMenu(); })();
}

// The backup is offered when more than one whole average month lies between its last date and
// now. The date is recorded only when every copy succeeded; a failure is shown and the offer
// comes again at the next start.
void TfmMain::OfferBackup() {
    const TDateTime now = Now();
    if (!BackupDue(m_state.LastBackup, now))
        return;
    TfmBackup dialog(*m_prompts, this);
    if (m_prompts->Exec(dialog) != QDialog::Accepted)
        return;
    const QString folder = BackupFolder(dialog.BackupDir(), now);
    const std::vector<BackupSource> sources = {
        {QStringLiteral("Файл конфигурации"), QString::fromStdString(m_config.FileName()), true,
         m_configAtStart},
        {QStringLiteral("Файл калибровки"), ProgramFolder() + QStringLiteral("/SiloBins.ini"),
         false, std::nullopt},
        {QStringLiteral("Файл данных"), QString::fromStdString(Params.DataFile), false,
         std::nullopt},
    };
    const BackupResult result = MakeBackup(folder, sources);
    if (!result.Failed.isEmpty()) {
        const QString text =
            QStringLiteral("Бэкап конфигурации в папку \"%1\" не сохранён:\n").arg(folder) +
            (result.Failed + result.Skipped).join('\n');
        PostLog(text.toStdString(), lkError);
        m_prompts->Tell(BoxParent(), PromptIcon::Error, text);
        return;
    }
    m_state.LastBackup = now;
    if (!result.Skipped.isEmpty())
        m_prompts->Tell(BoxParent(), PromptIcon::Information,
                        QStringLiteral("Бэкап конфигурации сохранён в папку \"%1\". Не "
                                       "скопированы:\n")
                                .arg(folder) +
                            result.Skipped.join('\n'));
}

// --- Close ---

void TfmMain::closeEvent(QCloseEvent* event) {
    event->setAccepted(CloseSequence());
}

bool TfmMain::CloseSequence() {
    if (m_closed)
        return true;
    // A save runs events while it writes; a second request meanwhile waits for this one.
    if (m_closing)
        return false;
    m_closing = true;
    // Cleared on every way out: a close left marked as running would turn every later one away.
    const auto running = qScopeGuard([this] { m_closing = false; });
    bool closes = false;
    try {
        closes = FormCloseQuery();
    } catch (...) {
        // The operator's close stays open with the error logged; the system's close ends, and
        // keeps the measurements that the operator's close had not saved yet.
        HandleCurrentException();
        closes = m_closeRequested;
        if (closes && Modified())
            SaveForSystemClose();
    }
    if (!closes)
        return false;
    try {
        SaveConfiguration();
    } catch (...) {
        HandleCurrentException();
    }
    m_closed = true;
    return true;
}

// Unsaved measurements are saved before the window closes: under Autosave without a question,
// otherwise after the question (No closes without saving). Without a data-file name there is
// nothing to save to, so the question is asked even under Autosave and Yes asks for a file
// ("Сохранить как..."). The window stays open when that choice is cancelled. A save that fails
// is logged and shown with its file and reason, and the operator saves elsewhere, closes without
// saving or stays; the measurements stay marked unsaved until a save succeeds.
//
// A close the system asked for asks nothing (SaveForSystemClose): nobody may be at the screen,
// and a shut-down kills the program after a short grace.
bool TfmMain::FormCloseQuery() {
    if (!Modified())
        return true;
    if (m_closeRequested) {
        SaveForSystemClose();
        return true;
    }
    // A box that the system's close cancelled is no answer: this close gives way to that one,
    // which saves without asking.
    const bool named = !Params.DataFile.empty();
    if (!(m_autosave && named) &&
        !m_prompts->Ask(BoxParent(), PromptIcon::Warning, UnsavedQuestion()))
        return !m_closeRequested;
    bool saveAs = false;
    std::string failure;
    for (;;) {
        switch (RunCloseSave(saveAs, failure)) {
        case CloseSave::Written:
            return true;
        case CloseSave::Cancelled:
            if (!saveAs)
                return false;
            break; // the choice of another file was cancelled: the failure is asked about again
        case CloseSave::Failed:
            break;
        }
        if (m_closeRequested)
            return false;
        switch (m_prompts->AskYesNoCancel(BoxParent(), PromptIcon::Error,
                                          SaveFailedQuestion(failure))) {
        case PromptAnswer::Yes:
            saveAs = true;
            break;
        case PromptAnswer::No:
            return true;
        case PromptAnswer::Cancel:
            return false;
        }
    }
}

// One save of the close query: "Сохранить" (or "Сохранить как..." without a data-file name), or
// "Сохранить как..." when `saveAs`. A failure has been logged; `failure` gets its line.
TfmMain::CloseSave TfmMain::RunCloseSave(bool saveAs, std::string& failure) {
    try {
        return (saveAs ? SaveAsDAT() : SaveOrSaveAs()) ? CloseSave::Written : CloseSave::Cancelled;
    } catch (const ESaveFailed& e) {
        failure = e.Message(); // the writer's line, already posted
    } catch (const SilentAbort&) {
        failure.clear(); // a stop with no line of its own
    } catch (const std::exception& e) {
        HandleCurrentException();
        failure = e.what();
    }
    return CloseSave::Failed;
}

// Unsaved measurements at a close the system asked for: written without a question to the data
// file, or, when it has no name or cannot be written, to a new file in the program folder that a
// line names. A failed write is a line; the file it would have replaced stays whole. No export
// follows: its progress window would hold up the end that the system is waiting for. Whatever
// fails here, the close goes on.
void TfmMain::SaveForSystemClose() {
    try {
        if (!Params.DataFile.empty() && m_files.Save().Written)
            return;
    } catch (...) {
        HandleCurrentException(); // the new file below still takes the measurements
    }
    try {
        const QString base = ProgramFolder() + QStringLiteral("/Измерения ") +
                             QString::fromStdString(FormatDateTime("dd.mm.yyyy hh-nn-ss", Now()));
        // A link planted under the name, even one that leads nowhere, takes it too.
        const QString path = FreeFileName(base, QStringLiteral(".dat"));
        if (m_files.SaveAs(path.toStdString()).Written)
            PostLog(Format("Программа закрыта по требованию системы; несохранённые результаты "
                           "измерений записаны в файл \"%s\"",
                           {path.toStdString()}),
                    lkError);
    } catch (...) {
        HandleCurrentException();
    }
}

void TfmMain::SaveConfiguration() {
    FillStoredProperties();
    try {
        m_config.SaveAtClose(PlacementOf(*this), m_mainProps, Params, m_state);
    } catch (const std::exception& e) {
        ReportWriteFailure(e);
    }
}

void TfmMain::FormDestroy() {
    if (m_destroyed)
        return;
    m_destroyed = true;
    try {
        FreeSiloBins();
    } catch (const std::exception& e) {
        ReportWriteFailure(e);
    }
    m_state.CurrentUser = nullptr;
    m_state.Users.clear();
}

void TfmMain::RequestClose() {
    // Before anything of the close can need a descriptor.
    m_spareDescriptors.Release();
    m_closeRequested = true;
    // The session manager's request comes this way alone; a signal has begun it already.
    BeginSystemClose();
    CloseWhenFree();
}

// A modal window is cancelled first, and the close is tried again once its loop has ended; so is
// a close that the operator began and that has not ended yet (its box is cancelled the same way).
// During the start-up Startup finishes the close itself.
void TfmMain::CloseWhenFree() {
    if (m_closed)
        return;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* poll = qobject_cast<TfmExchange*>(modal))
            poll->StopInHaste(); // the system waits: no pause of the poll holds it up
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        QMetaObject::invokeMethod(this, guarded([this] { CloseWhenFree(); }), Qt::QueuedConnection);
        return;
    }
    if (m_closing) {
        QTimer::singleShot(kCloseRetryMs, this, guarded([this] { CloseWhenFree(); }));
        return;
    }
    if (m_started && !close())
        m_closeRequested = false;
}

// --- Events ---

void TfmMain::AppEvents1Idle() {
    UpdateErrListVisibility();
    UpdateAirTempVisibility();
    ShowPortClosedByItself();
    // While a modal window is shown the main window is disabled; its commands wait.
    if (QApplication::activeModalWidget())
        return;
    updateCommandStates();
}

void TfmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    ApplyWorkAreaRule();
}

void TfmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    ApplyWorkAreaRule();
}

QPoint TfmMain::KeepOnWorkArea(QPoint topLeft, const QRect& workArea) {
    if (topLeft.y() < workArea.top() || topLeft.y() > workArea.bottom())
        topLeft.setY(workArea.top());
    if (topLeft.x() < workArea.left() || topLeft.x() > workArea.right())
        topLeft.setX(workArea.left());
    return topLeft;
}

// The work area is the primary screen's, less the panels of the desktop.
void TfmMain::ApplyWorkAreaRule() {
    if (!isVisible() || isMaximized() || isMinimized())
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPoint kept = KeepOnWorkArea(pos(), screen->availableGeometry());
    if (kept != pos())
        move(kept);
}

QWidget* TfmMain::BoxParent() {
    return isVisible() ? this : nullptr;
}

// --- Users and rights ---

bool TfmMain::AdminRule() const {
    return m_state.CurrentUser && m_state.CurrentUser->IsAdmin;
}

void TfmMain::updateCommandStates() {
    const bool admin = AdminRule();
    for (QAction* action : m_adminCommands)
        action->setEnabled(admin);
    acDelTM->setEnabled(admin && PollTimeSelected());
    acSaveDATUpdate();
    acReadyUpdate();
    miReportTimeManual->setVisible(acEdit->isEnabled());
    ReportCommandsUpdate(); // --- Reports (FMainReport.cpp) ---
}

void TfmMain::acSelUserExecute() {
    TfmPasswordDlg dialog(this);
    dialog.FillUsers(m_state.Users);
    if (m_prompts->Exec(dialog) != QDialog::Accepted)
        throw ELoginError(kLoginCancelled, true);
    TUser* user = dialog.ChosenUser();
    if (!user || dialog.Password().toStdString() != user->Password)
        throw ELoginError(kWrongPassword, false);
    m_state.CurrentUser = user;
    updateCommandStates();
}

bool TfmMain::LoginLoop() {
    for (;;) {
        try {
            acSelUserExecute();
            return true;
        } catch (const std::exception& e) {
            if (m_closeRequested)
                return false;
            const QString question = QString::fromUtf8(e.what()) + '\n' + kTryAgain;
            if (!m_prompts->Ask(BoxParent(), PromptIcon::Error, question))
                return false;
        }
    }
}

// The login from the menu: the previous user stays when it fails. A cancelled dialog is the
// operator's own choice and passes without a word.
void TfmMain::MenuLogin() {
    try {
        acSelUserExecute();
    } catch (const ELoginError& e) {
        if (!e.Cancelled())
            ReportWrongPassword();
    }
}

void TfmMain::ReportWrongPassword() {
    PostLog(kWrongPassword, lkError);
    m_prompts->Tell(BoxParent(), PromptIcon::Error, QString::fromUtf8(kWrongPassword));
}

// A close that the system asked for shows no box: nobody may be there to answer it.
void TfmMain::ReportWriteFailure(const std::exception& error) {
    PostLog(error.what(), lkError);
    if (!m_closeRequested)
        m_prompts->Tell(BoxParent(), PromptIcon::Error, QString::fromUtf8(error.what()));
}

bool TfmMain::IsLastAdmin(const TUser& user) const {
    const auto admins = std::count_if(m_state.Users.begin(), m_state.Users.end(),
                                      [](const auto& u) { return u->IsAdmin; });
    return user.IsAdmin && admins == 1;
}

namespace {

UserRules RulesFor(const TUserList& users, const TUser* edited, bool lastAdmin) {
    UserRules rules;
    for (const auto& user : users) {
        if (user.get() != edited)
            rules.OtherNames << QString::fromStdString(user->Name);
    }
    rules.LastAdmin = lastAdmin;
    return rules;
}

} // namespace

// The login dialog as the user commands use it: the chosen user with the password typed, or
// nothing when the operator cancelled or chose no one.
std::optional<TfmMain::ChosenLogin> TfmMain::ChooseUser() {
    TfmPasswordDlg login(this);
    login.FillUsers(m_state.Users);
    if (m_prompts->Exec(login) != QDialog::Accepted)
        return std::nullopt;
    TUser* user = login.ChosenUser();
    if (!user)
        return std::nullopt;
    return ChosenLogin{user, login.Password()};
}

void TfmMain::N55Click() {
    if (!AdminRule())
        return;
    const auto chosen = ChooseUser();
    if (!chosen)
        return;
    TUser* user = chosen->User;
    if (chosen->Password.toStdString() != user->Password) {
        ReportWrongPassword();
        return;
    }
    TfmUser dialog(*m_prompts, RulesFor(m_state.Users, user, IsLastAdmin(*user)), this);
    dialog.edUser->setText(QString::fromStdString(user->Name));
    dialog.chAdmin->setChecked(user->IsAdmin);
    if (m_prompts->Exec(dialog) != QDialog::Accepted)
        return;
    const UserEntry entry = dialog.Entry();
    user->Name = entry.Name.toStdString();
    user->Password = entry.Password.toStdString();
    user->IsAdmin = entry.IsAdmin;
    updateCommandStates();
}

void TfmMain::N56Click() {
    if (!AdminRule())
        return;
    TfmUser dialog(*m_prompts, RulesFor(m_state.Users, nullptr, false), this);
    if (m_prompts->Exec(dialog) != QDialog::Accepted)
        return;
    const UserEntry entry = dialog.Entry();
    m_state.Users.push_back(std::make_unique<TUser>(
        entry.Name.toStdString(), UserCode(entry.IsAdmin, entry.Password.toStdString())));
    updateCommandStates();
}

// Deleting the current user logs it out at once; the login is then asked until it succeeds or
// the operator ends the program.
void TfmMain::N57Click() {
    if (!AdminRule())
        return;
    const auto chosen = ChooseUser();
    if (!chosen)
        return;
    TUser* user = chosen->User;
    if (IsLastAdmin(*user)) {
        m_prompts->Tell(BoxParent(), PromptIcon::Warning,
                        QStringLiteral("\"%1\" - последний администратор: без него никто не "
                                       "сможет менять настройки и пользователей. Пользователь "
                                       "не удалён.")
                            .arg(QString::fromStdString(user->Name)));
        return;
    }
    const bool wasCurrent = user == m_state.CurrentUser;
    const auto found = std::find_if(m_state.Users.begin(), m_state.Users.end(),
                                    [user](const auto& u) { return u.get() == user; });
    if (found != m_state.Users.end())
        m_state.Users.erase(found);
    if (!wasCurrent) {
        updateCommandStates();
        return;
    }
    m_state.CurrentUser = nullptr;
    updateCommandStates();
    if (!LoginLoop())
        close();
}

// --- Hooks: the parts that own these steps fill them in ---

void TfmMain::acMainViewExecute() {
    pcMain->setCurrentWidget(tsMain);
}
