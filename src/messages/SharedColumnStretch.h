#pragma once
// Gives the width a list gains or loses to some of its columns together,
// in proportion to their widths: the message list's sender and subject
// share the room as the window grows or shrinks. Every column stays one
// the user can resize, and the widths the user gave are kept; none of the
// sharing columns gets narrower than its caption needs.

#include <QObject>

#include <vector>

class QTreeView;
class QWidget;

class SharedColumnStretch : public QObject {
    Q_OBJECT
public:
    SharedColumnStretch(QTreeView &view, std::vector<int> columns);

    // When the list is first shown the sharing columns fill its width;
    // after this they keep the widths they have then (widths restored as
    // the user left them).
    void keepFirstWidths() { m_fillFirst = false; }
    // Makes the sharing columns fill the list's width now (widths set
    // anew).
    void fill();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Spreads change pixels over the sharing columns.
    void share(int change);

    QTreeView &m_view;
    QWidget *m_viewport; // the list's viewport, which the filter watches
    std::vector<int> m_columns;
    int m_width = -1; // the list's width the columns were last fitted to
    bool m_fillFirst = true;
};
