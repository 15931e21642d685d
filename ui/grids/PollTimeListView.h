#pragma once

#include <QListView>

// lbExchgTime: the poll-time list, one entry selected at most. The Delete key is reported once,
// on its release; the releases a held key repeats are ignored.
class PollTimeListView : public QListView {
    Q_OBJECT
public:
    explicit PollTimeListView(QWidget* parent = nullptr);

signals:
    void DeleteReleased();

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
};
