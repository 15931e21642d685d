/*
 * Maps between the stored port parameters and the dialog's line choice, and builds the dialog that
 * edits that choice. LineChoiceOf decodes the speed, framing and flag bits into a PortLineChoice.
 * The constructor fills the widgets from it. Choice reads the widgets back on top of the same
 * decoded choice, and Param merges the result into a copy of the stored parameters through
 * WithLineChoice. Flag bits outside kChosenFlags therefore pass through every edit unchanged.
 */
#include "ui/dialogs/FParamCom.h"

#include "ui/dialogs/OkCancelButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

constexpr std::uint32_t kBaudRates[] = {110,   300,   600,   1200,   2400,   4800,   9600,  14400,
                                        19200, 38400, 57600, 115200, 230400, 460800, 921600};
// The speed box accepts any whole rate from 1 up to this limit; the listed rates are only offered
// entries.
constexpr int kMaxBaud = 4000000;
constexpr char kXon = 0x11;  // DC1
constexpr char kXoff = 0x13; // DC3

// The flag bits the dialog owns: WithLineChoice clears all of them and sets them again from the
// choice, and every other bit of Flags is kept.
constexpr std::int32_t kChosenFlags = DcbFlag::fParity | DcbFlag::fOutxCtsFlow | DcbFlag::fOutX |
                                      DcbFlag::fInX | DcbFlag::fDtrControlMask |
                                      DcbFlag::fRtsControlMask;

} // namespace

PortLineChoice LineChoiceOf(const TPortParametrs& param) {
    PortLineChoice choice;
    choice.BaudRate = param.BaudRate;
    choice.ByteSize = param.ByteSize;
    choice.Parity = param.Parity;
    choice.StopBits = param.StopBits;
    // The RTS control field is isolated here so it can be compared as a whole mode value rather
    // than as single bits.
    const std::int32_t rts = param.Flags & DcbFlag::fRtsControlMask;
    // Hardware wins whenever CTS output flow or RTS handshake is stored, even if XON/XOFF bits are
    // also set. Either XON/XOFF direction alone gives XonXoff, and neither leaves the default
    // None.
    if ((param.Flags & DcbFlag::fOutxCtsFlow) || rts == DcbFlag::RtsControlHandshake)
        choice.Flow = FlowControl::Hardware;
    else if (param.Flags & (DcbFlag::fOutX | DcbFlag::fInX))
        choice.Flow = FlowControl::XonXoff;
    // Any non-zero DTR mode reads as on. Writing it back then stores plain enable, so a stored DTR
    // mode other than enable becomes DtrControlEnable after the dialog.
    choice.Dtr = (param.Flags & DcbFlag::fDtrControlMask) != 0;
    // RTS handshake or a disabled RTS reads as off; only the enable and toggle modes count as on.
    choice.Rts = rts == DcbFlag::RtsControlEnable || rts == DcbFlag::RtsControlToggle;
    return choice;
}

TPortParametrs WithLineChoice(TPortParametrs param, const PortLineChoice& choice) {
    // Taken before Flags is rebuilt, because the toggle mode is kept only if it was stored.
    const std::int32_t oldRts = param.Flags & DcbFlag::fRtsControlMask;
    param.BaudRate = choice.BaudRate;
    param.ByteSize = choice.ByteSize;
    param.Parity = choice.Parity;
    param.StopBits = choice.StopBits;
    // With no flow, no parity, Dtr and Rts off, all chosen bits end up clear and only the
    // untouched bits remain.
    std::int32_t flags = param.Flags & ~kChosenFlags;
    if (choice.Parity != NOPARITY)
        flags |= DcbFlag::fParity;
    if (choice.Dtr)
        flags |= DcbFlag::DtrControlEnable;
    switch (choice.Flow) {
    case FlowControl::Hardware:
        flags |= DcbFlag::fOutxCtsFlow | DcbFlag::RtsControlHandshake;
        break;
    case FlowControl::XonXoff:
        flags |= DcbFlag::fOutX | DcbFlag::fInX;
        // Start and stop characters that were stored equal are both replaced; distinct stored
        // characters are left as they were.
        if (param.XonChar == param.XoffChar) {
            param.XonChar = kXon;
            param.XoffChar = kXoff;
        }
        break;
    case FlowControl::None:
        break;
    }
    // Under hardware flow RTS is already in handshake mode, so Rts is ignored. Otherwise, for
    // example, a stored toggle with XonXoff and Rts on gives toggle again; with Rts off the RTS
    // field stays zero.
    if (choice.Flow != FlowControl::Hardware && choice.Rts)
        flags |= oldRts == DcbFlag::RtsControlToggle ? DcbFlag::RtsControlToggle
                                                     : DcbFlag::RtsControlEnable;
    param.Flags = flags;
    return param;
}

TfmParamCom::TfmParamCom(int portNumber, const TPortParametrs& param, QWidget* parent)
    : QDialog(parent), m_param(param) {
    setObjectName("TfmParamCom");
    setWindowTitle(QStringLiteral("Параметры COM%1").arg(portNumber));

    cbBaudRate = new WholeComboBox(1, kMaxBaud, this);
    cbBaudRate->setObjectName("cbBaudRate");
    for (std::uint32_t rate : kBaudRates)
        cbBaudRate->addItem(QString::number(rate));
    cbByteSize = new QComboBox(this);
    cbByteSize->setObjectName("cbByteSize");
    for (int bits = 5; bits <= 8; ++bits)
        cbByteSize->addItem(QString::number(bits), bits);
    cbParity = new QComboBox(this);
    cbParity->setObjectName("cbParity");
    cbParity->addItem(QStringLiteral("Нет"), NOPARITY);
    cbParity->addItem(QStringLiteral("Нечет"), ODDPARITY);
    cbParity->addItem(QStringLiteral("Чет"), EVENPARITY);
    cbParity->addItem(QStringLiteral("Маркер"), MARKPARITY);
    cbParity->addItem(QStringLiteral("Пробел"), SPACEPARITY);
    cbStopBits = new QComboBox(this);
    cbStopBits->setObjectName("cbStopBits");
    cbStopBits->addItem(QStringLiteral("1"), ONESTOPBIT);
    cbStopBits->addItem(QStringLiteral("1,5"), ONE5STOPBITS);
    cbStopBits->addItem(QStringLiteral("2"), TWOSTOPBITS);
    cbFlow = new QComboBox(this);
    cbFlow->setObjectName("cbFlow");
    cbFlow->addItem(QStringLiteral("Нет"), int(FlowControl::None));
    cbFlow->addItem(QStringLiteral("Xon / Xoff"), int(FlowControl::XonXoff));
    cbFlow->addItem(QStringLiteral("Аппаратное"), int(FlowControl::Hardware));
    chDtr = new QCheckBox(QStringLiteral("DTR включен"), this);
    chDtr->setObjectName("chDtr");
    chRts = new QCheckBox(QStringLiteral("RTS включен"), this);
    chRts->setObjectName("chRts");

    const OkCancelButtons buttons(*this, QStringLiteral("Отмена"));
    btOk = buttons.ok;
    btCancel = buttons.cancel;
    // Under hardware flow control the driver drives RTS.
    connect(cbFlow, &QComboBox::currentIndexChanged, this, [this] {
        chRts->setEnabled(FlowControl(cbFlow->currentData().toInt()) != FlowControl::Hardware);
    });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Бит в секунду:"), cbBaudRate);
    form->addRow(QStringLiteral("Биты данных:"), cbByteSize);
    form->addRow(QStringLiteral("Четность:"), cbParity);
    form->addRow(QStringLiteral("Стоповые биты:"), cbStopBits);
    form->addRow(QStringLiteral("Управление потоком:"), cbFlow);
    form->addRow(QString(), chDtr);
    form->addRow(QString(), chRts);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons.row);

    // A stored value the lists do not hold (a byte size of 0, an unknown parity code) shows no
    // entry; the operator must choose one before the port takes it.
    const PortLineChoice choice = LineChoiceOf(param);
    // The stored rate is unsigned 32-bit and the box takes an int, so the rate is clamped first.
    cbBaudRate->SetValue(int(std::min<std::uint32_t>(choice.BaudRate, INT_MAX)));
    cbByteSize->setCurrentIndex(cbByteSize->findData(int(choice.ByteSize)));
    cbParity->setCurrentIndex(cbParity->findData(int(choice.Parity)));
    cbStopBits->setCurrentIndex(cbStopBits->findData(int(choice.StopBits)));
    // The flow handler is connected above before this call, so a stored Hardware choice fires it
    // and disables chRts. A None choice keeps entry 0, emits nothing, and leaves chRts enabled as
    // it was created.
    cbFlow->setCurrentIndex(cbFlow->findData(int(choice.Flow)));
    chDtr->setChecked(choice.Dtr);
    chRts->setChecked(choice.Rts);
    adjustSize();
}

PortLineChoice TfmParamCom::Choice() const {
    // Starting from the decoded stored choice means a list left with no entry (index -1) keeps the
    // stored value. For example, a stored byte size of 0 stays 0 until the operator picks one.
    PortLineChoice choice = LineChoiceOf(m_param);
    choice.BaudRate = std::uint32_t(cbBaudRate->Value());
    if (cbByteSize->currentIndex() >= 0)
        choice.ByteSize = std::uint8_t(cbByteSize->currentData().toInt());
    if (cbParity->currentIndex() >= 0)
        choice.Parity = std::uint8_t(cbParity->currentData().toInt());
    if (cbStopBits->currentIndex() >= 0)
        choice.StopBits = std::uint8_t(cbStopBits->currentData().toInt());
    // Read without a guard, since the flow list always has its entry set by the constructor.
    choice.Flow = FlowControl(cbFlow->currentData().toInt());
    choice.Dtr = chDtr->isChecked();
    choice.Rts = chRts->isChecked();
    return choice;
}

TPortParametrs TfmParamCom::Param() const {
    return WithLineChoice(m_param, Choice());
}
