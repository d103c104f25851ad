#pragma once
// Keeps a list that grows row by row during a server session from
// repainting after every row: while the throttle lives, the view paints at
// most once per interval, and once more when the throttle ends. When the
// view shows a MessageListModel, the rows appended meanwhile reach the view
// (and accessibility) in one insert per interval as well.

#include <QAbstractItemView>
#include <QPointer>
#include <QTimer>

class MessageListModel;

class ViewRepaintThrottle {
public:
    explicit ViewRepaintThrottle(QAbstractItemView *view, int intervalMs = 100);
    ~ViewRepaintThrottle();
    ViewRepaintThrottle(const ViewRepaintThrottle &) = delete;
    ViewRepaintThrottle &operator=(const ViewRepaintThrottle &) = delete;

private:
    void paintNow();
    QPointer<QAbstractItemView> m_view;
    QPointer<MessageListModel> m_rows;
    QTimer m_timer;
};
