// The main page's layout, the silo-body slider and the cable grid: TfmMain's part that shows one
// silo body at a time.
#include "ui/FMain.h"

#include "model/Parameters.h"
#include "model/files/SiloBinsFile.h"
#include "model/tree/TSiloBin.h"
#include "ui/Fonts.h"
#include "ui/Guarded.h"
#include "ui/grids/CableGridRules.h"
#include "ui/grids/CableGridView.h"
#include "ui/grids/SensorGridView.h"
#include "ui/grids/SiloBinSlider.h"
#include "ui/grids/TurnedLabel.h"
#include "ui/models/CableGridModel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

constexpr int kDetailWidth = 373;
constexpr int kTitleHeight = 36;

QFont SerifFont(int pixels, bool bold, bool italic) {
    QFont font = UiFont(u"Times New Roman", pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The topology the silo bodies are built from: a configuration that keeps it keeps them.
bool SameTopology(const HardConfig& a, const HardConfig& b) {
    return a.BlocksInSiloBins == b.BlocksInSiloBins && a.CablesPerBlock == b.CablesPerBlock &&
           a.SensorsPerCable == b.SensorsPerCable;
}

} // namespace

void TfmMain::CreateMainPage() {
    auto* page = new QHBoxLayout(tsMain);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* paGrid = new QWidget(tsMain);
    paGrid->setObjectName("paGrid");
    auto* grid = new QVBoxLayout(paGrid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    lSilBin = NewLabel(paGrid, "lSilBin", {});
    lSilBin->setFixedHeight(kTitleHeight);
    lSilBin->setAlignment(Qt::AlignCenter);
    lSilBin->setFont(SerifFont(32, true, true));
    auto* label1 = NewLabel(paGrid, "Label1", QStringLiteral("Подвески"));
    label1->setAlignment(Qt::AlignCenter);
    label1->setFont(SerifFont(19, false, true));
    grDT = new CableGridView(paGrid);
    grDT->setObjectName("grDT");
    grDT->SetBeep([this] { prompts().Beep(); });
    grDT->BindEditAction(*acEdit);
    connect(grDT, &CableGridView::CellSelected, this,
            guarded([this](int c, int r) { grDTSelectCell(c, r); }));
    auto* row = new QHBoxLayout;
    auto* blocksCaption = new TurnedLabel(QStringLiteral("Местные блоки"), paGrid); // JvLabel1
    blocksCaption->setFixedWidth(18);
    row->addWidget(blocksCaption);
    row->addWidget(grDT, 1);
    grid->addWidget(lSilBin);
    grid->addWidget(label1);
    grid->addLayout(row, 1);

    auto* paDetal = new QWidget(tsMain);
    paDetal->setObjectName("paDetal");
    paDetal->setFixedWidth(kDetailWidth);
    auto* detail = new QVBoxLayout(paDetal);
    detail->setContentsMargins(0, 0, 0, 0);
    lbAirTemp = NewLabel(paDetal, "lbAirTemp", QStringLiteral("Температура наружного воздуха"));
    lViewSilBin = NewLabel(paDetal, "lViewSilBin", QStringLiteral("Отображаемый силкорпус"));
    tbSelSilBin = new SiloBinSlider(paDetal);
    connect(tbSelSilBin, &QSlider::valueChanged, this, guarded([this] { tbSelSilBinChange(); }));
    lDevName = NewLabel(paDetal, "lDevName", {});
    lDevName->setFixedHeight(kTitleHeight);
    lDevName->setAlignment(Qt::AlignCenter);
    lDevName->setFont(SerifFont(24, false, true));
    lMaxT = NewLabel(paDetal, "lMaxT", QStringLiteral("Максимальная температура"));
    lMaxT->setAlignment(Qt::AlignCenter);
    lMaxT->setFont(SerifFont(16, true, false));
    Panel1 = new QWidget(paDetal);
    Panel1->setObjectName("Panel1");
    for (QWidget* w : {static_cast<QWidget*>(lbAirTemp), static_cast<QWidget*>(lViewSilBin),
                       static_cast<QWidget*>(tbSelSilBin), static_cast<QWidget*>(lDevName),
                       static_cast<QWidget*>(lMaxT)})
        detail->addWidget(w);
    detail->addWidget(Panel1, 1);

    page->addWidget(paGrid, 1);
    page->addWidget(paDetal);
    CreateSensorViews();
}

void TfmMain::FormResize() {
    if (IsRestoring())
        return;
    grDT->ResizeGrid();
}

void TfmMain::WMResizeGrid() {
    if (IsRestoring())
        return;
    grDT->SetDrawingEnabled(true);
    FormResize();
}

// The idle rule of the outside-air label: shown exactly while an outside-air sensor is
// configured; only a change acts.
void TfmMain::UpdateAirTempVisibility() {
    const bool show = Params.Hard.HasAirSensor();
    if (lbAirTemp->isHidden() == show)
        lbAirTemp->setVisible(show);
}

void TfmMain::RepaintGrids() {
    grDT->viewport()->update();
    grTIT->viewport()->update();
}

void TfmMain::ApplyHardConfig() {
    const HardConfig& hard = Params.Hard;
    // The same topology keeps the silo bodies, their measurements and marks. Before the first
    // build (start-up) the data file is read afterwards by the start-up itself.
    const bool built = m_siloBins.Count() > 0;
    const bool rebuild = !built || !SameTopology(m_siloBins.Hard(), hard);
    if (rebuild && built) {
        bool go = false;
        try {
            go = SaveBeforeRebuild();
        } catch (...) {
            Params.Hard = m_appliedHard;
            throw;
        }
        if (!go) {
            Params.Hard = m_appliedHard;
            return;
        }
    }
    m_appliedHard = hard;

    const int count = hard.SiloBinCount();
    {
        // Range and position change silently: the views are refreshed once, below.
        const QSignalBlocker blocker(tbSelSilBin);
        tbSelSilBin->setRange(1, std::max(count, 1));
        tbSelSilBin->setEnabled(count >= 2);
    }
    ShowMaxT();
    grDT->SetSensorsPerCable(hard.SensorsPerCable);
    grDT->SetBandColours(BandColoursOf(Params));
    ApplySensorGridConfig(hard.SensorsPerCable);

    if (rebuild) {
        // No view may keep a pointer into the tree that is about to be freed.
        grDT->Cables().ClearCables();
        RebuildSiloBins(m_siloBins, hard, SiloBinsPath());
        // The new silo bodies take the history of the data file by position, as at start-up, so
        // the next save does not replace the file with an emptied archive.
        if (built && !Params.DataFile.empty())
            m_files.Load();
    }
    tbSelSilBinChange();
}

// A new topology drops the measurements held in memory: unsaved ones are offered for saving
// first. False keeps the old configuration (Cancel, a cancelled file choice).
bool TfmMain::SaveBeforeRebuild() {
    if (!Modified())
        return true;
    switch (prompts().AskYesNoCancel(BoxParent(), PromptIcon::Warning,
                                     QStringLiteral("Результаты измерений не сохранены в "
                                                    "архивном файле!\n\nСохранить их перед "
                                                    "сменой конфигурации?"))) {
    case PromptAnswer::Cancel:
        return false;
    case PromptAnswer::No:
        return true;
    case PromptAnswer::Yes:
        break;
    }
    return SaveOrSaveAs();
}

void TfmMain::ShowMaxT() {
    lMaxT->setText(QStringLiteral("Максимальная температура %1 °C").arg(Params.Tmax));
}

void TfmMain::tbSelSilBinChange() {
    const int p = tbSelSilBin->value();
    lSilBin->setText(QStringLiteral("Силкорпус №%1").arg(p));
    lViewSilBin->setText(QStringLiteral("Отображаемый силкорпус: %1").arg(p));

    const HardConfig& hard = Params.Hard;
    std::vector<int> blocks;
    if (p - 1 < hard.SiloBinCount()) {
        const BlockInSiloBin& list = hard.SiloBinBlocks(p - 1);
        blocks.assign(list.begin(), list.end());
    }
    TSiloBin* bin = p - 1 < m_siloBins.Count() ? &m_siloBins.GetSiloBin(p - 1) : nullptr;
    CableGridModel& cables = grDT->Cables();
    cables.SetSiloBin(bin, std::move(blocks), hard.CablesPerBlock);
    if (cables.rowCount() == 0 || cables.columnCount() == 0) {
        // A silo body without blocks has no cell to select: the detail views must not go on
        // showing the cable of the silo body shown before. No sensor is shown, and the poll-time
        // list, which covers the shown silo body, is empty.
        lDevName->setText(QString::fromStdString(DevNameText(nullptr)));
        ShowSensors(nullptr);
        ClearPollTimes();
    }
    grDT->SelectCell(1, 1);
    QMetaObject::invokeMethod(this, guarded([this] { WMResizeGrid(); }), Qt::QueuedConnection);
    grDT->viewport()->update();
}

void TfmMain::grDTSelectCell(int c, int r) {
    const CableGridModel& cables = grDT->Cables();
    if (c > cables.columnCount() || r > cables.rowCount() || c < 0 || r < 0)
        return;
    const TDev* dev = c >= 1 && r >= 1 ? cables.DevAt(r - 1, c - 1) : nullptr;
    lDevName->setText(QString::fromStdString(DevNameText(dev)));
    if (!dev)
        return;
    ShowSensors(dev);
    FillChart(dev);
    RefreshSelection();
}
