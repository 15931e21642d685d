#pragma once

#include "ui/reports/ReportPages.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

class Prompts;
class QAction;
class QComboBox;
class QLineEdit;
class QPrintPreviewWidget;
class QPrinter;
class QToolBar;

// Page setup: the paper size and the orientation of the report's pages (a printer is not needed).
class ReportPageSetup : public QDialog {
    Q_OBJECT
public:
    explicit ReportPageSetup(const ReportPage& page, QWidget* parent = nullptr);
    ReportPage Page() const;

    QComboBox* cbSize = nullptr;        // A4, A3, A5, Letter, Legal
    QComboBox* cbOrientation = nullptr; // portrait, landscape

private:
    ReportPage m_page;
};

// The report preview: the pages of one prepared report with a toolbar for zoom, opening and
// saving prepared reports (".frp"), printing (the print dialog's file output gives a PDF),
// finding text, help, closing and page setup. A report that cannot be opened leaves the shown one
// as it was.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(Prompts& prompts, QWidget* parent = nullptr);
    ~ReportPreview() override;

    // Shows `report`. `reprepare`, when given, lays the same data out again for another page
    // size (after page setup); a report opened from a file has none.
    void SetReport(PreparedReport report,
                   std::function<PreparedReport(const ReportPage&)> reprepare = {});
    const PreparedReport& Report() const { return m_report; }
    int CurrentPage() const; // from 1

    // The toolbar's commands, also for code and tests.
    void OpenReport();  // asks for a file
    void SaveReport();  // asks for a file name
    void PrintReport(); // the print dialog
    void PageSetup();
    void ShowHelp();
    // Finds `text` in the boxes after the last hit (from the start on a new text), highlights the
    // box and goes to its page; false when there is none after it (the next search starts over).
    bool Find(const QString& text);

    QToolBar* toolBar = nullptr;
    QPrintPreviewWidget* view = nullptr;
    QLineEdit* edFind = nullptr;
    QAction* acZoomIn = nullptr;
    QAction* acZoomOut = nullptr;
    QAction* acFitWidth = nullptr;
    QAction* acFitPage = nullptr;
    QAction* acOpen = nullptr;
    QAction* acSave = nullptr;
    QAction* acPrintReport = nullptr;
    QAction* acFind = nullptr;
    QAction* acHelp = nullptr;
    QAction* acClosePreview = nullptr;
    QAction* acPageSetup = nullptr;

signals:
    void closeRequested();

private:
    void Refresh();
    void PaintRequested(QPrinter* printer);

    Prompts& m_prompts;
    std::unique_ptr<QPrinter> m_printer; // the preview's device, screen resolution
    PreparedReport m_report;
    std::function<PreparedReport(const ReportPage&)> m_reprepare;
    ReportPage m_page;
    QString m_findText;
    int m_hitPage = -1;
    int m_hitBox = -1;
};
