// The sensor grid, the poll-time list and the outside-air label: TfmMain's part that shows the
// selected cable's sensors and the elevator as it was at a chosen poll.
#include "ui/FMain.h"

#include "model/Parameters.h"
#include "model/tree/ModelLock.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"
#include "model/tree/Temperature.h"
#include "ui/Guarded.h"
#include "ui/dialogs/SettingsCommands.h"
#include "ui/grids/CableGridView.h"
#include "ui/grids/PollTimeListView.h"
#include "ui/grids/SensorGridDelegate.h"
#include "ui/grids/SensorGridView.h"
#include "ui/models/CableGridModel.h"
#include "ui/models/PollTimeList.h"
#include "ui/models/PollTimeModel.h"
#include "ui/models/SensorGridModel.h"

#include <QAction>
#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>

namespace {

const QString kAirPrefix = QStringLiteral("Температура наружного воздуха: ");
const QString kAirNoData = QStringLiteral("Температура наружного воздуха - нет данных");

// The cables of the cable grid in its walk: column by column, and within a column row by row.
std::vector<const TDev*> GridWalk(const CableGridModel& cables) {
    std::vector<const TDev*> devs;
    devs.reserve(std::size_t(cables.columnCount()) * std::size_t(cables.rowCount()));
    for (int c = 0; c < cables.columnCount(); ++c)
        for (int r = 0; r < cables.rowCount(); ++r)
            devs.push_back(cables.DevAt(r, c));
    return devs;
}

// The first selected row of the list; -1 without one.
int FirstSelectedRow(const QAbstractItemView& list) {
    int first = -1;
    for (const QModelIndex& index : list.selectionModel()->selectedIndexes())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

} // namespace

void TfmMain::CreateSensorViews() {
    m_pollTimes = new PollTimeModel(this);

    grTIT = new SensorGridView(Panel1);
    grTIT->setObjectName("grTIT");
    grTIT->Painter().SetDrawGate([this] { return !IsRestoring(); });
    connect(grTIT, &SensorGridView::RowSelected, this,
            guarded([this](int row) { grTITSelectCell(1, row); }));
    connect(grTIT, &SensorGridView::CorrectionRequested, this, guarded([this] { grTITMouseUp(); }));

    lbExchgTime = new PollTimeListView(Panel1);
    lbExchgTime->setObjectName("lbExchgTime");
    lbExchgTime->setModel(m_pollTimes);
    // A click and a keyboard move alike choose the entry.
    connect(lbExchgTime->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            guarded([this] { lbExchgTimeClick(); }));
    connect(lbExchgTime, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        pmArcTM->popup(lbExchgTime->viewport()->mapToGlobal(pos));
    });
    // Exactly as the menu item: a disabled command does nothing.
    connect(lbExchgTime, &PollTimeListView::DeleteReleased, this, [this] {
        if (acDelTM->isEnabled())
            acDelTM->trigger();
    });

    auto* layout = new QHBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grTIT, 0, Qt::AlignTop);
    layout->addWidget(lbExchgTime, 1);

    CreateExchangeCommands();
}

void TfmMain::ApplySensorGridConfig(int sensors) {
    grTIT->SetRows(sensors);
}

void TfmMain::ShowSensors(const TDev* dev) {
    grTIT->SetDev(dev);
}

void TfmMain::grTITSelectCell(int c, int r) {
    if (c != 1 || !grTIT->Sensors().SensorAt(r))
        return;
    QItemSelectionModel& selection = *lbExchgTime->selectionModel();
    const int p = std::max(FirstSelectedRow(*lbExchgTime), 0);
    m_pollTimes->SetEntries(BuildPollTimes(GridWalk(grDT->Cables())));
    if (p >= m_pollTimes->rowCount())
        return; // nothing selected: the current values stay
    {
        const QSignalBlocker blocker(selection);
        selection.setCurrentIndex(m_pollTimes->index(p), QItemSelectionModel::ClearAndSelect);
    }
    lbExchgTime->viewport()->update();
    lbExchgTimeClick();
}

void TfmMain::lbExchgTimeClick() {
    const std::optional<TDateTime> time = SelectedPollTime();
    if (!time)
        return;
    ApplyPollTime(m_siloBins, *time, ReadingRulesOf(Params));
    RepaintGrids();
    ApplyAirTemperature(*time);
}

void TfmMain::ApplyAirTemperature(TDateTime time) {
    if (!Params.Hard.HasAirSensor())
        return;
    QString text = kAirNoData;
    if (const TTIT* air = FindAirSensor(m_siloBins, Params.Hard)) {
        std::optional<double> value;
        {
            ModelReadGuard guard;
            if (const ArchPoint* point = FindPointAt(air->Avg(), time))
                value = point->Value;
        }
        if (value)
            text = kAirPrefix + TemperatureText(*value);
    }
    lbAirTemp->setText(text);
}

// The grids' display rule, with "???" for no data and the unit after a believable reading.
QString TfmMain::TemperatureText(double value) const {
    if (value == kNoData)
        return QStringLiteral("???");
    const QString text = QString::fromStdString(::TemperatureText(Params.Decimals, value));
    if (value < kShortCircuitT || value > kBreakT)
        return text; // "КЗ", "Х"
    return text + QStringLiteral("°C");
}

void TfmMain::RefreshSelection() {
    if (m_deferRefresh)
        return;
    grTITSelectCell(1, grTIT->CurrentRow());
    RepaintGrids();
}

bool TfmMain::PollTimeSelected() const {
    return SelectedPollTime().has_value();
}

std::optional<TDateTime> TfmMain::SelectedPollTime() const {
    const int row = FirstSelectedRow(*lbExchgTime);
    if (row < 0 || row >= m_pollTimes->rowCount())
        return std::nullopt;
    return m_pollTimes->Entries()[std::size_t(row)].Time;
}

void TfmMain::ClearPollTimes() {
    m_pollTimes->Clear();
}

void TfmMain::ReselectCurrentCell() {
    const QModelIndex current = grDT->currentIndex();
    if (current.isValid())
        grDT->SelectCell(current.column() + 1, current.row() + 1);
    else
        grDT->SelectCell(1, 1);
}

// The caller refreshes the views (RefreshSelection) once the points are rebuilt.
void TfmMain::RecalcShownSiloBin() {
    const ReadingRules rules = ReadingRulesOf(Params);
    for (const TDev* dev : GridWalk(grDT->Cables())) {
        if (!dev)
            continue;
        for (int i = 0; i < dev->TITCount(); ++i)
            dev->GetTIT(i)->Recalc(rules);
    }
}

// Rows 1 to 6 of the dialog are sensors 0 to 5 of the sensor grid's cable, as far as the grid
// has rows that refer to sensors; the rest stay hidden.
void TfmMain::grTITMouseUp() {
    const SensorGridModel& grid = grTIT->Sensors();
    std::vector<SensorCorrection> sensors;
    for (int i = 0; i < TfmDetalTIT::kRows; ++i) {
        const TTIT* tit = grid.SensorAt(grid.rowCount() - 1 - i);
        if (!tit)
            break;
        sensors.push_back({tit->DT(), tit->K(), tit->R0()});
    }
    const std::optional<DetalTITResult> result = RunDetalTIT(prompts(), sensors, this);
    if (!result)
        return;
    ApplySensorCorrection(result->Sensors, result->AllDevices);
    RepaintGrids();
}

// The corrections count for readings made afterwards; values and points already held stay.
void TfmMain::ApplySensorCorrection(const std::vector<SensorCorrection>& sensors, bool allDevices) {
    const SensorGridModel& grid = grTIT->Sensors();
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        if (TTIT* tit = grid.SensorAt(grid.rowCount() - 1 - int(i)))
            tit->SetCalibration(sensors[i].DT, sensors[i].K, sensors[i].R0);
    }
    if (!allDevices)
        return;
    // The source is the cable at the cable grid's selected cell; without one there is nothing
    // to copy.
    const TDev* source = grDT->Cables().DevAt(grDT->currentIndex());
    if (!source)
        return;
    for (const TSiloBin* bin : m_siloBins) {
        for (int d = 0; d < bin->DevCount(); ++d) {
            TDev& dev = bin->GetDev(d);
            if (!dev.Selected() || &dev == source)
                continue;
            for (int t = 0; t < dev.TITCount(); ++t) {
                const TTIT* from = source->GetTIT(t);
                if (!from)
                    break;
                dev.GetTIT(t)->SetCalibration(from->DT(), from->K(), from->R0());
            }
        }
    }
}
