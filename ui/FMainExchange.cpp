// The exchange commands of the menu "Обмен": every cable, the shown silo body, the marked cables;
// each queues its cables into a new polling window, runs it and refreshes the views.
#include "ui/FMain.h"

#include "exchange/CommPort.h"
#include "model/Parameters.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "ui/Guarded.h"
#include "ui/grids/CableGridView.h"
#include "ui/grids/SiloBinSlider.h"
#include "ui/models/CableGridModel.h"

#include <QAction>
#include <QMenu>
#include <QScopedValueRollback>

void TfmMain::CreateExchangeCommands() {
    acFullExchg = NewAction("acFullExchg", QStringLiteral("Полный обмен"),
                            QStringLiteral("Выполнить опрос всех ТД элеватора"));
    acSCExchg = NewAction("acSCExchg", QStringLiteral("Обмен для одного СК"),
                          QStringLiteral("Выполнить опрос одного СК"));
    acSelectExchg = NewAction("acSelectExchg", QStringLiteral("Обмен для выбранных термоподвесок"),
                              QStringLiteral("Выполнить опрос только выбранных термоподвесок"));
    connect(acFullExchg, &QAction::triggered, this, guarded([this] { acFullExchgExecute(); }));
    connect(acSCExchg, &QAction::triggered, this, guarded([this] { acSCExchgExecute(); }));
    connect(acSelectExchg, &QAction::triggered, this, guarded([this] { acSelectExchgExecute(); }));
    for (QAction* action : {acFullExchg, acSCExchg, acSelectExchg})
        action->setProperty("category", QStringLiteral("Work"));

    // Before the clear-archive command, which the data-file part puts on the menu first.
    QAction* before = mnExchange->actions().value(0);
    mnExchange->insertAction(before, acFullExchg);
    mnExchange->insertSeparator(before);
    mnExchange->insertAction(before, acSelectExchg);
    mnExchange->insertSeparator(before);
    mnExchange->insertAction(before, acSCExchg);
    if (before)
        mnExchange->insertSeparator(before);

    if (!m_pollWindowFactory)
        m_pollWindowFactory = [this] { return MakeExchangeWindow(prompts()); };
    acReadyUpdate();
}

bool TfmMain::ExchangeReady(bool portEnabled, const Parameters& params) {
    return portEnabled && params.IsComplete();
}

void TfmMain::acReadyUpdate() {
    const bool ready = ExchangeReady(Port().Enable(), Params);
    for (QAction* action : {acFullExchg, acSCExchg, acSelectExchg})
        action->setEnabled(ready);
}

void TfmMain::acFullExchgExecute() {
    RunExchange(ExchangeScope::All);
}

void TfmMain::acSCExchgExecute() {
    RunExchange(ExchangeScope::ShownSiloBin);
}

void TfmMain::acSelectExchgExecute() {
    RunExchange(ExchangeScope::Marked);
}

// The cables go in silo-body order and, within a silo body, in its cable order (block by block
// in the silo body's block order); the window sorts them itself. A cable the window refuses
// (a silo number queued twice in archive mode) ends the command: the window is destroyed
// unshown, nothing is polled and no refresh runs; the error goes on to the caller's log line.
void TfmMain::RunExchange(ExchangeScope scope) {
    const int shown = tbSelSilBin->value() - 1;
    std::unique_ptr<PollWindow> window = m_pollWindowFactory();
    for (int b = 0; b < m_siloBins.Count(); ++b) {
        if (scope == ExchangeScope::ShownSiloBin && b != shown)
            continue;
        const TSiloBin& bin = m_siloBins.GetSiloBin(b);
        for (int d = 0; d < bin.DevCount(); ++d) {
            TDev& dev = bin.GetDev(d);
            if (scope != ExchangeScope::Marked || dev.Selected())
                window->AddDev(dev);
        }
    }
    // Whatever the window ends with, a finished poll or a cancel, the views are refreshed.
    window->Exec();
    window.reset();
    AfterExchange();
}

// Selecting a marked cell runs the cable grid's selection handler for it; only the last one's
// effects remain, so the poll-time list is rebuilt and applied once, after the last.
void TfmMain::AfterExchange() {
    SetModified();
    {
        const QScopedValueRollback<bool> defer(m_deferRefresh, true);
        const CableGridModel& cables = grDT->Cables();
        for (int c = 0; c < cables.columnCount(); ++c) {
            for (int r = 0; r < cables.rowCount(); ++r) {
                const TDev* dev = cables.DevAt(r, c);
                if (dev && dev->Selected())
                    grDT->SelectCell(c + 1, r + 1);
            }
        }
    }
    RefreshSelection();
}
