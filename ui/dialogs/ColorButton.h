#pragma once

#include "model/base/Color.h"
#include "ui/Colors.h"

#include <QPushButton>

#include <functional>
#include <optional>

class QWidget;

// What the colour picker asks: the colour chosen, or nothing when the operator gives up.
using ColorChooser = std::function<std::optional<TColor>(QWidget* parent, TColor current)>;

// A colour-picker button that shows its colour as a swatch. It keeps the raw 0x00BBGGRR value it
// was given, byte for byte, until the operator picks a colour; the pick offers no system colours.
class ColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget* parent = nullptr);

    TColor Color() const { return m_color; }
    void SetColor(TColor color);

    // The chooser every colour button uses; an empty one restores Qt's own colour dialog.
    // Tests put a scripted chooser here.
    static void SetChooser(ColorChooser chooser);

signals:
    void ColorChanged(TColor color);

private:
    void Pick();
    void UpdateSwatch();

    TColor m_color = 0;
};
