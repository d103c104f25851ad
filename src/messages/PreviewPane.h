#pragma once
// The preview pane below the message list: the first lines of the text of
// the message in the list's current row, as plain text and read only. It
// follows the selection, the sort and rows updated while a session runs.

#include <QPlainTextEdit>

class MessageListModel;
class QAbstractItemView;

class PreviewPane : public QPlainTextEdit {
    Q_OBJECT
public:
    // The list shows messages already (its selection model is set).
    PreviewPane(QAbstractItemView &list, MessageListModel &messages, QWidget *parent = nullptr);

    // The row shown: the current row when it is selected, else the first
    // selected row; -1 when no row is selected.
    int shownRow() const;

private:
    void refresh();

    QAbstractItemView &m_list;
    MessageListModel &m_messages;
    QByteArray m_shown;
};
