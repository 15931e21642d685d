#pragma once

#include "model/base/DateTime.h"
#include "model/base/KelvoError.h"
#include "model/config/ConfigFile.h"
#include "model/config/TUser.h"
#include "model/database/StatementCancel.h"
#include "model/files/DataFileCommands.h"
#include "model/tree/SiloBinTree.h"
#include "ui/PollWindow.h"
#include "ui/Prompts.h"
#include "ui/SpareDescriptors.h"
#include "ui/models/LogRouter.h"
#include "ui/reports/ReportData.h"
#include "ui/reports/ReportTemplate.h"

#include <QByteArray>
#include <QMainWindow>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CableGridView;
class PollTimeListView;
class PollTimeModel;
class SensorGridView;
struct SensorCorrection;
class QAction;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QPrinter;
class QStatusBar;
class ReportPreview;
class SiloBinSlider;
class TDev;
class TempChart;
class TCommPort;
class PortHandover;
class QActionGroup;

// The switches of the command line. Every argument from index 1 on is examined on its own and
// matches only as a whole word: "debug" in any letter case, and "autosave" in any letter case.
// Index 0 is the program's own path, which may itself be a bare "debug".
struct CommandLineSwitches {
    bool Debug = false;    // acDebug visible; log lines reach the on-screen debug list
    bool Autosave = false; // unsaved measurements are saved at the close without a question
};
CommandLineSwitches ReadCommandLine(const QStringList& arguments);

// A failed login: the dialog was cancelled ("Пароль отказались вводить") or the password was
// wrong ("Пароль не верен").
class ELoginError : public Exception {
public:
    ELoginError(std::string message, bool cancelled)
        : Exception(std::move(message)), m_cancelled(cancelled) {}
    bool Cancelled() const { return m_cancelled; }

private:
    bool m_cancelled;
};

inline constexpr char kLoginCancelled[] = "Пароль отказались вводить";
inline constexpr char kWrongPassword[] = "Пароль не верен";
inline constexpr char kTryAgain[] = "Попробовать ещё раз?";

// The main window. It owns the silo bodies, the users and the serial port, reads the
// configuration once at start-up and writes it once at the close.
//
// Life of the window, on the main thread:
//   constructor  FormCreate: the actions and menus, the switches, the empty lists, SharedPort.
//   Startup()    steps 1 to 10 of the first show, before the window is visible: the
//                configuration with the window's placement and the port's stored properties,
//                the users and the built-in administrator, the port, the main page, the silo
//                bodies, the chart settings, the data file, the repaint, under one guard (an
//                error there is logged and skips the rest of these steps; when the users were
//                not read, the built-in administrator stands in for the run); then the login,
//                asked until it succeeds or the operator answers No. Then show() and FormShow (the
//                backup offer, the port menu). False when the operator ended the program at the
//                login: the close sequence has run and the event loop must not start.
//   close        FormCloseQuery (unsaved measurements), then the configuration is written.
//                The command "Выход", the close box, SIGTERM, SIGHUP and the end of the session
//                all come here (RequestClose for the last three). A close that the system asked
//                for shows no box and asks nothing: it saves, logs what failed and ends.
//   FormDestroy  frees the silo bodies (which writes "SiloBins.ini") and the users.
//
// Steps that belong to other parts of the window are the virtual hooks below; their parts fill
// them in.
class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    // `arguments` as QCoreApplication::arguments(). `prompts` answers every box and dialog;
    // null gives the real ones (WidgetPrompts).
    explicit TfmMain(const QStringList& arguments, std::unique_ptr<Prompts> prompts = nullptr,
                     QWidget* parent = nullptr);
    ~TfmMain() override;

    bool Startup();
    // Runs once; the destructor runs it when nobody did.
    void FormDestroy();
    // The ordinary close on behalf of the system (SIGTERM, SIGHUP, logout). It begins the system
    // close (BeginSystemClose: no command goes to a controller any more, a poll stops in haste,
    // the database workers get one bounded time in all, WorkerWaitBound); then a modal window in
    // the way is cancelled first; during the start-up the login then ends as if answered No.
    void RequestClose();

    // --- State ---
    bool Autosave() const { return m_autosave; }
    // The unsaved mark: set by a poll, an import and the archive commands; cleared only by a
    // complete read of a data file and by a successful write.
    bool Modified() const { return m_files.Modified(); }
    void SetModified() { m_files.SetModified(); }
    // Set from creation until FormShow (the form's Tag of 1): layout and drawing wait for it.
    bool IsRestoring() const { return m_restoring; }
    TDateTime LastBackup() const { return m_state.LastBackup; }
    ConfigState& State() { return m_state; }
    const TUserList& Users() const { return m_state.Users; }
    TUser* CurrentUser() const { return m_state.CurrentUser; }
    // A user is logged in and is an administrator.
    bool AdminRule() const;
    TCommPort& Port() { return *m_port; }
    Prompts& prompts() { return *m_prompts; }

    // Brings every command's enabled and visible state up to date from the current user and the
    // window's state. Runs after every change of user or rights and whenever the event loop goes
    // idle; each part of the window adds its own rules here.
    void updateCommandStates();

    // --- Users and rights ---
    // The login: sets CurrentUser or raises ELoginError.
    void acSelUserExecute();
    // The login asked until it succeeds (true) or the operator answers No to "Попробовать ещё
    // раз?" (false).
    bool LoginLoop();
    void N55Click(); // "Изменить..."
    void N56Click(); // "Добавить..."
    void N57Click(); // "Удалить..."

    // --- Hardware configuration (FMainHardCfg.cpp) ---
    // "Установка конфигурации...": the dialog on Params.Hard; ApplyHardConfig after "Сохранить".
    void acHardCnfgExecute();

    // --- Controllers dialog (FMainControllers.cpp) ---
    // "Используемое оборудование...": the poll mode and settings of Params, saved with
    // "Сохранить"; the service commands go to the controllers on the main window's port at once.
    void acControllersExecute();

    // The work-area rule: a top edge above or below the work area moves to its top, then a left
    // edge left or right of it moves to its left. Only the position changes, never the size.
    static QPoint KeepOnWorkArea(QPoint topLeft, const QRect& workArea);

    // --- Controls ---
    // Every command is created in CreateActions, named as the window's action list names it
    // (objectName), with its caption and hint (status tip).
    QAction* acSelUser = nullptr;  // "Выбрать пользователя..."
    QAction* acClose = nullptr;    // "Выход"
    QAction* acMainView = nullptr; // "Основной"
    QAction* acDebug = nullptr;    // "Отладка", visible under the switch "debug"
    QAction* acShowErr = nullptr; // "Отображать ошибки в панели сообщений", stored check
    QAction* acParamCom = nullptr; // administrator-only from here to N57
    QAction* ac485 = nullptr;
    QAction* acEcho = nullptr;
    QAction* acMaxT = nullptr;
    QAction* acSetProp = nullptr;
    QAction* acHardCnfg = nullptr;
    QAction* acControllers = nullptr;
    QAction* acExecProc = nullptr;
    QAction* acSelExportDB = nullptr;
    QAction* acEdit = nullptr;             // check command
    QAction* acDelTM = nullptr;            // also needs a chosen poll time
    QAction* acTimePeriod = nullptr;       // on no menu
    QAction* N55 = nullptr;                // "Изменить..."
    QAction* N56 = nullptr;                // "Добавить..."
    QAction* N57 = nullptr;                // "Удалить..."
    QAction* miReportTimeManual = nullptr; // visible to administrators only, check kept

    // --- Data files (FMainFiles.cpp) ---
    // The silo bodies, one per configured silo body, silo body 1 first.
    SiloBinTree& SiloBins() { return m_siloBins; }
    QAction* acOpenDAT = nullptr;    // "Открыть...", always enabled
    QAction* acSaveDAT = nullptr;    // "Сохранить", enabled while a data-file name is set
    QAction* acSaveAsDAT = nullptr;  // "Сохранить как...", always enabled
    QAction* acClearRetro = nullptr; // "Очистить архив", always enabled
    void acOpenDATExecute();
    void acSaveAsDATExecute();
    void acSaveDATUpdate();
    void acClearRetroExecute();
    void acDelTMExecute();

    // --- Settings dialogs (FMainSettings.cpp) ---
    QAction* asPrecision = nullptr; // "Отображение температур...", always enabled
    QAction* acGraphParam = nullptr; // "Настройка графиков...", always enabled
    QAction* acAbout = nullptr;      // "О себе...", always enabled
    void acMaxTExecute();
    void acSetPropExecute();
    void acExecProcExecute();
    void acTimePeriodExecute();
    void asPrecisionExecute();
    void acGraphParamExecute();
    void acAboutExecute();

    QMenu* mnFile = nullptr;     // "Файл"
    QMenu* mnView = nullptr;     // "Экран"
    QMenu* mnExchange = nullptr; // "Обмен"
    QMenu* mnSettings = nullptr; // "Настройки"
    QMenu* mnHelp = nullptr;     // "Справка"
    QMenu* miPort = nullptr;     // "Настройки" / "Порт обмена"
    QMenu* mnReport = nullptr;   // "Настройки" / "Отчет"
    QMenu* N54 = nullptr; // "Настройки" / "Управление пользователем"
    QMenu* pmArcTM = nullptr; // pop-up menu of the poll-time list

    QStackedWidget* pcMain = nullptr; // the pages; switched by commands only
    QWidget* tsMain = nullptr;        // "Основное"
    // The status bar. A hint (the status tip of the command or control under the mouse) is its
    // temporary message, which hides the panels that the port and data-file parts add with
    // addWidget for as long as it shows.
    QStatusBar* sBar = nullptr;

    // --- Log receiver and message lists (FMainLog.cpp) ---
    // The receiver of the log hub: the "debug" log, lbMsg under "debug", lbErr for errors while
    // acShowErr is checked.
    void WMLogMessage(const std::string& text, int kind);
    // Empties the double-clicked list; the other one keeps its lines.
    void lbMsgDblClick(QListView& list);
    LogListModel& MsgModel();
    LogListModel& ErrModel();
    // Replaces the writer of the "debug" log (tests make it fail).
    void SetDebugWriterForTesting(std::function<void(const std::string&)> writer);
    QWidget* tsDebug = nullptr; // "Отладка"
    QListView* lbMsg = nullptr; // the debug list
    QListView* lbErr = nullptr; // the error list, shown while it holds lines

    // --- Chart (FMainChart.cpp) ---
    // Shows the history of one cable; the cable grid's cell selection calls it. Null: no change.
    void FillChart(const TDev* dev);
    void acGraphViewExecute();
    void acPrintGraphExecute();
    // Renders the chart onto the printer's page.
    void PrintChart(QPrinter& printer);
    QWidget* tsGraph = nullptr;      // "График"
    TempChart* Chart = nullptr;      // with CursorPanel and CursorLabel
    QAction* acGraphView = nullptr;  // "График температур"
    QAction* acPrintGraph = nullptr; // enabled while tsGraph is in front

    // --- Main page and cable grid (FMainGrid.cpp) ---
    // Lays out grDT from its own size; nothing before the first show.
    void FormResize();
    // Shows the silo body at the slider's position (also run by ApplyHardConfig).
    void tbSelSilBinChange();
    // Grid cell (c, r) becomes the detail views' cable: lDevName, the chart, the poll times.
    void grDTSelectCell(int c, int r);
    CableGridView* grDT = nullptr;
    SiloBinSlider* tbSelSilBin = nullptr;
    QLabel* lSilBin = nullptr;     // "Силкорпус №%d"
    QLabel* lViewSilBin = nullptr; // "Отображаемый силкорпус: %d"
    QLabel* lDevName = nullptr;    // "СИЛОС: " and the selected cable's silo number
    QLabel* lMaxT = nullptr;       // "Максимальная температура %d °C"
    QLabel* lbAirTemp = nullptr;   // the outside-air value
    QWidget* Panel1 = nullptr;     // the sensor grid and the poll-time list

    // --- Sensors and poll times (FMainSensors.cpp) ---
    // The sensor grid's row `r` (column 1 is the only selectable one) was chosen: the poll-time
    // list is rebuilt from the shown silo body and its selected position applied again. Nothing
    // when the row refers to no sensor.
    void grTITSelectCell(int c, int r);
    // The right button's release on the sensor grid: the correction dialog for its cable.
    void grTITMouseUp();
    // The first selected poll time becomes every sensor's current value.
    void lbExchgTimeClick();
    // "???" for no data, "КЗ", "Х", or the value with the configured decimals and "°C".
    QString TemperatureText(double value) const;
    PollTimeModel& PollTimes() const { return *m_pollTimes; }
    SensorGridView* grTIT = nullptr;
    PollTimeListView* lbExchgTime = nullptr;

    // --- Exchange actions (FMainExchange.cpp) ---
    // "Полный обмен", "Обмен для одного СК", "Обмен для выбранных термоподвесок".
    QAction* acFullExchg = nullptr;
    QAction* acSCExchg = nullptr;
    QAction* acSelectExchg = nullptr;
    void acFullExchgExecute();
    void acSCExchgExecute();
    void acSelectExchgExecute();
    // The three commands are enabled exactly while ExchangeReady holds.
    void acReadyUpdate();
    static bool ExchangeReady(bool portEnabled, const Parameters& params);
    // After the polling window: unsaved data, the marked cells of the shown silo body selected
    // in turn, the poll-time list rebuilt and applied.
    void AfterExchange();
    // Where the polling windows come from; the default makes TfmExchange on the shared port.
    void SetPollWindowFactory(PollWindowFactory factory) {
        m_pollWindowFactory = std::move(factory);
    }

    // --- Port menu and status bar (FMainPort.cpp) ---
    // A port menu's item: its number becomes Port.Number and the port is taken.
    void SelectPortClick(QAction& item);
    // Rebuilds pmPort's items from the port list (each time it opens).
    void pmPortPopup();
    void acParamComExecute();
    void ac485Execute();
    void acEchoExecute();
    void VStatusBarPro1Panels0DblClick(); // pmPort at the status bar's top left
    void VStatusBarPro1Panels1DblClick(); // acParamCom as a command
    // Replaces the port list of both menus (EnumComPorts otherwise).
    void SetPortListForTesting(std::function<bool(std::vector<int>&)> list);
    // How long taking the port waits for the other copies' answers, in ms (PortHandover::kWaitMs
    // unless set here): tests that count the requests wait for the answer instead.
    void SetHandoverWaitForTesting(int waitMs) { m_handoverWaitMs = waitMs; }
    // The receiver of the other copies' release requests; null before construction ends.
    PortHandover* Handover() const { return m_handover; }
    QMenu* pmPort = nullptr; // pop-up port menu of the status bar's panel 0
    // The status bar's panels: 0 the port and its state, 1 the speed, 2 "Файл", 3 the data file.
    QLabel* sbPanels[4] = {};

    // --- Reports (FMainReport.cpp) ---
    // The report of the selected poll time on tsPreView: "Не выбрано время опроса" when no poll
    // time is selected, before anything changes. TMin and TMax whole degrees; both 0: no range.
    void BuildReport(bool ErrorsOnly, int TMin, int TMax);
    void FillReportHeader(bool ErrorsOnly, int TMin, int TMax);
    void FillReportData(bool ErrorsOnly, int TMin, int TMax);
    // The text and fill of temperature cell `k` (0..5) of a row.
    ReportCell dmReportTD1GetText(const ReportRow& row, int k) const;
    void acPreviewExecute();
    void acPevewErrExecute();
    void acPrevewSelTempExecute();
    // Opens a prepared report in a modal preview of its own; the embedded one keeps its report.
    void acPrintExecute();
    // The sensors whose rate of change at T is beyond CheckSpeed, in a warning box.
    void CheckChangeSpeed(TDateTime T);
    const ReportTable& dmReport() const { return m_dmReport; }
    ReportTemplate& frReport() { return m_frReport; }
    QAction* acPreview = nullptr;  // "Протокол состояния"
    QAction* acPevewErr = nullptr; // "Протокол состояния (Ошибки)"
    QAction* acPrevewSelTemp = nullptr; // "Протокол состояния (с выбором температур)"
    QAction* acPrint = nullptr; // "Печать сохранённого протокола..."
    QAction* acColorPrint = nullptr; // stored check
    QAction* acSortByNo = nullptr;   // stored check, radio partner of acSortByMB
    QAction* acSortByMB = nullptr;
    QAction* miCheckChangeSpeed = nullptr; // hidden item of pmArcTM
    QWidget* tsPreView = nullptr;          // "Предпросмотр"
    ReportPreview* frPreview1 = nullptr;

    // --- Export and import (FMainExport.cpp) ---
    // "Импорт данных...": the archive replaced by the rows of Params.DBTable under a progress
    // window; returns when the window has closed and its worker has ended.
    void acImportExecute();
    // "Параметры экспорта/импорта ...": the table dialog; its fields reach Params on OK.
    void acSelExportDBExecute();
    // How often the progress windows are told the row count; 0 makes every row a step that waits
    // for the main thread (tests stop a command at an exact row with it).
    void SetProgressReportInterval(std::chrono::milliseconds interval) {
        m_progressInterval = interval;
    }
    // How long the export, the import and the table dialog wait for the database (tests shorten
    // them); the dialog's own command time-out is kDialogCommandTimeout unless set here.
    void SetDatabaseTimeouts(const DbTimeouts& timeouts, std::chrono::milliseconds dialogCommand) {
        m_dbTimeouts = timeouts;
        m_dialogCommandTimeout = dialogCommand;
    }
    QAction* acExport = nullptr; // "Экспорт данных...", always enabled
    QAction* acImport = nullptr; // "Импорт данных...", always enabled

protected:
    // --- Hooks: steps that other parts of the window fill in ---
    // Takes (true) or releases the serial port.
    virtual void SetPortActive(bool active);
    // "Основной": brings the main page to front.
    virtual void acMainViewExecute();
    // Applies HardConfig to the views and rebuilds the silo bodies (reads "SiloBins.ini").
    virtual void ApplyHardConfig();
    virtual void ApplyChartSettings();
    // Reads Params.DataFile into the silo bodies; a read error becomes a log line there.
    virtual void LoadDataFile();
    // Repaints the cable grid and the sensor grid.
    virtual void RepaintGrids();
    // Lays out the cable grid; posted to the window after it is first shown.
    virtual void WMResizeGrid();
    // Builds the port menu from the serial ports of the system.
    virtual void BuildPortMenu();
    // "Сохранить": writes Params.DataFile; nothing while acSaveDAT is disabled. A failed write
    // is logged and raises ESaveFailed, so the command that asked for the save stops.
    virtual void acSaveDATExecute();
    // "Сохранить как...": false when the operator cancelled the file choice; a failed write as
    // in acSaveDATExecute.
    virtual bool SaveAsDAT();
    // "Сохранить" to the data file, or "Сохранить как..." when it has no name: false when that
    // file choice was cancelled.
    bool SaveOrSaveAs();
    // Writes "SiloBins.ini" when silo bodies exist (a failed write is logged), then frees them.
    virtual void FreeSiloBins();
    // An entry of the poll-time list is chosen.
    virtual bool PollTimeSelected() const;
    // Settings dialogs: the averaged points of every sensor of the shown silo body rebuilt
    // (TTIT::Recalc), the poll-time list rebuilt and its entry applied, the Tmax label refreshed.
    virtual void RecalcShownSiloBin();
    virtual void RefreshSelection();
    virtual void ShowMaxT();
    // Data files: the data-file panel of the status bar shows Params.DataFile; the cable grid's
    // current cell is selected again (refreshing the sensor grid, the chart and the poll-time
    // list); the poll-time list is emptied; the time of its first selected entry; the export
    // to the archive database.
    virtual void ShowDataFileName();
    virtual void ReselectCurrentCell();
    virtual void ClearPollTimes();
    virtual std::optional<TDateTime> SelectedPollTime() const;
    virtual void acExportExecute();
    // Where a data file is written: `write` runs on a worker while the window keeps painting;
    // returns when it has ended and lets its exception through.
    virtual void RunDataFileWrite(const std::function<void()>& write);

    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateSettingsCommands(); // FMainSettings.cpp
    void CreateFileCommands();     // FMainFiles.cpp
    void CreateMainPage();         // FMainGrid.cpp
    void FinishSave(const DataFileCommands::Saved& saved);
    // Runs a command of the menu "Файл"; a save of it that failed is shown in a box with the file
    // and the reason, which the log alone would keep from an operator with the error list hidden.
    void ShowingSaveFailure(const std::function<void()>& command);
    QAction* NewAction(const char* name, const QString& caption, const QString& hint = {});
    // Connects an administrator-only command; `handler` checks AdminRule itself.
    void AdminCommand(QAction* action, void (TfmMain::*handler)());

    void RestoreConfiguration();
    void AddAdministratorAfterFailedRead();
    void FillStoredProperties();
    void ApplyStoredProperties();
    void FormShow();
    void OfferBackup();
    bool CloseSequence();
    bool FormCloseQuery();
    enum class CloseSave { Written, Cancelled, Failed };
    CloseSave RunCloseSave(bool saveAs, std::string& failure);
    void SaveForSystemClose();
    void SaveConfiguration();
    void CloseWhenFree();
    void AppEvents1Idle();
    void CreateLogLists();
    void UpdateErrListVisibility();
    void CreateChart();
    void ApplyWorkAreaRule();

    void MenuLogin();
    void ReportWrongPassword();
    struct ChosenLogin {
        TUser* User = nullptr;
        QString Password;
    };
    std::optional<ChosenLogin> ChooseUser();
    void ReportWriteFailure(const std::exception& error);
    bool IsLastAdmin(const TUser& user) const;
    QWidget* BoxParent();

    std::unique_ptr<Prompts> m_prompts;
    std::unique_ptr<TCommPort> m_port;
    ConfigFile m_config;
    ConfigState m_state;
    MainWindowProperties m_mainProps;
    // The configuration file as it was on disk at start-up, for the backup; nothing when it did
    // not exist.
    std::optional<QByteArray> m_configAtStart;
    std::vector<QAction*> m_adminCommands; // enabled by the administrator rule alone

    SiloBinTree m_siloBins;
    DataFileCommands m_files{m_siloBins, Params};

    bool m_autosave = false;
    bool m_restoring = true;
    bool m_started = false;        // Startup has handed the window to the event loop
    bool m_closeRequested = false; // RequestClose: the system wants the program to end
    bool m_closing = false;        // the close sequence is running (a save may run events)
    bool m_closed = false;         // the close sequence has run
    bool m_destroyed = false;      // FormDestroy has run
    // What a close that the system asks for needs at the open-files limit: its save, its log
    // lines, its configuration and the libraries' pipes, a few at once, with room to spare.
    SpareDescriptors m_spareDescriptors{16};

    LogListModel* m_msgModel = nullptr;
    LogListModel* m_errModel = nullptr;
    std::unique_ptr<LogRouter> m_logRouter;
    int m_widestLine = 0; // pixels, the widest line drawn so far in either message list

    // --- Sensors, poll times, exchange actions (FMainSensors.cpp, FMainExchange.cpp) ---
    // Into Panel1, then the exchange commands; run by CreateMainPage.
    void CreateSensorViews();
    void CreateExchangeCommands();
    // The sensor grid's rows for `sensors` per cable (ApplyHardConfig); it drops its cable.
    void ApplySensorGridConfig(int sensors);
    // The sensor grid shows `dev` (the cable grid's selection).
    void ShowSensors(const TDev* dev);
    void ApplyAirTemperature(TDateTime time);
    void ApplySensorCorrection(const std::vector<SensorCorrection>& sensors, bool allDevices);
    enum class ExchangeScope { All, ShownSiloBin, Marked };
    void RunExchange(ExchangeScope scope);
    PollTimeModel* m_pollTimes = nullptr;
    PollWindowFactory m_pollWindowFactory;
    // While AfterExchange selects the marked cells one by one, the poll-time list waits for the
    // one rebuild at its end.
    bool m_deferRefresh = false;

    // --- Port menu and status bar (FMainPort.cpp) ---
    void CreatePortCommands();
    void FillPortMenu(QMenu& menu, QActionGroup*& group);
    void ShowPortPanels(const QString& speedPrefix);
    void ShowPortPanel();
    void ShowPortClosedByItself();
    PortHandover* m_handover = nullptr; // child of the window
    QActionGroup* m_miPortGroup = nullptr;
    QActionGroup* m_pmPortGroup = nullptr;
    std::function<bool(std::vector<int>&)> m_portList;
    bool m_leftSinceStartup = false; // the application was inactive after the first show
    bool m_panelShowsOpen = false;   // panel 0 last showed the port open
    // SetHandoverWaitForTesting
    std::optional<int> m_handoverWaitMs;

    // --- Main page and cable grid (FMainGrid.cpp) ---
    bool SaveBeforeRebuild();
    void UpdateAirTempVisibility();
    HardConfig m_appliedHard; // the configuration the views and silo bodies were last built from

    // --- Reports (FMainReport.cpp) ---
    void CreateReportCommands();
    void ReportCommandsUpdate();
    // Brings a page to front for a command: the page change does not also build the report.
    void ShowPageByCommand(QWidget* page);
    void ReportPageChanged();
    ReportTable m_dmReport;
    ReportTemplate m_frReport;
    bool m_pageByCommand = false;

    // --- Export and import (FMainExport.cpp) ---
    void CreateExportCommands();
    // A failed export or import: one error line and one box.
    void ReportDatabaseFailure(const QString& what, const std::string& reason);
    std::chrono::milliseconds m_progressInterval{25};
    DbTimeouts m_dbTimeouts;
    std::chrono::milliseconds m_dialogCommandTimeout = kDialogCommandTimeout;
};
