#pragma once

#include "exchange/PortParametrs.h"
#include "ui/dialogs/WholeComboBox.h"

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QPushButton;

// What the port dialog lets the operator choose; the rest of TPortParametrs stays as stored.
enum class FlowControl { None, XonXoff, Hardware };

struct PortLineChoice {
    std::uint32_t BaudRate = 9600;
    std::uint8_t ByteSize = 8; // 5..8
    std::uint8_t Parity = NOPARITY;
    std::uint8_t StopBits = ONESTOPBIT;
    FlowControl Flow = FlowControl::None;
    bool Dtr = true;
    bool Rts = false; // at rest; under hardware flow control the driver drives it

    bool operator==(const PortLineChoice&) const = default;
};

PortLineChoice LineChoiceOf(const TPortParametrs& param);
// `param` with the choice put in: parity checking follows the parity, XON/XOFF gets the usual
// DC1/DC3 characters when the stored ones could not tell start from stop, hardware flow control
// is CTS for output and RTS handshake for input. An RTS toggle of the stored flags (RS-485
// adapters) survives as long as RTS stays on.
TPortParametrs WithLineChoice(TPortParametrs param, const PortLineChoice& choice);

// The port's configuration dialog: speed, data bits, parity, stop bits, flow control and the
// levels of DTR and RTS. The caller applies the result through the port, which may refuse it.
class TfmParamCom : public QDialog {
    Q_OBJECT
public:
    TfmParamCom(int portNumber, const TPortParametrs& param, QWidget* parent = nullptr);

    // The stored parameters with the operator's choice put in.
    TPortParametrs Param() const;
    PortLineChoice Choice() const;

    WholeComboBox* cbBaudRate = nullptr; // any whole speed 1..4000000, or one of the list
    QComboBox* cbByteSize = nullptr;
    QComboBox* cbParity = nullptr;
    QComboBox* cbStopBits = nullptr;
    QComboBox* cbFlow = nullptr;
    QCheckBox* chDtr = nullptr;
    QCheckBox* chRts = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

private:
    TPortParametrs m_param;
};
