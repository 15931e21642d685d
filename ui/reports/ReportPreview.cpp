/*
 * Provides the report preview page and its page setup dialog. ReportPreview holds one
 * PreparedReport and shows it in a QPrintPreviewWidget, which requests pages through
 * paintRequested whenever Refresh or a find calls updatePreview; the toolbar actions zoom, open
 * and save .frp files, print, search and change the page. A re-layout function passed in with the
 * report lets page setup lay the same data out again on new paper. The find position lives in
 * m_hitPage and m_hitBox and is reset whenever a new report arrives.
 */
#include "ui/reports/ReportPreview.h"

#include "ui/Guarded.h"
#include "ui/Prompts.h"
#include "ui/reports/ReportFile.h"

#include <QAction>
#include <QLineEdit>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The open and save prompts share this filter and default suffix, so both offer the same file
// type.
const QString kReportFilter = QStringLiteral("Файлы отчетов (*.frp);;Все файлы (*)");
const QString kReportSuffix = QStringLiteral("frp");
// Each zoom press multiplies or divides the scale by this factor.
constexpr double kZoomStep = 1.25;

QString HelpText() {
    return QStringLiteral("Просмотр протокола.\n"
                          "Масштаб: увеличить, уменьшить, по ширине, страница целиком.\n"
                          "Открыть: показать сохранённый протокол (*.frp).\n"
                          "Сохранить: записать показанный протокол в файл (*.frp).\n"
                          "Печать: напечатать протокол; вывод в файл даёт PDF.\n"
                          "Найти: найти текст, следующее нажатие ищет дальше.\n"
                          "Параметры страницы: размер и ориентация листа.\n"
                          "Закрыть: вернуться на основную страницу.");
}

// Paper sizes offered by page setup.
const QPageSize::PageSizeId kSizes[] = {QPageSize::A4, QPageSize::A3, QPageSize::A5,
                                        QPageSize::Letter, QPageSize::Legal};

} // namespace

ReportPageSetup::ReportPageSetup(const ReportPage& page, QWidget* parent)
    : QDialog(parent), m_page(page) {
    setObjectName("ReportPageSetup");
    setWindowTitle(QStringLiteral("Параметры страницы"));
    cbSize = new QComboBox(this);
    cbSize->setObjectName("cbSize");
    const bool landscape = page.Size.width() > page.Size.height();
    const QSizeF portrait = landscape ? page.Size.transposed() : page.Size;
    // Combo items are added in kSizes order, and Page() indexes kSizes by the combo's index, so
    // the two must stay in the same order.
    for (const QPageSize::PageSizeId id : kSizes) {
        cbSize->addItem(QPageSize::name(id));
        const QSizeF mm = QPageSize::size(id, QPageSize::Millimeter);
        // Sizes are compared in portrait form against the page in 96-per-inch units, within 1
        // unit; A4's 210 mm is 210 × 96 / 25.4 ≈ 793.7 units. A page that matches none leaves the
        // combo on its first item.
        if (std::abs(mm.width() * 96 / 25.4 - portrait.width()) < 1 &&
            std::abs(mm.height() * 96 / 25.4 - portrait.height()) < 1)
            cbSize->setCurrentIndex(cbSize->count() - 1);
    }
    cbOrientation = new QComboBox(this);
    cbOrientation->setObjectName("cbOrientation");
    cbOrientation->addItems({QStringLiteral("Книжная"), QStringLiteral("Альбомная")});
    cbOrientation->setCurrentIndex(landscape ? 1 : 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* fields = new QFormLayout(this);
    fields->addRow(QStringLiteral("Размер бумаги"), cbSize);
    fields->addRow(QStringLiteral("Ориентация"), cbOrientation);
    fields->addRow(buttons);
}

ReportPage ReportPageSetup::Page() const {
    // Starting from the original page carries over the fields other than the size, such as the
    // margins.
    ReportPage page = m_page;
    const QSizeF mm =
        QPageSize::size(kSizes[std::max(cbSize->currentIndex(), 0)], QPageSize::Millimeter);
    page.Size = mm * 96 / 25.4;
    if (cbOrientation->currentIndex() == 1)
        page.Size.transpose();
    return page;
}

ReportPreview::ReportPreview(Prompts& prompts, QWidget* parent)
    : QWidget(parent), m_prompts(prompts),
      m_printer(std::make_unique<QPrinter>(QPrinter::ScreenResolution)) {
    setObjectName("frPreview1");
    // Full page puts the preview's origin at the paper corner, matching what RenderReport expects.
    m_printer->setFullPage(true);
    toolBar = new QToolBar(this);
    view = new QPrintPreviewWidget(m_printer.get(), this);
    view->setZoomMode(QPrintPreviewWidget::FitToWidth);
    // Every refresh of the view comes back here to paint the current report.
    connect(view, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { PaintRequested(printer); });

    // Short captions keep every command on the bar at the page's smallest width; the tool tip
    // says it in full.
    auto add = [this](const char* name, const QString& text, auto handler,
                      const QString& caption = {}) {
        QAction* action = toolBar->addAction(caption.isEmpty() ? text : caption);
        action->setObjectName(name);
        // The tool tip always carries the full text, even when the bar shows only a short caption.
        action->setToolTip(text);
        connect(action, &QAction::triggered, this, guarded(handler));
        return action;
    };
    acZoomIn = add(
        "acZoomIn", QStringLiteral("Увеличить"), [this] { view->zoomIn(kZoomStep); },
        QStringLiteral("+"));
    acZoomOut = add(
        "acZoomOut", QStringLiteral("Уменьшить"), [this] { view->zoomOut(kZoomStep); },
        QStringLiteral("−"));
    acFitWidth = add(
        "acFitWidth", QStringLiteral("По ширине"), [this] { view->fitToWidth(); },
        QStringLiteral("↔"));
    acFitPage = add(
        "acFitPage", QStringLiteral("Страница целиком"), [this] { view->fitInView(); },
        QStringLiteral("▯"));
    toolBar->addSeparator();
    acOpen = add("acOpen", QStringLiteral("Открыть"), [this] { OpenReport(); });
    acSave = add("acSave", QStringLiteral("Сохранить"), [this] { SaveReport(); });
    acPrintReport = add("acPrintReport", QStringLiteral("Печать"), [this] { PrintReport(); });
    toolBar->addSeparator();
    edFind = new QLineEdit(this);
    edFind->setObjectName("edFind");
    edFind->setMaximumWidth(120);
    edFind->setPlaceholderText(QStringLiteral("Найти"));
    toolBar->addWidget(edFind);
    acFind = add("acFind", QStringLiteral("Найти"), [this] { Find(edFind->text()); });
    // Enter in the field triggers the same action as the button, so pressing Enter repeatedly
    // steps through the hits.
    connect(edFind, &QLineEdit::returnPressed, acFind, &QAction::trigger);
    toolBar->addSeparator();
    acPageSetup = add(
        "acPageSetup", QStringLiteral("Параметры страницы"), [this] { PageSetup(); },
        QStringLiteral("Страница"));
    acHelp = add("acHelp", QStringLiteral("Справка"), [this] { ShowHelp(); });
    acClosePreview =
        add("acClosePreview", QStringLiteral("Закрыть"), [this] { emit closeRequested(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(view, 1);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::SetReport(PreparedReport report,
                              std::function<PreparedReport(const ReportPage&)> reprepare) {
    m_report = std::move(report);
    m_reprepare = std::move(reprepare);
    // The find state is reset so a hit index from the previous report never points into the new
    // report's pages.
    m_hitPage = m_hitBox = -1;
    m_findText.clear();
    Refresh();
}

int ReportPreview::CurrentPage() const {
    return view->currentPage();
}

void ReportPreview::Refresh() {
    // A default-constructed report has an empty size and leaves the printer's layout unchanged.
    if (!m_report.PageSize.isEmpty())
        m_printer->setPageLayout(ReportPageLayout(m_report.PageSize));
    // Makes the view request its pages again through paintRequested.
    view->updatePreview();
}

void ReportPreview::PaintRequested(QPrinter* printer) {
    try {
        // The current find hit is passed on, so the matching box is shown on yellow.
        RenderReport(*printer, m_report, m_hitPage, m_hitBox);
    } catch (...) {
        HandleCurrentException(); // a paint event handler lets nothing through
    }
}

void ReportPreview::OpenReport() {
    const QString name = m_prompts.OpenFileName(this, kReportFilter, kReportSuffix);
    if (name.isEmpty())
        return;
    PreparedReport loaded = LoadPreparedReport(name); // raises before anything changes
    SetReport(std::move(loaded));
}

void ReportPreview::SaveReport() {
    const QString name = m_prompts.SaveFileName(this, kReportFilter, kReportSuffix);
    if (name.isEmpty())
        return;
    // Saves the report as currently shown, including any layout produced by page setup.
    SavePreparedReport(name, m_report);
}

void ReportPreview::PrintReport() {
    // A separate printer keeps the print dialog's choices from affecting the preview's printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_report.Title);
    printer.setPageLayout(ReportPageLayout(m_report.PageSize));
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName("PrintDialog");
    if (m_prompts.Exec(dialog) != QDialog::Accepted)
        return;
    // Printed without the find highlight.
    RenderReport(printer, m_report);
}

void ReportPreview::PageSetup() {
    ReportPageSetup dialog(m_page, this);
    if (m_prompts.Exec(dialog) != QDialog::Accepted)
        return;
    // The chosen page is kept even when there is no re-layout function, and the next dialog opens
    // with it.
    m_page = dialog.Page();
    if (!m_reprepare)
        return;
    // The layout first: the function is handed on to the new report after it has run.
    PreparedReport report = m_reprepare(m_page);
    SetReport(std::move(report), std::move(m_reprepare));
}

void ReportPreview::ShowHelp() {
    m_prompts.Tell(this, PromptIcon::Information, HelpText());
}

bool ReportPreview::Find(const QString& text) {
    if (text.isEmpty())
        return false;
    // A new search text starts from the first box of the first page; the same text continues after
    // the last hit.
    if (text != m_findText) {
        m_findText = text;
        m_hitPage = 0;
        m_hitBox = -1;
    }
    const int pages = int(m_report.Pages.size());
    for (int p = std::max(m_hitPage, 0); p < pages; ++p) {
        const auto& boxes = m_report.Pages[p].Boxes;
        // On the page of the last hit the search resumes at the box after it; later pages start at
        // box 0.
        const int from = p == m_hitPage ? m_hitBox + 1 : 0;
        for (int b = from; b < int(boxes.size()); ++b) {
            // Lines are joined with spaces, so a phrase split across wrapped lines still matches,
            // because the wrap broke it at a space.
            if (boxes[b].Lines.join(QLatin1Char(' ')).contains(text, Qt::CaseInsensitive)) {
                m_hitPage = p;
                m_hitBox = b;
                // The repaint shows the new highlight; the view numbers its pages from 1.
                view->updatePreview();
                view->setCurrentPage(p + 1);
                return true;
            }
        }
    }
    // With no further hit the state is cleared, so the next press searches again from the start.
    m_findText.clear();
    m_hitPage = m_hitBox = -1;
    view->updatePreview();
    return false;
}
