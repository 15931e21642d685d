// The main window's serial port: taking and releasing it (with the hand-over between running
// copies), the two port menus, the port's line parameters, and the status bar's panels.

#include "ui/FMain.h"

#include "exchange/CommPort.h"
#include "model/Parameters.h"
#include "model/base/ComPorts.h"
#include "ui/DoubleClickFilter.h"
#include "ui/Guarded.h"
#include "ui/PortHandover.h"
#include "ui/Prompts.h"
#include "ui/dialogs/FParamCom.h"
#include "ui/dialogs/RefusedNumbers.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>

#include <algorithm>

namespace {

// Panel widths at design time, in pixels; panel 0 is fitted to its text from the first take on.
constexpr int kPortPanelWidth = 150;
constexpr int kSpeedPanelWidth = 120;
constexpr int kFilePanelWidth = 40;
constexpr int kDataFilePanelWidth = 50;
// Room around panel 0's text (frame and margins).
constexpr int kPortPanelSlack = 30;
// Where pmPort opens: right of the client area's left edge and below the status bar's top.
constexpr int kPopupOffset = 10;

constexpr int kMaxPortNumber = 255;

// The small picture of the port panel and of the port menus' items. The speed panel shows none:
// at its 120 pixels our fonts leave no room for a picture beside "Скорость - 115200".
constexpr int kPanelImageSize = 16;
QIcon PortImage() {
    return QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon);
}

// A status-bar panel with a small picture left of its text; the text is indented past it.
class ImagePanel : public QLabel {
public:
    ImagePanel(const QString& text, QIcon image, QWidget* parent)
        : QLabel(text, parent), m_image(std::move(image)) {
        setIndent(kPanelImageSize + 4);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QPainter painter(this);
        const QRect area = contentsRect();
        m_image.paint(&painter,
                      QRect(area.left() + 2, area.top() + (area.height() - kPanelImageSize) / 2,
                            kPanelImageSize, kPanelImageSize));
    }

private:
    QIcon m_image;
};

QLabel* NewPanel(QStatusBar& bar, const QString& text, int width, int stretch = 0,
                 const QIcon& image = {}) {
    QLabel* panel = image.isNull() ? new QLabel(text, &bar) : new ImagePanel(text, image, &bar);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setTextFormat(Qt::PlainText);
    if (stretch == 0)
        panel->setFixedWidth(width);
    else
        panel->setMinimumWidth(width);
    bar.addWidget(panel, stretch);
    return panel;
}

} // namespace

void TfmMain::CreatePortCommands() {
    // Added with addWidget, not as permanent widgets: a hint in the bar hides them meanwhile.
    sbPanels[0] = NewPanel(*sBar, QStringLiteral("Port"), kPortPanelWidth, 0, PortImage());
    sbPanels[1] = NewPanel(*sBar, QStringLiteral("Speed"), kSpeedPanelWidth);
    sbPanels[2] = NewPanel(*sBar, QStringLiteral("Файл"), kFilePanelWidth);
    sbPanels[2]->setAlignment(Qt::AlignCenter);
    sbPanels[3] = NewPanel(*sBar, QString(), kDataFilePanelWidth, 1);
    for (int i = 0; i < 4; ++i)
        sbPanels[i]->setObjectName(QStringLiteral("sbPanel%1").arg(i));
    new DoubleClickFilter(*sbPanels[0], guarded([this] { VStatusBarPro1Panels0DblClick(); }));
    new DoubleClickFilter(*sbPanels[1], guarded([this] { VStatusBarPro1Panels1DblClick(); }));

    pmPort = new QMenu(this);
    pmPort->setObjectName("pmPort");
    connect(pmPort, &QMenu::aboutToShow, this, guarded([this] { pmPortPopup(); }));

    AdminCommand(acParamCom, &TfmMain::acParamComExecute);
    AdminCommand(ac485, &TfmMain::ac485Execute);
    AdminCommand(acEcho, &TfmMain::acEchoExecute);

    m_portList = [](std::vector<int>& list) { return EnumComPorts(list, false); };

    // Another copy takes the number we hold: give the port up at once, also inside a modal loop.
    m_handover = new PortHandover(guarded([this](int port) {
                                      if (port == m_port->Number())
                                          SetPortActive(false);
                                  }),
                                  this);
    m_handover->Start(PortHandoverFolder());

    // A copy that lost its port takes it back when the operator returns to it. The start-up
    // takes the port itself; the activation that comes with the window's first show would only
    // repeat that, so an activation counts once the program has been left since the start-up.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            guarded([this](Qt::ApplicationState state) {
                if (IsRestoring())
                    return;
                if (state != Qt::ApplicationActive)
                    m_leftSinceStartup = true;
                else if (m_leftSinceStartup)
                    SetPortActive(true);
            }));
}

void TfmMain::SetPortActive(bool active) {
    struct Panels {
        TfmMain& window;
        ~Panels() { window.ShowPortPanels(QStringLiteral("Скорость - ")); }
    };
    if (m_port->Enable() == active || (active && m_handover->IsBroadcasting()))
        return;
    // Also after a failure of the just-opened port (a refused purge): it stays open, and the
    // panels must say so.
    Panels panels{*this};
    SwitchPortActive(*m_port, m_handover, active, m_handoverWaitMs.value_or(PortHandover::kWaitMs));
}

void TfmMain::ShowPortPanels(const QString& speedPrefix) {
    ShowPortPanel();
    sbPanels[1]->setText(speedPrefix + QString::number(m_port->Param().BaudRate));
}

void TfmMain::ShowPortPanel() {
    const QString port = QStringLiteral("COM%1 - %2")
                             .arg(m_port->Number())
                             .arg(QString::fromStdString(m_port->Status()));
    sbPanels[0]->setText(port);
    sbPanels[0]->setFixedWidth(QFontMetrics(sBar->font()).horizontalAdvance(port) +
                               kPortPanelSlack);
    m_panelShowsOpen = m_port->Enable();
}

// The port closes by itself when its device goes away during an exchange: the re-open after
// repeated failed sends finds no device. Panel 0 then shows the port's state, as after a failed
// open; the speed panel stays as it is.
void TfmMain::ShowPortClosedByItself() {
    if (m_panelShowsOpen && !m_port->Enable())
        ShowPortPanel();
}

void TfmMain::SetPortListForTesting(std::function<bool(std::vector<int>&)> list) {
    m_portList = std::move(list);
}

// One radio item per port number, ascending; the current number ticked. Each menu has its own
// group, so choosing in one leaves the other's tick where it was.
void TfmMain::FillPortMenu(QMenu& menu, QActionGroup*& group) {
    menu.clear();
    delete group;
    group = new QActionGroup(&menu);
    group->setExclusive(true);
    std::vector<int> numbers;
    m_portList(numbers);
    std::stable_sort(numbers.begin(), numbers.end(),
                     [](int a, int b) { return CompareComPorts(a, b) < 0; });
    for (int number : numbers) {
        // A port number is a byte; a device named beyond it cannot be chosen.
        if (number < 0 || number > kMaxPortNumber)
            continue;
        QAction* item = menu.addAction(PortImage(), QStringLiteral("COM %1").arg(number));
        item->setData(number);
        item->setCheckable(true);
        item->setChecked(number == m_port->Number());
        group->addAction(item);
        connect(item, &QAction::triggered, this, guarded([this, item] { SelectPortClick(*item); }));
    }
}

void TfmMain::BuildPortMenu() {
    FillPortMenu(*miPort, m_miPortGroup);
}

void TfmMain::pmPortPopup() {
    FillPortMenu(*pmPort, m_pmPortGroup);
}

// Choosing the number that is open changes nothing; another number closes the old port, which
// SetPortActive opens again under the new one.
void TfmMain::SelectPortClick(QAction& item) {
    item.setChecked(true);
    m_port->SetNumber(std::uint8_t(item.data().toInt()));
    SetPortActive(true);
}

// Only an open port can take new line parameters. Cancelling the dialog is reported like a
// refusal: the operator sees that the port kept its settings.
void TfmMain::acParamComExecute() {
    if (!AdminRule())
        return;
    QWidget* parent = BoxParent();
    if (!m_port->Enable()) {
        m_prompts->Tell(parent, PromptIcon::Warning,
                        QStringLiteral("Com%1-%2")
                            .arg(m_port->Number())
                            .arg(QString::fromStdString(m_port->Status())));
        return;
    }
    TfmParamCom dialog(m_port->Number(), m_port->Param(), this);
    TellRefusedNumbers(dialog, *m_prompts);
    TCommPort::ConfigResult result{false, "Параметры порта не изменены !"};
    if (m_prompts->Exec(dialog) == QDialog::Accepted)
        result = m_port->ConfigApply(dialog.Param());
    if (!result.accepted) {
        m_prompts->Tell(parent, PromptIcon::Warning, QString::fromStdString(result.warning));
        return;
    }
    sbPanels[1]->setText(QStringLiteral("Speed - ") + QString::number(m_port->Param().BaudRate));
}

void TfmMain::ac485Execute() {
    if (!AdminRule())
        return;
    m_port->Setis485(!m_port->is485());
    ac485->setChecked(m_port->is485());
}

void TfmMain::acEchoExecute() {
    if (!AdminRule())
        return;
    m_port->SetEcho(!m_port->Echo());
    acEcho->setChecked(m_port->Echo());
}

// Every user may choose a port here.
void TfmMain::VStatusBarPro1Panels0DblClick() {
    pmPort->popup(mapToGlobal(QPoint(kPopupOffset, sBar->geometry().top() + kPopupOffset)));
}

void TfmMain::VStatusBarPro1Panels1DblClick() {
    updateCommandStates();
    acParamCom->trigger();
}

void TfmMain::ShowDataFileName() {
    sbPanels[3]->setText(QString::fromStdString(Params.DataFile));
}
