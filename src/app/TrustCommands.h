#pragma once
// The trusted senders in the main window: Setting › Trusted Senders (the
// list's editor) and Edit › Trust Sender (also in the list's context
// menu), which trusts the sender of each selected row at once. The scores
// are made again after either.

#include <QObject>

class Desktop;
struct AppServices;
struct MessageRow;

class TrustCommands : public QObject {
    Q_OBJECT
public:
    TrustCommands(Desktop &desktop, AppServices &services);

    void editTrustedSenders();
    void trustSelectedSenders();

    // The sender address of a row as the list trusts it: from the From
    // field of the header the server sent; empty when there is no single
    // address there.
    static QString senderEntry(const MessageRow &row);

private:
    Desktop &m_desktop;
    AppServices &m_services;
};
