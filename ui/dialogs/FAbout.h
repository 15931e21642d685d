#pragma once

#include <QDialog>
#include <QStringList>
#include <QTimer>

class QLabel;
class QPushButton;

// The panel of the about box, which can scroll lines of credits across itself, looping.
class SecretPanel : public QWidget {
    Q_OBJECT
public:
    explicit SecretPanel(QStringList lines, QWidget* parent = nullptr);

    bool Active() const { return m_timer.isActive(); }
    void Start();
    void Stop();
    // One step of the scroll; the timer calls it.
    void Step();
    int Offset() const { return m_offset; }

    static constexpr int kStepMs = 40;

signals:
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QStringList m_lines;
    QTimer m_timer;
    int m_offset = 0;
};

// "About": the product, version, trademark, rights and support address from the build's
// settings. A double click on the icon starts the credits, one on the panel stops them.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    QLabel* AppIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr; // the trademark
    QLabel* Comments = nullptr;  // the rights
    QLabel* Email = nullptr;
    QPushButton* BitBtn1 = nullptr; // "ОК"
    SecretPanel* SecretPanel1 = nullptr;

    void AppIconDblClick();
    void SecretPanel1DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
