#pragma once

#include "ui/FormPlacement.h"
#include "ui/dialogs/HardCfgRules.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>
#include <string>

class Prompts;
class QAction;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;

// The placement grid's cells, straight from the working copy: one column per silo body, row 0
// the silo-body number, then one row per local block.
class HardCfgGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HardCfgGridModel(const HardCfgRules& rules, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_rules(rules) {}

    // Takes the new shape and redraws every cell.
    void Reset(int columns, int rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the cell's text; BackgroundRole: lime or the button face.
    QVariant data(const QModelIndex& index, int role) const override;

    static constexpr QRgb kLime = 0x00FF00;

private:
    const HardCfgRules& m_rules;
    int m_columns = 0;
    int m_rows = 0;
};

// "Конфигурация": the counts of silo bodies, local blocks, cables and sensors, the placement of
// the local blocks in the silo bodies and the outside-air sensor. It works on a copy; only
// "Сохранить" writes `hard`, after asking when a silo body that had blocks would be left without
// any (its cables would lose their silo numbers and calibration at the next write). The dialog
// keeps its placement in the configuration file (section "TfmHardCfg").
class TfmHardCfg : public QDialog {
    Q_OBJECT
public:
    // `configFile`: empty for ConfigFileName().
    TfmHardCfg(Prompts& prompts, HardConfig& hard, QWidget* parent = nullptr,
               std::string configFile = {});

    const HardCfgRules& Rules() const { return m_rules; }
    HardCounts Counts() const;

    QTabWidget* PageControl1 = nullptr;
    QWidget* taHard = nullptr;
    QWidget* taPlacement = nullptr;
    QWidget* taAir = nullptr;
    QSpinBox* edSilCount = nullptr;
    QSpinBox* edBinCount = nullptr;
    QSpinBox* edDevCount = nullptr;
    QSpinBox* edTITCount = nullptr;
    QTableView* grSiloBins = nullptr;
    HardCfgGridModel* GridModel = nullptr;
    QAction* N1 = nullptr; // spread ascending
    QAction* N3 = nullptr; // spread descending
    QAction* N2 = nullptr; // clear
    QCheckBox* chUseAirTemp = nullptr;
    QComboBox* cbAirMB = nullptr;
    QComboBox* cbAirDev = nullptr;
    QComboBox* cbAirTIT = nullptr;
    QPushButton* JvBitBtn1 = nullptr; // "Сохранить"

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void edSilCountChange();
    void edBinCountChange();
    void grSiloBinsDblClick();
    void PageControl1Change(int index);
    void chUseAirTempClick();
    void Redraw();
    void FitColumns();

    Prompts& m_prompts;
    HardConfig& m_hard;
    HardCfgRules m_rules;
    DialogPlacement m_placement;
};

// The command "Установка конфигурации...": runs the dialog and, when it closes with
// "Сохранить", calls `apply` (the main window's rebuild from the new configuration).
void ExecuteHardCfg(Prompts& prompts, HardConfig& hard, const std::function<void()>& apply,
                    QWidget* parent = nullptr, std::string configFile = {});
