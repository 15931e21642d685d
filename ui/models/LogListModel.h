#pragma once

#include <QAbstractListModel>
#include <QString>

#include <vector>

// The lines of one message list (the debug list or the error list), newest first. Each line holds
// its text (time prefix and log text) and the kind of its log line, which decides its colour.
//
// The lines are kept oldest first, so a new line is an append and a trim removes from the front;
// row 0 of the model is the last element. Every change is one model signal, so a view of 100,000
// lines stays quick.
class LogListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kKindRole = Qt::UserRole + 1;

    explicit LogListModel(QObject* parent = nullptr);

    // Inserts a line at the top (row 0).
    void Prepend(const QString& text, int kind);
    // When more than `limit` lines are held, drops the oldest (bottom) ones until `keep` remain.
    // True when it dropped any.
    bool Trim(int limit, int keep);
    void Clear();

    int Count() const { return int(m_lines.size()); }
    QString TextAt(int row) const;
    int KindAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Line {
        QString Text;
        int Kind = 0;
    };
    const Line& LineAt(int row) const { return m_lines[m_lines.size() - 1 - std::size_t(row)]; }

    std::vector<Line> m_lines; // oldest first
};
