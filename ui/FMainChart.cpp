// The chart page tsGraph of the main window: one cable's history, its settings, cursor and print.
#include "ui/FMain.h"

#include "model/Parameters.h"
#include "model/log/Log.h"
#include "model/tree/TDev.h"
#include "ui/Guarded.h"
#include "ui/chart/ChartData.h"
#include "ui/chart/TempChart.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStackedWidget>
#include <QVBoxLayout>

// Builds the chart page and its two commands; acPrintGraph starts disabled because no page change
// has happened yet, and afterwards it follows whichever page is in front.
void TfmMain::CreateChart() {
    tsGraph = new QWidget(pcMain);
    tsGraph->setObjectName("tsGraph");
    pcMain->addWidget(tsGraph);
    Chart = new TempChart(tsGraph);
    auto* layout = new QVBoxLayout(tsGraph);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Chart);

    acGraphView = NewAction("acGraphView", QStringLiteral("График температур"),
                            QStringLiteral("Отображение графика изменения температур для одного "
                                           "ТУРа"));
    acPrintGraph = NewAction("acPrintGraph", QStringLiteral("Печать графика по выбранному ТУР"));
    acPrintGraph->setEnabled(false);
    mnView->addAction(acGraphView);
    // Puts the print command above the first item of "Файл"; with an empty menu, value(0) gives
    // null and the item is appended.
    mnFile->insertAction(mnFile->actions().value(0), acPrintGraph);
    connect(acGraphView, &QAction::triggered, this, guarded([this] { acGraphViewExecute(); }));
    connect(acPrintGraph, &QAction::triggered, this, guarded([this] { acPrintGraphExecute(); }));
    connect(pcMain, &QStackedWidget::currentChanged, this,
            [this] { acPrintGraph->setEnabled(pcMain->currentWidget() == tsGraph); });
}

void TfmMain::FillChart(const TDev* dev) {
    // A null cable leaves the chart showing what it had.
    if (!dev)
        return;
    Chart->Fill(ChartDataOf(*dev, Params.Hard.SensorsPerCable));
}

// An inverted axis range in a hand-edited configuration must not stop the start-up (which would
// skip loading the data file): it is logged and the axis stays automatic.
void TfmMain::ApplyChartSettings() {
    // An empty string means the settings were applied.
    const std::string error = Chart->ApplySettings(Params.AxisMin, Params.AxisMax, Params.Lines);
    if (!error.empty())
        PostLog(error, lkError);
}

void TfmMain::acGraphViewExecute() {
    pcMain->setCurrentWidget(tsGraph);
}

void TfmMain::PrintChart(QPrinter& printer) {
    QPainter painter(&printer);
    // The printable area is measured in device pixels at the printer's resolution, so the chart is
    // scaled to fill that page size.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    Chart->Render(painter, QRectF(0, 0, page.width(), page.height()));
}

void TfmMain::acPrintGraphExecute() {
    // The preview calls PrintChart through paintRequested for both its display and the print; it
    // runs through prompts so a test can answer it.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { PrintChart(*target); });
    prompts().Exec(preview);
}
