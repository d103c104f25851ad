#pragma once
// Applying and editing the sender and subject lists: the Sender and Subject
// buttons and their Edit menu entries select the rows that the current
// profile's list picks out; the Setting menu opens the two list editors.

#include "MessageListModel.h"

#include <QObject>

class Desktop;
struct AppServices;
struct FilterListKind;

class FilterCommands : public QObject {
    Q_OBJECT
public:
    FilterCommands(Desktop &desktop, AppServices &services);

private:
    void applyList(const QString &suffix, MessageListModel::Column column);
    void editList(const FilterListKind &kind);

    Desktop &m_desktop;
    AppServices &m_services;
};
