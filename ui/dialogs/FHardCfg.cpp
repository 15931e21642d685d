/*
 * Implements the hardware configuration dialog. It holds the counts of silo bodies, local blocks,
 * cables and sensors, a grid showing which local blocks sit in which silo body, and the
 * outside-air sensor's coordinates. HardCfgRules in m_rules holds the working state. The grid
 * model draws every cell from it, and the slots forward each edit to it and then reset the model.
 * FormShow loads the HardConfig before the change signals are connected. An accepted done writes
 * the rules back, first warning about silo bodies left without blocks. ExecuteHardCfg runs the
 * dialog modally and calls apply after an accept.
 */
#include "ui/dialogs/FHardCfg.h"

#include "model/config/ConfigPaths.h"
#include "ui/Fonts.h"
#include "ui/Prompts.h"
#include "ui/dialogs/DualListDialog.h"
#include "ui/dialogs/OkCancelButtons.h"
#include "ui/dialogs/RefusedNumbers.h"
#include "ui/dialogs/WholeSpinBox.h"
#include "ui/grids/TurnedLabel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Object name and placement section.
constexpr char kSection[] = "TfmHardCfg";
// Fixed height of every grid row.
constexpr int kRowHeight = 15;      // pixels
constexpr int kGridFontPixels = 11; // bold

QFont GridFont() {
    QFont font = UiFont(u"Tahoma", kGridFontPixels);
    font.setBold(true);
    return font;
}

// Paints a cell as a flat fill in its background colour with its text centred: the grid has no
// selection, focus frame or grid-line styling of its own.
class PlainCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Ignores the style's item state, so no selection highlight or focus frame is painted; text
    // takes the palette's window-text colour.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QColor>());
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::WindowText));
        painter->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

// The minimum of 1 keeps every count at one or more.
QSpinBox* CountSpin(QWidget* parent, const char* name, int maximum) {
    auto* spin = new WholeSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(1, maximum);
    return spin;
}

// Entries are numbered from 1, while the index, like the stored coordinate, counts from 0.
void FillAirList(QComboBox& list, int count, int selected) {
    QStringList entries;
    for (int number = 1; number <= count; ++number)
        entries << QStringLiteral("№ %1").arg(number);
    list.addItems(entries);
    // An index of -1 or beyond the list selects nothing.
    list.setCurrentIndex(selected >= 0 && selected < count ? selected : -1);
}

} // namespace

// A full model reset makes views query every cell again, which is how the grid redraws after a
// change to the rules.
void HardCfgGridModel::Reset(int columns, int rows) {
    beginResetModel();
    m_columns = columns;
    m_rows = rows;
    endResetModel();
}

// Flat table: no index has children.
int HardCfgGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int HardCfgGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant HardCfgGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // Every role is derived from the rules' cell for this column and row, so the model itself
    // keeps only the two sizes.
    const HardCfgCell cell = m_rules.Cell(index.column(), index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cell.Text;
    case Qt::BackgroundRole:
        // Marked cells use kLime; the others take the application's button colour.
        return cell.Lime ? QColor(kLime) : QApplication::palette().color(QPalette::Button);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

// An empty configFile selects the default configuration file for the placement.
TfmHardCfg::TfmHardCfg(Prompts& prompts, HardConfig& hard, QWidget* parent, std::string configFile)
    : QDialog(parent), m_prompts(prompts), m_hard(hard),
      m_placement(configFile.empty() ? ConfigFileName() : std::move(configFile), kSection) {
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Конфигурация"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    // All three page captions in full: the dialog is never narrower than its tab bar.
    PageControl1->setUsesScrollButtons(false);

    // The counts. The two that reshape the placement act on Enter, focus-out and the arrows
    // only: typing "10" over "6" must not pass through 1 and drop silo bodies 2 to 6.
    taHard = new QWidget;
    taHard->setObjectName("taHard");
    edSilCount = CountSpin(taHard, "edSilCount", HardConfig::kMaxSiloBins);
    edBinCount = CountSpin(taHard, "edBinCount", HardConfig::kMaxBlocks);
    edDevCount = CountSpin(taHard, "edDevCount", HardConfig::kMaxCablesPerBlock);
    edTITCount = CountSpin(taHard, "edTITCount", HardConfig::kMaxSensorsPerCable);
    auto* counts = new QFormLayout(taHard);
    counts->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    counts->addRow(QStringLiteral("Число обслуживаемых силкорпусов"), edSilCount);
    counts->addRow(QStringLiteral("Общее число местных блоков"), edBinCount);
    counts->addRow(QStringLiteral("Число подвесок в местном блоке"), edDevCount);
    counts->addRow(QStringLiteral("Число термодатчиков в подвеске"), edTITCount);
    PageControl1->addTab(taHard, QStringLiteral("Конфигурация оборудования"));

    // The placement grid.
    taPlacement = new QWidget;
    taPlacement->setObjectName("taPlacement");
    grSiloBins = new QTableView(taPlacement);
    grSiloBins->setObjectName("grSiloBins");
    // The model reads m_rules by reference; it is parented to the grid and painted through the
    // plain delegate.
    GridModel = new HardCfgGridModel(m_rules, grSiloBins);
    grSiloBins->setModel(GridModel);
    grSiloBins->setItemDelegate(new PlainCellDelegate(grSiloBins));
    grSiloBins->horizontalHeader()->hide();
    grSiloBins->verticalHeader()->hide();
    // The minimum section sizes are lowered to 1 so rows can be 15 pixels high and narrow columns
    // still fit.
    grSiloBins->verticalHeader()->setMinimumSectionSize(1);
    grSiloBins->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grSiloBins->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grSiloBins->horizontalHeader()->setMinimumSectionSize(1);
    grSiloBins->setFont(GridFont());
    // Read-only and unfocusable: cells change only through the context menu and the double-click
    // list dialog.
    grSiloBins->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grSiloBins->setSelectionMode(QAbstractItemView::NoSelection);
    grSiloBins->setFocusPolicy(Qt::NoFocus);
    // The filter on the viewport catches mouse presses; the filter on the view itself catches
    // resizes.
    grSiloBins->viewport()->installEventFilter(this);
    grSiloBins->installEventFilter(this);
    N1 = new QAction(QStringLiteral("Разместить все МБ по всем СК поровну (по возрастанию № МБ)"),
                     grSiloBins);
    N1->setObjectName("N1");
    N3 = new QAction(QStringLiteral("Разместить все МБ по всем СК поровну (по убыванию № МБ)"),
                     grSiloBins);
    N3->setObjectName("N3");
    auto* separator = new QAction(grSiloBins);
    separator->setSeparator(true);
    N2 = new QAction(QStringLiteral("Очистить все силкорпуса"), grSiloBins);
    N2->setObjectName("N2");
    // With ActionsContextMenu, the right-click menu lists these actions in this order.
    grSiloBins->addActions({N1, N3, separator, N2});
    grSiloBins->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(N1, &QAction::triggered, this, [this] {
        // Spreads the blocks over the counts now in the spin boxes, which need not match the
        // HardConfig yet.
        m_rules.SpreadAscending(edBinCount->value(), edSilCount->value());
        Redraw();
    });
    connect(N3, &QAction::triggered, this, [this] {
        m_rules.SpreadDescending(edBinCount->value(), edSilCount->value());
        Redraw();
    });
    connect(N2, &QAction::triggered, this, [this] {
        m_rules.Clear();
        Redraw();
    });
    auto* heading = new QLabel(QStringLiteral("Силкорпуса"), taPlacement);
    heading->setAlignment(Qt::AlignCenter);
    auto* placement = new QGridLayout(taPlacement);
    placement->addWidget(heading, 0, 1);
    auto* blocksCaption = new TurnedLabel(QStringLiteral("Местные блоки"), taPlacement);
    const QFontMetrics captionMetrics(blocksCaption->font());
    // The turned label runs vertically: its width fits one line height and its height fits the
    // text's advance, each with 4 pixels to spare.
    blocksCaption->setFixedWidth(captionMetrics.height() + 4);
    blocksCaption->setMinimumHeight(captionMetrics.horizontalAdvance(blocksCaption->Text()) + 4);
    placement->addWidget(blocksCaption, 1, 0);
    placement->addWidget(grSiloBins, 1, 1);
    PageControl1->addTab(taPlacement, QStringLiteral("Размещение местных блоков в силкорпусах"));

    // The outside-air sensor.
    taAir = new QWidget;
    taAir->setObjectName("taAir");
    chUseAirTemp = new QCheckBox(QStringLiteral("Измеряющий температуру датчик"), taAir);
    chUseAirTemp->setObjectName("chUseAirTemp");
    cbAirMB = new QComboBox(taAir);
    cbAirMB->setObjectName("cbAirMB");
    cbAirDev = new QComboBox(taAir);
    cbAirDev->setObjectName("cbAirDev");
    cbAirTIT = new QComboBox(taAir);
    cbAirTIT->setObjectName("cbAirTIT");
    auto* air = new QFormLayout(taAir);
    // Each list as wide as its longest entry, refilled whenever the page is opened.
    air->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    for (QComboBox* list : {cbAirMB, cbAirDev, cbAirTIT})
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    air->addRow(chUseAirTemp);
    air->addRow(QStringLiteral("Местный блок"), cbAirMB);
    air->addRow(QStringLiteral("Подвеска"), cbAirDev);
    air->addRow(QStringLiteral("Датчик"), cbAirTIT);
    PageControl1->addTab(taAir, QStringLiteral("Температура наружного воздуха"));

    JvBitBtn1 = SaveButton(*this);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(JvBitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(bar);
    // The default size and centring hold unless Restore finds a stored placement.
    resize(740, 420);
    CentreOnScreen(*this);
    m_placement.Restore(*this, true);

    // Loads the configuration before the signals below are connected, so none of the loading steps
    // runs a slot a second time.
    FormShow();

    connect(edSilCount, &QSpinBox::valueChanged, this, &TfmHardCfg::edSilCountChange);
    connect(edBinCount, &QSpinBox::valueChanged, this, &TfmHardCfg::edBinCountChange);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfmHardCfg::PageControl1Change);
    connect(chUseAirTemp, &QCheckBox::toggled, this, &TfmHardCfg::chUseAirTempClick);
    // Only the operator's choice sets a coordinate, never a selection made by the program.
    connect(cbAirMB, &QComboBox::activated, this, [this](int index) { m_rules.FAirMB = index; });
    connect(cbAirDev, &QComboBox::activated, this, [this](int index) { m_rules.FAirDev = index; });
    connect(cbAirTIT, &QComboBox::activated, this, [this](int index) { m_rules.FAirTIT = index; });
}

HardCounts TfmHardCfg::Counts() const {
    // Taken from the spin boxes, in the order silo bodies, blocks, cables, sensors.
    return {edSilCount->value(), edBinCount->value(), edDevCount->value(), edTITCount->value()};
}

// The opening steps, run explicitly and in this order with no change signal connected yet:
// a spin box signals only a real change, so setting it would not run the rules by itself.
void TfmHardCfg::FormShow() {
    edSilCount->setValue(m_hard.SiloBinCount());
    edBinCount->setValue(m_hard.BlockCount);
    edDevCount->setValue(m_hard.CablesPerBlock);
    edTITCount->setValue(m_hard.SensorsPerCable);
    chUseAirTemp->setChecked(m_hard.HasAirSensor());
    // Called directly because setChecked emits toggled only on a change and the slot is not
    // connected yet. The air coordinates are set after it, so the stored values replace whatever
    // AirUsedChanged leaves in them.
    chUseAirTempClick();
    m_rules.FAirMB = m_hard.AirBlock;
    m_rules.FAirDev = m_hard.AirCable;
    m_rules.FAirTIT = m_hard.AirSensor;
    PageControl1->setCurrentIndex(0);
    edBinCountChange(); // sizes the placement and the grid to both counts
    // Loaded only after the grid has been sized to the counts.
    m_rules.LoadPlacement(m_hard);
    Redraw();
    // Leaves the grid with no current cell.
    grSiloBins->clearSelection();
    grSiloBins->setCurrentIndex({});
}

void TfmHardCfg::edSilCountChange() {
    m_rules.SiloCountChanged(edSilCount->value());
    // Columns follow the silo count; the row count is kept.
    GridModel->Reset(edSilCount->value(), GridModel->rowCount());
    FitColumns();
}

void TfmHardCfg::edBinCountChange() {
    // One row more than the block count. Rows are set first, because edSilCountChange keeps the
    // row count.
    GridModel->Reset(GridModel->columnCount(), edBinCount->value() + 1);
    m_rules.BlockCountChanged(edSilCount->value());
    edSilCountChange();
}

void TfmHardCfg::FitColumns() {
    const int columns = GridModel->columnCount();
    // The width comes from HardCfgRules, using the grid's current width, the column count and the
    // advance of the two-digit sample "99".
    const int width = HardCfgRules::ColumnWidth(
        grSiloBins->width(), columns, QFontMetrics(grSiloBins->font()).horizontalAdvance("99"));
    for (int column = 0; column < columns; ++column)
        grSiloBins->setColumnWidth(column, width);
}

void TfmHardCfg::Redraw() {
    // The sizes stay the same; the reset only makes the view fetch every cell again.
    GridModel->Reset(GridModel->columnCount(), GridModel->rowCount());
    FitColumns();
}

bool TfmHardCfg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grSiloBins) {
        // The column width follows the grid's width.
        if (event->type() == QEvent::Resize)
            FitColumns();
        // Returns false so the view still handles its own resize.
        return false;
    }
    if (watched == grSiloBins->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // A press of any button updates the chosen column, and a press outside the cells
            // clears it.
            const QModelIndex index =
                grSiloBins->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            m_rules.ChosenColumn =
                index.isValid() ? std::optional<int>(index.column()) : std::nullopt;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            grSiloBinsDblClick();
            // Consumed, so the view does not handle the double-click itself; the press before it
            // has already set the chosen column.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmHardCfg::grSiloBinsDblClick() {
    // Nothing happens when the last press was outside the cells.
    if (!m_rules.ChosenColumn)
        return;
    const int column = *m_rules.ChosenColumn;
    TDualListDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Местные блоки в силкорпусе №%1").arg(column + 1));
    std::vector<int> placed;
    // A column beyond the stored silo bodies starts with no placed blocks.
    if (column < int(m_rules.FSilos.size()))
        placed.assign(m_rules.FSilos[size_t(column)].begin(), m_rules.FSilos[size_t(column)].end());
    // The available side comes from the rules for the current block count, and BlockText names
    // each entry.
    dialog.SetItems(m_rules.Available(edBinCount->value()), placed, &HardCfgRules::BlockText);
    if (m_prompts.Exec(dialog) != QDialog::Accepted)
        return;
    // Only an accepted list changes the column's blocks.
    m_rules.SetSiloBlocks(column, dialog.Placed());
    Redraw();
}

void TfmHardCfg::PageControl1Change(int index) {
    // The air lists are refilled only when the air page is opened, so they follow counts changed
    // on the first page.
    if (PageControl1->widget(index) != taAir)
        return;
    for (QComboBox* list : {cbAirMB, cbAirDev, cbAirTIT})
        list->clear();
    // A selection set by the program emits no activated signal, so the stored coordinates stay as
    // they were, even when out of range and shown as no selection.
    FillAirList(*cbAirMB, edBinCount->value(), m_rules.FAirMB);
    FillAirList(*cbAirDev, edDevCount->value(), m_rules.FAirDev);
    FillAirList(*cbAirTIT, edTITCount->value(), m_rules.FAirTIT);
    // Applies the checkbox again, clearing the selections just made when the sensor is unused.
    chUseAirTempClick();
}

void TfmHardCfg::chUseAirTempClick() {
    const bool used = chUseAirTemp->isChecked();
    for (QComboBox* list : {cbAirMB, cbAirDev, cbAirTIT}) {
        list->setEnabled(used);
        if (!used)
            list->setCurrentIndex(-1);
    }
    m_rules.AirUsedChanged(used);
}

void TfmHardCfg::done(int result) {
    if (result == Accepted) {
        // The silo bodies the rules report as emptied against the current HardConfig are listed,
        // numbered from 1 for display.
        const std::vector<int> emptied = m_rules.EmptiedSiloBins(m_hard);
        if (!emptied.empty()) {
            QStringList numbers;
            for (const int siloBin : emptied)
                numbers << QString::number(siloBin + 1);
            const QString text =
                (emptied.size() == 1
                     ? QStringLiteral("Силкорпус № %1 останется без местных блоков: номера "
                                      "силосов и калибровки его термоподвесок будут потеряны.")
                     : QStringLiteral("Силкорпуса № %1 останутся без местных блоков: номера "
                                      "силосов и калибровки их термоподвесок будут потеряны."))
                    .arg(numbers.join(QStringLiteral(", "))) +
                QStringLiteral("\nСохранить конфигурацию?");
            // A refusal returns without QDialog::done, so the dialog stays open with its edits and
            // the placement unsaved.
            if (!m_prompts.Ask(this, PromptIcon::Warning, text))
                return;
        }
        // On acceptance, the rules and the spin-box counts are written into the HardConfig here.
        m_rules.WriteTo(m_hard, Counts());
    }
    m_placement.Save(*this);
    QDialog::done(result);
}

void ExecuteHardCfg(Prompts& prompts, HardConfig& hard, const std::function<void()>& apply,
                    QWidget* parent, std::string configFile) {
    int result = QDialog::Rejected;
    {
        // Scoped so that the dialog, having saved its placement in done, is destroyed before apply
        // runs.
        TfmHardCfg dialog(prompts, hard, parent, std::move(configFile));
        TellRefusedNumbers(dialog, prompts);
        result = prompts.Exec(dialog);
    }
    // apply may be empty; it runs only after an accept.
    if (result == QDialog::Accepted && apply)
        apply();
}
