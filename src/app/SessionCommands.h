#pragma once
// Header retrieval and the deletion run, started from the main window:
// the checks and questions before a session, the session itself, and the
// message boxes that report how it went (never inside a network wait).

#include "SessionView.h"

#include <QObject>

class DialupLink;

class Desktop;
class Pop3Session;
struct AppServices;

class SessionCommands : public QObject, private SessionView {
    Q_OBJECT
public:
    SessionCommands(Desktop &desktop, AppServices &services);
    ~SessionCommands() override;

    // Click of cmdHeader / mnuRetrieveHeader.
    void onHeader();
    // Click of cmdConfirm / mnuConfirm.
    void ConfirmDeletion();
    bool running() const { return m_running != nullptr; }

private:
    // The profile's dial-up line, or one that refuses every dial when the
    // program has no dial-up service.
    DialupLink &dialupLink();
    void showStatus(const QString &text) override;
    void showProgressMaximum(qint64 maximum) override;
    void showProgress(qint64 value) override;
    void showTotal(qint64 count) override;

    // Dials when the profile names a dial-up entry; false (reported) when
    // that failed.
    bool dialUp();
    void reportFailure(const Pop3Session &session);
    // Shows a refused certificate with its fingerprint and, on Yes, stores
    // it as trusted with the profile.
    void trustCertificate(const Pop3Session &session);

    Desktop &m_desktop;
    AppServices &m_services;
    Pop3Session *m_running = nullptr; // lives on the stack of the running command
};
