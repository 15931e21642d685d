/*
 * Builds the particulars dialog as four line edits in a form, copies an ElevatorProperty into and
 * out of them field by field, and stores the placement on every close. The edit named edArea
 * carries the District member.
 */
#include "ui/dialogs/FProperties.h"

#include "model/Parameters.h"
#include "model/config/ConfigPaths.h"
#include "ui/Fonts.h"
#include "ui/dialogs/OkCancelButtons.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr char kSection[] = "TfmProperties";
constexpr char16_t kFontFamily[] = u"Tahoma";
constexpr int kFontPoints = 12;
constexpr int kFieldWidth = 320;

} // namespace

TfmProperties::TfmProperties(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_placement(ConfigFileName(), kSection) {
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Ввод реквизитов"));
    // The bold font is set on the dialog itself, so every field and caption inherits it.
    QFont font = UiFontPt(kFontFamily, kFontPoints);
    font.setBold(true);
    setFont(font);

    auto* form = new QFormLayout;
    // Each call names the edit, gives it the common minimum width and appends it as a form row;
    // the order of the calls is the order of the rows.
    const auto field = [&](const char* name, const QString& caption) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setMinimumWidth(kFieldWidth);
        form->addRow(caption, edit);
        return edit;
    };
    edRegion = field("edRegion", QStringLiteral("Область"));
    edArea = field("edArea", QStringLiteral("Район"));
    edCity = field("edCity", QStringLiteral("Город"));
    edElevator = field("edElevator", QStringLiteral("Элеватор"));

    // The only button the dialog gets; there is no separate cancel button.
    JvBitBtn1 = SaveButton(*this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(JvBitBtn1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(edRegion, edArea);
    setTabOrder(edArea, edCity);
    setTabOrder(edCity, edElevator);
    setTabOrder(edElevator, JvBitBtn1);

    adjustSize();
    m_placement.Restore(*this, false);
}

void TfmProperties::CopyIn(const ElevatorProperty& requisites) {
    edRegion->setText(QString::fromStdString(requisites.Region));
    edArea->setText(QString::fromStdString(requisites.District));
    edCity->setText(QString::fromStdString(requisites.City));
    edElevator->setText(QString::fromStdString(requisites.Elevator));
}

// Overwrites all four members with the texts exactly as they stand, empty ones included.
void TfmProperties::CopyOut(ElevatorProperty& requisites) const {
    requisites.Region = edRegion->text().toStdString();
    requisites.District = edArea->text().toStdString();
    requisites.City = edCity->text().toStdString();
    requisites.Elevator = edElevator->text().toStdString();
}

void TfmProperties::done(int result) {
    m_placement.Save(*this);
    QDialog::done(result);
}
