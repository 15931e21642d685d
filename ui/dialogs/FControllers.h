#pragma once

#include "ui/dialogs/ControllerRules.h"
#include "ui/FormPlacement.h"
#include "ui/dialogs/ControllerService.h"
#include "ui/dialogs/DecimalSpinBox.h"

#include <QDialog>
#include <QMap>

#include <array>
#include <functional>
#include <optional>

class QAbstractSpinBox;
class QAction;
class QDateEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

// "Используемое оборудование": the poll mode with the poll and archive settings, copied in and
// out by the caller, and the controller service commands, which act at once through `service`.
// A failed command ends its button's work as an error line; the dialog stays open, its fields kept.
// The dialog keeps its placement in the configuration file (section "TfmControllers").
class TfmControllers final : public QDialog {
    Q_OBJECT

public:
    // Asks "Установить текущее время компьютера?": true for Yes, false for No, nothing when the
    // question was ended without an answer (the system's close): then no command is sent.
    using AskFunction = std::function<std::optional<bool>(QWidget& parent, const QString& text)>;

    TfmControllers(ControllerService& service, AskFunction ask, QWidget* parent = nullptr);
    ~TfmControllers() override;

    void SetSettings(const ControllerSettings& settings);
    // The page shown is the mode.
    ControllerSettings Settings() const;

    ControllerParamValues Values() const;
    void SetValues(const ControllerParamValues& values);

    void ReadParameter(int number);
    void WriteParameter(int number);
    // 0 none, -1 the K field, else one of the twelve parameter numbers.
    int CurrentParam() const { return m_current; }
    // acReadUpdate, then acWriteUpdate.
    void UpdateActions();

    QTabWidget* PageControl = nullptr;
    QSpinBox* edRi = nullptr;
    QSpinBox* edCount = nullptr;
    QSpinBox* edPauseOn = nullptr;
    QSpinBox* edPauseOff = nullptr;
    QSpinBox* edPauseGetData = nullptr;
    QSpinBox* edTOSelect = nullptr;
    QSpinBox* edTOGetData = nullptr;
    QSpinBox* edAddr = nullptr;
    QTimeEdit* edTime = nullptr;
    QDateEdit* edDate = nullptr;
    QSpinBox* edClrTO = nullptr;
    QSpinBox* edMaxGet = nullptr;
    QSpinBox* ed332_1 = nullptr;
    QSpinBox* ed332_2 = nullptr;
    QSpinBox* ed300 = nullptr;
    QSpinBox* ed301 = nullptr;
    QSpinBox* ed302 = nullptr;
    QSpinBox* ed303 = nullptr;
    QSpinBox* ed304_1 = nullptr;
    QSpinBox* ed304_2 = nullptr;
    std::array<QSpinBox*, 6> ed305{};
    DecimalSpinBox* edK = nullptr;
    QPushButton* BitBtn2 = nullptr; // "Запрос адреса"
    QPushButton* BitBtn3 = nullptr; // "Установить адрес"
    QPushButton* BitBtn4 = nullptr; // "Запрос времени"
    QPushButton* BitBtn5 = nullptr; // "Установить время"
    QPushButton* BitBtn6 = nullptr; // "Очистить архив"
    QPushButton* BitBtn7 = nullptr; // "Считать все параметры"
    QPushButton* BitBtn8 = nullptr; // "Записать все параметры"
    QPushButton* btRead = nullptr;
    QPushButton* btWrite = nullptr;
    QPushButton* JvBitBtn1 = nullptr; // "Сохранить"
    QAction* acRead = nullptr;
    QAction* acWrite = nullptr;

    // Keeps the placement, then closes.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildSilosPage(QWidget& page);
    void BuildArchivePage(QWidget& page);
    // Makes `field` (and its line edit) set the current parameter when it takes the focus.
    void WatchParamField(QAbstractSpinBox& field, int number);
    QSpinBox* ParamField(int low, int high, int number);
    void ShowK();
    void edKExit();
    std::uint8_t Addr() const;

    ControllerService& m_service;
    AskFunction m_ask;
    int m_current = 0;
    QMap<QObject*, int> m_paramOf; // parameter field (and its line edit) -> parameter number
    DialogPlacement m_placement;
    QMetaObject::Connection m_focusWatch;
};
