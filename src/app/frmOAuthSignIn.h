#pragma once
// The small window shown while the user signs in in the browser: says what
// is happening and has Cancel. It runs one OAuthBrowserFlow and closes by
// itself when the flow ends (granted, refused, timed out).

#include "OAuthBrowserFlow.h"

#include <QDialog>

class QLabel;
class QPushButton;

class frmOAuthSignIn : public QDialog {
    Q_OBJECT
public:
    frmOAuthSignIn(const QString &provider, const OAuthEndpoints &endpoints,
                   const OAuthClient &client, BrowserOpener &opener, QWidget *owner);

    // Starts the flow and waits for its end; the result says how it ended.
    OAuthFlowResult run();
    OAuthBrowserFlow &flow() { return m_flow; }

    QLabel *lblOAuthStatus;
    QPushButton *cmdCancel;

public Q_SLOTS:
    void reject() override;

private:
    OAuthBrowserFlow m_flow;
    OAuthFlowResult m_result;
};
