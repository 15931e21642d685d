// The log receiver and the two message lists of the main window: the debug list lbMsg on the
// page tsDebug and the error list lbErr along the bottom of the window.
#include "ui/FMain.h"

#include "ui/DoubleClickFilter.h"
#include "ui/Fonts.h"
#include "ui/grids/LogListDelegate.h"
#include "ui/models/LogListModel.h"
#include "ui/models/LogRouter.h"

#include <QAction>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kMsgFontPixels = 13;
constexpr int kErrFontPixels = 11;
constexpr int kErrListHeight = 118; // pixels

QListView* NewLogList(QWidget* parent, const char* name, LogListModel* model,
                      LogListDelegate* delegate, int fontPixels) {
    auto* list = new QListView(parent);
    list->setObjectName(name);
    list->setModel(model);
    list->setItemDelegate(delegate);
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setFont(UiFont(u"Fixedsys", fontPixels));
    // A line wider than any before widens the rows of the list that drew it: laid out again once
    // the paint is over, so that its scroll bar reaches the line at once.
    QObject::connect(delegate, &LogListDelegate::WidestChanged, list, &QListView::doItemsLayout,
                     Qt::QueuedConnection);
    return list;
}

} // namespace

void TfmMain::CreateLogLists() {
    m_msgModel = new LogListModel(this);
    m_errModel = new LogListModel(this);
    m_logRouter = std::make_unique<LogRouter>(*m_msgModel, *m_errModel);

    tsDebug = new QWidget(pcMain);
    tsDebug->setObjectName("tsDebug");
    pcMain->addWidget(tsDebug);
    lbMsg = NewLogList(tsDebug, "lbMsg", m_msgModel, new LogListDelegate(m_widestLine, this),
                       kMsgFontPixels);
    auto* debugLayout = new QVBoxLayout(tsDebug);
    debugLayout->setContentsMargins(0, 0, 0, 0);
    debugLayout->addWidget(lbMsg);

    // lbErr lies below the pages.
    QWidget* pages = takeCentralWidget();
    auto* central = new QWidget(this);
    central->setObjectName("pnCentral");
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pages, 1);
    lbErr = NewLogList(central, "lbErr", m_errModel, new LogListDelegate(m_widestLine, this),
                       kErrFontPixels);
    lbErr->setFixedHeight(kErrListHeight);
    lbErr->hide();
    layout->addWidget(lbErr);
    setCentralWidget(central);

    // Any double click in a list clears it, also one below its last line.
    new DoubleClickFilter(*lbMsg->viewport(), [this] { lbMsgDblClick(*lbMsg); });
    new DoubleClickFilter(*lbErr->viewport(), [this] { lbMsgDblClick(*lbErr); });
    connect(acDebug, &QAction::triggered, this, [this] { pcMain->setCurrentWidget(tsDebug); });
}

void TfmMain::WMLogMessage(const std::string& text, int kind) {
    m_logRouter->Receive(text, kind, acDebug->isVisible(), acShowErr->isChecked());
}

void TfmMain::lbMsgDblClick(QListView& list) {
    if (auto* model = qobject_cast<LogListModel*>(list.model()))
        model->Clear();
}

// The idle rule of the error list: shown only while it holds lines. Only a change acts (the
// idle turn comes after every event); the grid's area changes with it, so the layout is settled
// at once and the grid laid out in its new size.
void TfmMain::UpdateErrListVisibility() {
    const bool show = m_errModel->Count() > 0;
    if (lbErr->isHidden() != show)
        return;
    lbErr->setVisible(show);
    if (QLayout* layout = lbErr->parentWidget()->layout())
        layout->activate();
    FormResize();
}

LogListModel& TfmMain::MsgModel() {
    return *m_msgModel;
}

LogListModel& TfmMain::ErrModel() {
    return *m_errModel;
}

void TfmMain::SetDebugWriterForTesting(std::function<void(const std::string&)> writer) {
    m_logRouter = std::make_unique<LogRouter>(*m_msgModel, *m_errModel, std::move(writer));
}
