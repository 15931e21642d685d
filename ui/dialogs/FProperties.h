#pragma once

#include "ui/FormPlacement.h"

#include <QDialog>

struct ElevatorProperty;
class QLineEdit;
class QPushButton;

// "Ввод реквизитов": the four particulars of the elevator, taken as typed (no trimming, no test).
// Only "Сохранить" ends it with OK. Placement in the configuration file.
class TfmProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfmProperties(QWidget* parent = nullptr);

    void CopyIn(const ElevatorProperty& requisites);
    void CopyOut(ElevatorProperty& requisites) const;

    QLineEdit* edRegion = nullptr;
    QLineEdit* edArea = nullptr; // the district
    QLineEdit* edCity = nullptr;
    QLineEdit* edElevator = nullptr;
    QPushButton* JvBitBtn1 = nullptr; // "Сохранить"

public slots:
    void done(int result) override;

private:
    DialogPlacement m_placement;
};
