#pragma once

#include "ui/FormPlacement.h"
#include "ui/dialogs/SettingsRules.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QSpinBox;

// The display precision, without a caption: steps of half a degree, or 0..3 decimals in a field
// that is disabled while the half-degree box is set. Placement in the configuration file.
class TfmPrecision : public QDialog {
    Q_OBJECT
public:
    explicit TfmPrecision(QWidget* parent = nullptr);

    void CopyIn(int decimals);
    int Decimals() const;

    QCheckBox* chPrecission05 = nullptr;
    QSpinBox* edPrecision = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

public slots:
    void done(int result) override;

private:
    DialogPlacement m_placement;
};
