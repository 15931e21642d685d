#include "exchange/window/FExchange.h"

#include "exchange/CommPort.h"
#include "exchange/ExchangeErrors.h"
#include "exchange/window/TSendTH.h"
#include "exchange/window/TSendTHArc.h"
#include "model/Parameters.h"
#include "model/config/ConfigPaths.h"
#include "model/config/PlacementStore.h"
#include "model/base/Format.h"
#include "model/log/Log.h"
#include "model/tree/ReadingRules.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// The window's designed size and place, until its placement file says otherwise.
constexpr int kClientWidth = 526;
constexpr int kClientHeight = 133;
constexpr int kDesignedLeft = 420;
constexpr int kDesignedTop = 292;
const char* const kPlacementSection = "TfmExchange";

// Stands in for the shared port when the program has none: every request fails as on a closed
// port, and the poll logs it and goes on as usual.
class NoPort final : public IPortIO {
public:
    void Send(const std::uint8_t*, std::size_t) override { Fail(); }
    int Read(std::uint8_t*, std::size_t) override { Fail(); }

private:
    [[noreturn]] static void Fail() { throw EPortException("Порт не открыт"); }
};

IPortIO& PortOrNone(IPortIO* port) {
    static NoPort none;
    if (port)
        return *port;
    if (SharedPort)
        return *SharedPort;
    return none;
}

// Main thread, when a poll starts: the worker's copy of the poll's settings. The worker reads no
// settings of its own, so the record may change while it runs.
PollSettings PollSettingsFromParams() {
    PollSettings s;
    s.PollsPerMeasure = Params.PollsPerMeasure;
    s.SensorsPerCable = Params.Hard.SensorsPerCable;
    s.PauseOnMs = Params.PauseOn;
    s.PauseOffMs = Params.PauseOff;
    s.PauseRequestMs = Params.PauseRequest;
    s.DataTimeoutMs = Params.DataTimeout;
    return s;
}

} // namespace

TfmExchange::TfmExchange(QWidget* parent, IPortIO* port) : QDialog(parent), m_port(port) {
    setObjectName("fmExchange");
    setWindowTitle("Идет опрос");
    QFont font("Tahoma", 12);
    font.setBold(true);
    setFont(font);

    lTitle = new QLabel("lTitle", this);
    pbExchg = new QProgressBar(this);
    pbExchg->setRange(0, m_progressMax);
    pbExchg->setValue(0);
    pbExchg->setTextVisible(false);
    BitBtn1 = new QPushButton("Прекратить опрос датчиков", this);
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TfmExchange::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lTitle);
    layout->addWidget(pbExchg);
    layout->addWidget(BitBtn1);

    setFixedSize(kClientWidth, kClientHeight);
    move(kDesignedLeft, kDesignedTop);
    RestorePlacement();
}

TfmExchange::~TfmExchange() {
    m_stopping = true;
    if (m_thread) {
        m_thread->StopAndWait();
        m_thread.reset();
    }
}

void TfmExchange::AddDev(TDev& dev) {
    const std::string siloNo = SiloNoToStr(dev.SiloNo());
    if (siloNo == "0")
        return; // no cable installed
    if (Params.ControllerMode == 1) {
        // The archive names a silo by its number, so only whole numbers (held the way the cable
        // grid stores them) can be matched, and each only once.
        if (dev.SiloNo().Type() != VarType::Int32)
            return;
        for (const TDev* queued : m_devList) {
            if (queued->SiloNo() == dev.SiloNo())
                throw Exception(Format(
                    "Повторение № силоса %s в выбранных ТУРах (блок:%d подвеска:%d шкаф:%d)",
                    {siloNo, dev.Owner().No(), dev.Cable() + 1, dev.Block() + 1}));
        }
    }
    m_devList.push_back(&dev);
}

int TfmExchange::CompareDevs(const TDev& a, const TDev& b) {
    if (int d = a.Owner().No() - b.Owner().No())
        return d;
    if (int d = a.Block() - b.Block())
        return d;
    return a.Cable() - b.Cable();
}

void TfmExchange::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window shown again (after being minimised, say) must not start a second poll.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfmExchange::FormShow() {
    lTitle->setText("Опрос:");
    pbExchg->setValue(0);
    std::stable_sort(m_devList.begin(), m_devList.end(),
                     [](const TDev* a, const TDev* b) { return CompareDevs(*a, *b) < 0; });
    IPortIO& port = PortOrNone(m_port);
    // Still on the main thread: the worker gets its copies of the settings here and reads the
    // settings record no more.
    switch (Params.ControllerMode) {
    case 0:
        m_thread = std::make_unique<TSendTH>(*this, port, m_devList, PollSettingsFromParams(),
                                             ReadingRulesOf(Params));
        break;
    case 1:
        m_thread = std::make_unique<TSendTHArc>(
            *this, port, m_devList,
            ArchiveReadSettings{Params.ArchAddress, Params.ArchSilosPerRequest},
            ReadingRulesOf(Params));
        break;
    default:
        // Only a hand-edited configuration gets here: nothing is polled, the window waits for
        // the operator's stop.
        break;
    }
    if (m_thread)
        m_thread->Start();
}

void TfmExchange::StopThread() {
    m_stopping = true;
    if (!m_thread)
        return;
    m_thread->RequestStop();
    m_thread->WaitFor();
}

void TfmExchange::reject() {
    if (m_closed)
        return;
    StopThread();
    QDialog::reject();
}

void TfmExchange::StopInHaste() {
    if (m_thread)
        m_thread->RequestStop(true);
    reject();
}

void TfmExchange::done(int result) {
    if (m_closed)
        return;
    // Whatever closes the window, the worker has ended before it does.
    if (m_thread && !m_thread->isFinished())
        StopThread();
    m_closed = true;
    SavePlacement();
    PostLog("форма закрыта", lkTrace);
    QDialog::done(result);
}

void TfmExchange::PollEnded() {
    if (m_stopping || m_closed)
        return;
    accept();
}

void TfmExchange::ShowStatus(const QString& text) {
    lTitle->setText(text);
}

void TfmExchange::SetProgressMax(int maximum) {
    m_progressMax = std::max(maximum, 0);
    // QProgressBar shows its busy animation for the range 0..0; an empty poll shows an empty bar.
    pbExchg->setRange(0, std::max(m_progressMax, 1));
    pbExchg->setValue(std::min(pbExchg->value(), m_progressMax));
}

void TfmExchange::StepProgress() {
    pbExchg->setValue(std::min(pbExchg->value() + 1, m_progressMax));
}

void TfmExchange::StepProgressRound(int period) {
    if (period > 0)
        pbExchg->setValue((pbExchg->value() + 1) % period);
}

int TfmExchange::ProgressPosition() const {
    return pbExchg->value();
}

QString TfmExchange::StatusText() const {
    return lTitle->text();
}

QString TfmExchange::PlacementFile() {
    return QFile::decodeName(QByteArray::fromStdString(PlacementFileName()));
}

int TfmExchange::DotsPerInch() const {
    const QScreen* shownOn = screen();
    return shownOn ? int(shownOn->logicalDotsPerInch()) : 96;
}

// The window's size is fixed: only its position comes back. A placement file that cannot be read
// or written costs the window its place, not the poll; the failure becomes an error line.
void TfmExchange::RestorePlacement() {
    try {
        const PlacementRead read =
            PlacementStore(PlacementFileName(), kPlacementSection).Read(DotsPerInch());
        if (read.Accepted && read.Normal)
            move(read.Normal->Left, read.Normal->Top);
    } catch (const std::exception& e) {
        PostLog(e.what(), lkError);
    }
}

void TfmExchange::SavePlacement() const {
    WindowPlacement placement;
    placement.Normal = WindowRect{x(), y(), x() + width(), y() + height()};
    placement.PixelsPerInch = DotsPerInch();
    try {
        PlacementStore(PlacementFileName(), kPlacementSection).Save(placement);
    } catch (const std::exception& e) {
        PostLog(e.what(), lkError);
    }
}
