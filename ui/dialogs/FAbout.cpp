/*
 * Builds the About dialog and its scrolling credits panel. SecretPanel keeps the credit lines and
 * a timer. Every kStepMs the timer calls Step, which advances the offset and repaints. paintEvent
 * draws the lines rising from the bottom edge. Start hides the panel's direct children (icon,
 * labels, button) so only the credits show, and Stop shows them again. TAboutForm places its
 * labels on that panel. An event filter on the icon starts the credits, and the panel's
 * DoubleClicked signal stops them.
 */
#include "ui/dialogs/FAbout.h"

#include "ui/Fonts.h"
#include "ui/FormPlacement.h"
#include "ui/dialogs/AboutInfo.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The dialog's fixed size, applied after the layout is built.
constexpr QSize kClientSize(240, 146);
constexpr QSize kIconSize(32, 32);
const QString kCreditsHint = QStringLiteral("Выход - двойное нажатие мышки");
const QColor kCreditsColor(0x00, 0x00, 0x80); // navy
constexpr char16_t kCreditsFamily[] = u"Times New Roman";
constexpr int kCreditsPoints = 10;

// Step and paintEvent both rebuild this font, so the line height used for the cycle matches the
// one used for drawing.
QFont CreditsFont() {
    QFont font = UiFontPt(kCreditsFamily, kCreditsPoints);
    font.setBold(true);
    return font;
}

QStringList CreditLines() {
    // The credits are split on ';' with empty pieces dropped, so "a;;b;" gives two lines.
    return QString::fromUtf8(about_info::kCredits).split(';', Qt::SkipEmptyParts);
}

} // namespace

SecretPanel::SecretPanel(QStringList lines, QWidget* parent)
    : QWidget(parent), m_lines(std::move(lines)) {
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, &SecretPanel::Step);
}

void SecretPanel::Start() {
    // Offset 0 puts the first line at y = height(), just below the panel's bottom edge.
    m_offset = 0;
    m_timer.start();
    setToolTip(kCreditsHint);
    // Only direct children are hidden, which are the icon, the labels and the button. Their layout
    // stays in place for when Stop shows them again.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->hide();
    update();
}

void SecretPanel::Stop() {
    m_timer.stop();
    setToolTip(QString());
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->show();
    update();
}

void SecretPanel::Step() {
    const int lineHeight = QFontMetrics(CreditsFont()).height();
    // The lines rise from below the panel until the last has left at the top, then start again.
    const int cycle = height() + lineHeight * int(m_lines.size());
    m_offset = cycle > 0 ? (m_offset + 1) % cycle : 0;
    update();
}

void SecretPanel::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // While stopped, only the normal background painting happens.
    if (!Active())
        return;
    QPainter painter(this);
    const QFont font = CreditsFont();
    painter.setFont(font);
    painter.setPen(kCreditsColor);
    const int lineHeight = QFontMetrics(font).height();
    // Each step moves every line up one pixel. Lines outside the panel are simply clipped.
    int y = height() - m_offset;
    for (const QString& line : m_lines) {
        painter.drawText(QRect(0, y, width(), lineHeight), Qt::AlignHCenter, line);
        y += lineHeight;
    }
}

void SecretPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    // The event is accepted so it goes no further up to the dialog.
    emit DoubleClicked();
    event->accept();
}

// CustomizeWindowHint with only the title hint gives a title bar without the default window
// buttons, and the fixed-size hint keeps the frame from offering a resize.
TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("TAboutForm");
    setWindowTitle(QStringLiteral("About"));

    SecretPanel1 = new SecretPanel(CreditLines(), this);
    SecretPanel1->setObjectName("SecretPanel1");
    // The background is filled before paintEvent draws the credits over it.
    SecretPanel1->setAutoFillBackground(true);

    // The icon is a child of the panel, so Start hides it along with the other children.
    AppIcon = new QLabel(SecretPanel1);
    AppIcon->setObjectName("AppIcon");
    // The double click that starts the credits needs something to aim at, also when the
    // application has no icon of its own.
    const QIcon icon = QApplication::windowIcon().isNull()
                           ? style()->standardIcon(QStyle::SP_MessageBoxInformation)
                           : QApplication::windowIcon();
    AppIcon->setPixmap(icon.pixmap(kIconSize));
    AppIcon->setCursor(Qt::PointingHandCursor);
    AppIcon->setToolTip(QStringLiteral("Click twice here!"));
    // QLabel has no double-click signal, so the form watches the icon's events through eventFilter
    // instead.
    AppIcon->installEventFilter(this);

    ProductName = new QLabel(QString::fromUtf8(about_info::kProduct), SecretPanel1);
    ProductName->setObjectName("ProductName");
    QFont bold = ProductName->font();
    bold.setBold(true);
    ProductName->setFont(bold);
    ProductName->setAlignment(Qt::AlignCenter);
    // A zero blur with a 1,1 offset gives a hard one-pixel shadow down and to the right.
    auto* shadow = new QGraphicsDropShadowEffect(ProductName);
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(0);
    ProductName->setGraphicsEffect(shadow);
    Version = new QLabel(QStringLiteral("Версия : ") + QString::fromUtf8(about_info::kFileVersion),
                         SecretPanel1);
    Version->setObjectName("Version");
    Copyright =
        new QLabel(QStringLiteral("Торговый знак : ") + QString::fromUtf8(about_info::kTrademark),
                   SecretPanel1);
    Copyright->setObjectName("Copyright");
    Comments = new QLabel(QStringLiteral("Права : ") + QString::fromUtf8(about_info::kRights),
                          SecretPanel1);
    Comments->setObjectName("Comments");
    Email = new QLabel(QString::fromUtf8(about_info::kEmail), SecretPanel1);
    Email->setObjectName("Email");
    BitBtn1 = new QPushButton(QStringLiteral("ОК"), SecretPanel1);
    BitBtn1->setObjectName("BitBtn1");
    // As the default button, it closes the dialog on Enter.
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TAboutForm::accept);
    connect(SecretPanel1, &SecretPanel::DoubleClicked, this, &TAboutForm::SecretPanel1DblClick);

    auto* top = new QHBoxLayout;
    top->addWidget(AppIcon);
    top->addWidget(ProductName, 1);
    auto* panel = new QVBoxLayout(SecretPanel1);
    panel->addLayout(top);
    for (QLabel* line : {Version, Copyright, Comments, Email})
        panel->addWidget(line);
    panel->addStretch();
    panel->addWidget(BitBtn1, 0, Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SecretPanel1);

    setFixedSize(kClientSize);
    // The dialog is centred only once it has its final fixed size.
    CentreOnScreen(*this);
}

void TAboutForm::AppIconDblClick() {
    SecretPanel1->Start();
}

// Reached through the panel's DoubleClicked signal, connected in the constructor.
void TAboutForm::SecretPanel1DblClick() {
    SecretPanel1->Stop();
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == AppIcon && event->type() == QEvent::MouseButtonDblClick) {
        AppIconDblClick();
        // Returning true consumes the double click. QLabel would otherwise pass it up to the
        // panel, whose handler would stop the credits again at once.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
