#pragma once

#include <QString>
#include <QWidget>

// A caption turned by 90°, read from the bottom up ("Местные блоки" beside a grid of blocks).
// The owner sets its size; the caption is centred in whatever it gets.
class TurnedLabel final : public QWidget {
public:
    TurnedLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {}

    const QString& Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
};
