/*
 * Builds the equipment dialog from two tabs: the silo poll settings and the data-collection
 * controller page with its address, clock, archive and parameter commands. Settings/SetSettings
 * and Values/SetValues copy the fields out and in, and the tab shown stands for the poll mode.
 * Each parameter field is registered in m_paramOf, so the event filter can make the focused
 * field's parameter current; UpdateActions then recaptions and enables acRead/acWrite and their
 * buttons, which act on m_current. Every command button runs through TakingNumbers, which commits
 * the typed text of all number fields first. The K field is shown from numerator/denominator by
 * ShowK, and when left it is turned back into a fraction by edKExit.
 */
#include "ui/dialogs/FControllers.h"

#include "model/DateTimeQt.h"
#include "model/base/DateTime.h"
#include "model/config/ConfigPaths.h"
#include "ui/Guarded.h"
#include "ui/dialogs/DecimalSpinBox.h"
#include "ui/dialogs/OkCancelButtons.h"
#include "ui/dialogs/RefusedNumbers.h"
#include "ui/dialogs/WholeSpinBox.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr char kSection[] = "TfmControllers";

// QSpinBox::setValue clamps to this range, so values put in by SetSettings or SetValues that lie
// outside it are shown at the nearest bound.
QSpinBox* SpinField(int low, int high) {
    auto* field = new WholeSpinBox;
    field->setRange(low, high);
    return field;
}

// A command button across the first `columns` columns of a group's row.
QPushButton* RowButton(QGridLayout& grid, int row, int columns, const QString& text) {
    auto* button = new QPushButton(text);
    grid.addWidget(button, row, 0, 1, columns);
    return button;
}

// A button shows the caption's CR as a line break.
QString ButtonText(const QString& caption) {
    QString text = caption;
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// A button whose caption follows the current parameter keeps the size of its largest caption
// (up to three lines), so that nothing on the page moves when another field is entered.
void KeepLargestCaptionSize(QPushButton& button, QString (*caption)(int)) {
    // The caption shown now is put back after the trial captions have been measured.
    const QString shown = button.text();
    QSize largest;
    for (const int number : kAllControllerParams) {
        button.setText(ButtonText(caption(number)));
        largest = largest.expandedTo(button.sizeHint());
    }
    button.setText(shown);
    // With a fixed size, the later setText calls in UpdateActions no longer resize the button or
    // move its neighbours.
    button.setFixedSize(largest);
}

// A command that takes the fields' values: every number field of `dialog` takes its text first,
// and a refused one stops the command (its box tells why).
template <class F> auto TakingNumbers(QWidget& dialog, F command) {
    // The dialog is captured by reference and the command by copy; the lambda is a slot connected
    // with the dialog as context, so it never runs after the dialog is gone.
    return guarded([&dialog, command] {
        if (NumbersTaken(dialog))
            command();
    });
}

} // namespace

// The pages must be built before the connections below, because BuildArchivePage creates btRead
// and btWrite. UpdateActions needs both the actions and those buttons.
TfmControllers::TfmControllers(ControllerService& service, AskFunction ask, QWidget* parent)
    : QDialog(parent), m_service(service), m_ask(std::move(ask)),
      m_placement(ConfigFileName(), kSection) {
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Используемое оборудование"));
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget;
    PageControl->setDocumentMode(true);
    auto* silos = new QWidget;
    auto* archive = new QWidget;
    PageControl->addTab(silos, QStringLiteral("Контроллеры силосов"));
    PageControl->addTab(archive, QStringLiteral("Контроллер сбора данных"));
    BuildSilosPage(*silos);
    BuildArchivePage(*archive);
    layout->addWidget(PageControl);

    JvBitBtn1 = SaveButton(*this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(JvBitBtn1);
    layout->addLayout(bottom);

    acRead = new QAction(this);
    acWrite = new QAction(this);
    // The lambda reads m_current when the action fires, not when it is connected, so it always
    // acts on the field last focused.
    connect(acRead, &QAction::triggered, this,
            TakingNumbers(*this, [this] { ReadParameter(m_current); }));
    connect(acWrite, &QAction::triggered, this,
            TakingNumbers(*this, [this] { WriteParameter(m_current); }));
    // The buttons trigger the actions, so the button and the action share one number-taking
    // command.
    connect(btRead, &QPushButton::clicked, acRead, &QAction::trigger);
    connect(btWrite, &QPushButton::clicked, acWrite, &QAction::trigger);
    // The commands come up to date on every focus change and whenever the loop goes idle.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });
    UpdateActions();

    adjustSize();
    CentreOnScreen(*this);
    // Runs after the default size and centring, so a stored placement wins over them.
    m_placement.Restore(*this, true);
}

// A dialog destroyed while shown hides itself in QDialog's destructor, which moves the focus; by
// then this class's members are gone, so the focus watch ends first.
TfmControllers::~TfmControllers() {
    disconnect(m_focusWatch);
    // Disconnects the spin boxes' signals from this dialog, such as ed304_2's editingFinished,
    // which a focus move during teardown can emit and which would otherwise call ShowK on members
    // already destroyed.
    for (QAbstractSpinBox* field : findChildren<QAbstractSpinBox*>())
        field->disconnect(this);
}

void TfmControllers::done(int result) {
    // Runs for accept and reject alike, before the base class hides the dialog.
    m_placement.Save(*this);
    QDialog::done(result);
}

void TfmControllers::BuildSilosPage(QWidget& page) {
    auto* layout = new QVBoxLayout(&page);
    layout->addWidget(
        new QLabel(QStringLiteral("Данные запрашиваются прямо у контроллеров установленных на "
                                  "силосах")));
    auto* grid = new QGridLayout;
    int row = 0;
    // row is captured by reference, so the rows follow the order of the add calls: label in column
    // 0, field in column 1, unit in column 2. The lambda returns the field so each member is
    // assigned in one expression.
    auto add = [&](QSpinBox* field, const QString& label, const QString& unit) {
        auto* text = new QLabel(label);
        text->setWordWrap(true);
        grid->addWidget(text, row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(new QLabel(unit), row, 2);
        ++row;
        return field;
    };
    const QString ms = QStringLiteral("мс.");
    edRi = add(SpinField(0, 65535), QStringLiteral("Измерительный резистор"), QStringLiteral("Ом"));
    // At least one poll per sensor; 0 cannot be entered.
    edCount = add(SpinField(1, 999), QStringLiteral("Число опросов каждого датчика"), {});
    edPauseOn = add(SpinField(0, 65535),
                    QStringLiteral("Пауза между командой включения модуля и командами запроса "
                                   "данных из модуля"),
                    ms);
    edPauseOff = add(SpinField(0, 65535),
                     QStringLiteral("Пауза между командой отключения модуля и включения "
                                    "следующего модуля"),
                     ms);
    edPauseGetData =
        add(SpinField(0, 65535),
            QStringLiteral("Пауза между командами запроса данных из выбранного модуля"), ms);
    edTOSelect = add(SpinField(0, 65535),
                     QStringLiteral("Максимальное время ожидания ответа на команду \"Выбор "
                                    "модуля\""),
                     ms);
    edTOGetData = add(SpinField(0, 65535),
                      QStringLiteral("Максимальное время ожидания ответа на команду \"Запрос "
                                     "данных\""),
                      ms);
    grid->setColumnStretch(0, 1); // the labels take the width; the fields keep their own
    layout->addLayout(grid);
    layout->addStretch();
}

void TfmControllers::WatchParamField(QAbstractSpinBox& field, int number) {
    // The spin box and its inner line edit both map to the same number, so a focus-in on either
    // makes that parameter current.
    m_paramOf.insert(&field, number);
    field.installEventFilter(this);
    // A click lands on the spin box's line edit, which counts as the spin box.
    if (QLineEdit* edit = field.findChild<QLineEdit*>()) {
        m_paramOf.insert(edit, number);
        edit->installEventFilter(this);
    }
}

QSpinBox* TfmControllers::ParamField(int low, int high, int number) {
    QSpinBox* field = SpinField(low, high);
    WatchParamField(*field, number);
    return field;
}

void TfmControllers::BuildArchivePage(QWidget& page) {
    auto* layout = new QGridLayout(&page);
    layout->addWidget(
        new QLabel(QStringLiteral("Архив данных считывается из контроллера сбора данных")), 0, 0, 1,
        2);

    auto* addrBox = new QGroupBox(QStringLiteral("Адрес контроллера"));
    auto* addrLayout = new QGridLayout(addrBox);
    // A byte address, restricted to 0..249 as the label beside it states.
    edAddr = SpinField(0, 249);
    addrLayout->addWidget(new QLabel(QStringLiteral("Адрес")), 0, 0);
    addrLayout->addWidget(edAddr, 0, 1);
    addrLayout->addWidget(new QLabel(QStringLiteral("(0..249)")), 0, 2);
    BitBtn2 = RowButton(*addrLayout, 1, 3, QStringLiteral("Запрос адреса"));
    BitBtn3 = RowButton(*addrLayout, 2, 3, QStringLiteral("Установить адрес"));
    layout->addWidget(addrBox, 1, 0);

    auto* timeBox = new QGroupBox(QStringLiteral("Время в контроллере"));
    auto* timeLayout = new QGridLayout(timeBox);
    // The date-time 0 (30.12.1899 00:00:00) is what a clock that did not decode reads as.
    edTime = new QTimeEdit(QTime(17, 4, 58));
    edTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // These date and time values stand in the boxes only until a time is read or typed.
    edDate = new QDateEdit(QDate(2004, 9, 2));
    edDate->setMinimumDate(QDate(1899, 12, 30));
    edDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    timeLayout->addWidget(edTime, 0, 0);
    timeLayout->addWidget(edDate, 0, 1);
    BitBtn4 = RowButton(*timeLayout, 1, 2, QStringLiteral("Запрос времени"));
    BitBtn5 = RowButton(*timeLayout, 2, 2, QStringLiteral("Установить время"));
    layout->addWidget(timeBox, 2, 0);

    auto* archiveBox = new QGroupBox(QStringLiteral("Архив измерений"));
    auto* archiveLayout = new QGridLayout(archiveBox);
    // Stored in 16 bits and passed whole, so the field takes the stored width.
    edClrTO = SpinField(0, 65535);
    archiveLayout->addWidget(new QLabel(QStringLiteral("Время выполнения очистки архива")), 0, 0);
    archiveLayout->addWidget(edClrTO, 0, 1);
    archiveLayout->addWidget(new QLabel(QStringLiteral("сек.")), 0, 2);
    BitBtn6 = RowButton(*archiveLayout, 1, 3, QStringLiteral("Очистить архив"));
    // Between 1 and 5 silos per archive request.
    edMaxGet = SpinField(1, 5);
    archiveLayout->addWidget(new QLabel(QStringLiteral("Макс. число силосов в одном запросе")), 2,
                             0);
    archiveLayout->addWidget(edMaxGet, 2, 1);
    layout->addWidget(archiveBox, 3, 0);

    auto* paramBox = new QGroupBox(QStringLiteral("Параметры контроллера"));
    auto* paramLayout = new QGridLayout(paramBox);
    auto* portBox = new QGroupBox(QStringLiteral("Адрес порта"));
    auto* portLayout = new QGridLayout(portBox);
    // Both port fields carry parameter 332, so focusing either one makes the same parameter
    // current.
    ed332_1 = ParamField(0, 7, 332);
    ed332_2 = ParamField(0, 255, 332);
    portLayout->addWidget(new QLabel(QStringLiteral("Номер порта")), 0, 0);
    portLayout->addWidget(ed332_1, 0, 1);
    portLayout->addWidget(new QLabel(QStringLiteral("Адрес")), 1, 0);
    portLayout->addWidget(ed332_2, 1, 1);
    paramLayout->addWidget(portBox, 0, 0);

    auto* resBox = new QGroupBox(QStringLiteral("Резисторы"));
    auto* resLayout = new QGridLayout(resBox);
    ed300 = ParamField(0, 255, 300);
    ed301 = ParamField(0, 65535, 301);
    ed302 = ParamField(0, 65535, 302);
    ed303 = ParamField(0, 65535, 303);
    const std::array<std::pair<QString, QSpinBox*>, 4> resistors = {
        std::pair{QStringLiteral("Терморезистор"), ed300},
        std::pair{QStringLiteral("Делитель R1"), ed301},
        std::pair{QStringLiteral("Делитель R2"), ed302},
        std::pair{QStringLiteral("Измерительный шунт"), ed303}};
    for (int i = 0; i < 4; ++i) {
        resLayout->addWidget(new QLabel(resistors[std::size_t(i)].first), i, 0);
        resLayout->addWidget(resistors[std::size_t(i)].second, i, 1);
        resLayout->addWidget(new QLabel(QStringLiteral("Ом")), i, 2);
    }
    paramLayout->addWidget(resBox, 1, 0);

    auto* kBox = new QGroupBox(QStringLiteral("Коэффициент преобразования"));
    auto* kLayout = new QHBoxLayout(kBox);
    // Numerator and denominator both carry parameter 304. The denominator starts at 1, so its
    // field can never hold 0.
    ed304_1 = ParamField(0, 65535, 304);
    ed304_2 = ParamField(1, 65535, 304);
    edK = new DecimalSpinBox;
    edK->setDecimals(4);
    // The K field spans the signed 32-bit range with 4 decimals.
    edK->setRange(-2147483648.0, 2147483647.0);
    // The number -1 marks the K field. On focus-in it becomes current like any other field, and
    // the event filter treats its focus-out as the moment to turn K back into a fraction.
    WatchParamField(*edK, -1);
    kLayout->addWidget(new QLabel(QStringLiteral("К=")));
    kLayout->addWidget(ed304_1);
    kLayout->addWidget(new QLabel(QStringLiteral("/")));
    kLayout->addWidget(ed304_2);
    kLayout->addWidget(new QLabel(QStringLiteral("=")));
    kLayout->addWidget(edK);
    paramLayout->addWidget(kBox, 2, 0);
    // Any change of the numerator or the denominator recomputes K. edKExit relies on this when it
    // sets both fields.
    connect(ed304_1, &QSpinBox::valueChanged, this, [this] { ShowK(); });
    connect(ed304_2, &QSpinBox::valueChanged, this, [this] { ShowK(); });
    // Left with a 0 or a refused text, the denominator keeps its value; K shows it again.
    connect(ed304_2, &QAbstractSpinBox::editingFinished, this, [this] { ShowK(); });

    auto* corrBox = new QGroupBox(QStringLiteral("Коэффициенты коррекции температуры"));
    auto* corrLayout = new QGridLayout(corrBox);
    for (int i = 0; i < 6; ++i) {
        // A signed byte: a value read from the controller is shown whole and written back whole.
        ed305[std::size_t(i)] = ParamField(-128, 127, 3051 + i);
        // i % 3 gives the row and (i / 3) * 2 the column pair, so channels 1-3 go in columns 0-1
        // and 4-6 in columns 2-3. For example, i = 4 (channel 5) lands in row 1, with its label in
        // column 2 and its field in column 3.
        corrLayout->addWidget(new QLabel(QStringLiteral("Канал №%1").arg(i + 1)), i % 3,
                              (i / 3) * 2);
        corrLayout->addWidget(ed305[std::size_t(i)], i % 3, (i / 3) * 2 + 1);
    }
    paramLayout->addWidget(corrBox, 3, 0);

    auto* buttons = new QVBoxLayout;
    btWrite = new QPushButton;
    BitBtn8 = new QPushButton(QStringLiteral("Записать все параметры"));
    btRead = new QPushButton;
    BitBtn7 = new QPushButton(QStringLiteral("Считать все параметры"));
    for (QPushButton* button : {btWrite, BitBtn8, btRead, BitBtn7})
        buttons->addWidget(button);
    buttons->addStretch();
    // The button column spans all four parameter groups, rows 0..3, in column 1.
    paramLayout->addLayout(buttons, 0, 1, 4, 1);
    // The buttons start without text; the constructor's UpdateActions call gives them the caption
    // of the current parameter afterwards.
    KeepLargestCaptionSize(*btWrite, &WriteParamCaption);
    KeepLargestCaptionSize(*btRead, &ReadParamCaption);
    layout->addWidget(paramBox, 1, 1, 3, 1);

    connect(BitBtn2, &QPushButton::clicked, this,
            TakingNumbers(*this, [this] { edAddr->setValue(m_service.ReadControllerID()); }));
    connect(BitBtn3, &QPushButton::clicked, this, TakingNumbers(*this, [this] {
                // Re-addresses whichever controller answers the broadcast identification.
                const std::uint8_t present = m_service.ReadControllerID();
                // The field then shows the address that SetControllerAddress returns, not the
                // address that was typed.
                edAddr->setValue(m_service.SetControllerAddress(present, Addr()));
            }));
    connect(BitBtn4, &QPushButton::clicked, this, TakingNumbers(*this, [this] {
                const QDateTime t = ToQDateTime(m_service.ReadControllerTime(Addr()));
                edDate->setDate(t.date());
                edTime->setTime(t.time());
            }));
    connect(BitBtn5, &QPushButton::clicked, this, TakingNumbers(*this, [this] {
                const std::optional<bool> now =
                    m_ask(*this, QStringLiteral("Установить текущее время компьютера?"));
                if (!now)
                    return; // nobody answered: the boxes' time is no choice either
                // Yes sends the computer's current time; No sends the date and time boxes combined
                // into one moment.
                const TDateTime moment =
                    *now ? Now() : FromQDateTime(QDateTime(edDate->date(), edTime->time()));
                m_service.SetControllerTime(Addr(), moment);
            }));
    connect(BitBtn6, &QPushButton::clicked, this, TakingNumbers(*this, [this] {
                // The field's range 0..65535 fits exactly in the 16-bit value passed.
                m_service.ClearMeasArchive(Addr(), std::uint16_t(edClrTO->value()));
            }));
    connect(BitBtn7, &QPushButton::clicked, this, TakingNumbers(*this, [this] {
                // The parameters are read one at a time in the order of kAllControllerParams. Each
                // read puts its result into the fields before the next read starts, because the
                // next read takes its base values from them.
                for (const int number : kAllControllerParams)
                    ReadParameter(number);
            }));
    connect(BitBtn8, &QPushButton::clicked, this, TakingNumbers(*this, [this] {
                for (const int number : kAllControllerParams)
                    WriteParameter(number);
            }));
}

std::uint8_t TfmControllers::Addr() const {
    // edAddr's range 0..249 always fits in a byte.
    return std::uint8_t(edAddr->value());
}

void TfmControllers::SetSettings(const ControllerSettings& s) {
    // The mode is used as the tab index: 0 is the silos page, 1 is the data-collection page.
    PageControl->setCurrentIndex(s.Mode);
    edPauseOn->setValue(s.PauseOn);
    edPauseGetData->setValue(s.PauseRequest);
    edPauseOff->setValue(s.PauseOff);
    edTOSelect->setValue(s.SelectTimeout);
    edTOGetData->setValue(s.DataTimeout);
    edRi->setValue(s.Resistor);
    edCount->setValue(s.PollsPerMeasure);
    edAddr->setValue(s.ArchAddress);
    edClrTO->setValue(s.ArchClearTimeout);
    edMaxGet->setValue(s.ArchSilosPerRequest);
}

ControllerSettings TfmControllers::Settings() const {
    ControllerSettings s;
    // Only the second tab gives mode 1; any other index gives 0.
    s.Mode = PageControl->currentIndex() == 1 ? 1 : 0;
    s.PauseOn = edPauseOn->value();
    s.PauseRequest = edPauseGetData->value();
    s.PauseOff = edPauseOff->value();
    s.SelectTimeout = edTOSelect->value();
    s.DataTimeout = edTOGetData->value();
    s.Resistor = edRi->value();
    s.PollsPerMeasure = edCount->value();
    s.ArchAddress = edAddr->value();
    s.ArchClearTimeout = edClrTO->value();
    s.ArchSilosPerRequest = edMaxGet->value();
    return s;
}

ControllerParamValues TfmControllers::Values() const {
    ControllerParamValues v;
    v.Port = ed332_1->value();
    v.PortAddress = ed332_2->value();
    v.R300 = ed300->value();
    v.R301 = ed301->value();
    v.R302 = ed302->value();
    v.R303 = ed303->value();
    v.KNumerator = ed304_1->value();
    v.KDenominator = ed304_2->value();
    for (std::size_t i = 0; i < 6; ++i)
        v.Correction[i] = ed305[i]->value();
    return v;
}

void TfmControllers::SetValues(const ControllerParamValues& v) {
    ed332_1->setValue(v.Port);
    ed332_2->setValue(v.PortAddress);
    ed300->setValue(v.R300);
    ed301->setValue(v.R301);
    ed302->setValue(v.R302);
    ed303->setValue(v.R303);
    ed304_1->setValue(v.KNumerator);
    ed304_2->setValue(v.KDenominator);
    for (std::size_t i = 0; i < 6; ++i)
        ed305[i]->setValue(v.Correction[i]);
    // setValue emits valueChanged only when a value actually changes, so K is refreshed here even
    // when the numerator and denominator are unchanged.
    ShowK();
}

// Numbers that are not controller parameters, such as 0 or -1, are ignored.
void TfmControllers::ReadParameter(int number) {
    if (!IsControllerParam(number))
        return;
    // The request is built from the current field values, and the answer is applied to the same
    // copy in place. Fields that the parameter does not cover therefore come back unchanged when
    // SetValues shows the result.
    ControllerParamValues values = Values();
    const DynByteArray answer =
        m_service.ReadControllerParam(Addr(), ReadParamBlock(number, values));
    ApplyReadAnswer(number, answer, values);
    SetValues(values);
}

void TfmControllers::WriteParameter(int number) {
    if (!IsControllerParam(number))
        return;
    // The write block is built from all the current field values; WriteParamBlock picks what
    // parameter `number` needs.
    m_service.SetControllerParam(Addr(), WriteParamBlock(number, Values()));
}

void TfmControllers::UpdateActions() {
    // The read and write commands are enabled only while a controller parameter is current. The
    // captions follow m_current even when nothing is current.
    const bool named = IsControllerParam(m_current);
    const QString readCaption = ReadParamCaption(m_current);
    if (acRead->text() != readCaption)
        acRead->setText(readCaption);
    acRead->setEnabled(named);
    const QString writeCaption = WriteParamCaption(m_current);
    if (acWrite->text() != writeCaption)
        acWrite->setText(writeCaption);
    acWrite->setEnabled(named);
    // Buttons show the caption with CR turned into line breaks; their size was fixed earlier to
    // fit the largest caption.
    btRead->setText(ButtonText(readCaption));
    btRead->setEnabled(named);
    btWrite->setText(ButtonText(writeCaption));
    btWrite->setEnabled(named);
}

void TfmControllers::ShowK() {
    edK->setValue(KOf(ed304_1->value(), ed304_2->value()));
}

void TfmControllers::edKExit() {
    // A refused text leaves K, the numerator and the denominator as they were.
    if (!edK->TakeText())
        return;
    KFraction fraction;
    {
        // The Restore guard puts the cursor back when the block ends, even if FindKFraction
        // throws.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        fraction = FindKFraction(edK->value());
    }
    // When the fraction matches the fields, setting them again would emit no valueChanged, so
    // ShowK is called directly to replace the typed K with the fraction's value.
    if (ed304_1->value() == fraction.P && ed304_2->value() == fraction.Q) {
        ShowK();
        return;
    }
    // Each setValue that changes a field fires ShowK through valueChanged, so K ends up showing
    // the new fraction's value.
    ed304_1->setValue(fraction.P);
    ed304_2->setValue(fraction.Q);
}

bool TfmControllers::eventFilter(QObject* watched, QEvent* event) {
    // Only registered parameter fields and their line edits are handled; any other watched object
    // goes straight to the base class.
    const auto found = m_paramOf.constFind(watched);
    if (found != m_paramOf.constEnd()) {
        if (event->type() == QEvent::FocusIn) {
            m_current = found.value();
            UpdateActions();
        } else if (event->type() == QEvent::FocusOut && found.value() == -1 && watched == edK &&
                   IsLeaving(static_cast<const QFocusEvent&>(*event))) {
            edKExit();
        }
    }
    // The event is never consumed here, so the fields still get their focus events.
    return QDialog::eventFilter(watched, event);
}
