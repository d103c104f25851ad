#pragma once
// One sign-in in the browser: the authorization code flow for native
// programs (RFC 8252) with PKCE S256 (RFC 7636). The provider's page opens
// in the browser; its redirect comes back to a listener on 127.0.0.1 on a
// port the system chooses; the code is exchanged for the tokens. The
// listener closes when the code arrives, on cancel and on the time-out.
// The answer of the redirect is checked against the state sent.

#include "InstallSettings.h"
#include "OAuthProvider.h"
#include "OAuthTokens.h"

#include <QObject>
#include <QTimer>

class BrowserOpener;
class QOAuth2AuthorizationCodeFlow;
class QOAuthHttpServerReplyHandler;
class QNetworkReply;

struct OAuthFlowResult {
    enum class Status { Granted, Cancelled, TimedOut, Failed };
    Status status = Status::Failed;
    OAuthGrant grant; // with Granted
    QString problem;  // our words, with Failed
};

class OAuthBrowserFlow : public QObject {
    Q_OBJECT
public:
    OAuthBrowserFlow(const OAuthEndpoints &endpoints, const OAuthClient &client,
                     BrowserOpener &opener, QObject *parent = nullptr);
    ~OAuthBrowserFlow() override;

    static constexpr int kTimeoutMs = 5 * 60 * 1000;
    // Before start; tests shorten it.
    void setTimeoutMs(int ms) { m_timer.setInterval(ms); }

    // Listens and opens the browser; finished() follows, also when the
    // start failed.
    void start();
    void cancel();
    bool listening() const;
    quint16 listenerPort() const;

    // The page the browser shows after the redirect.
    static QString callbackPage();

    // The PKCE S256 challenge of a verifier: base64url of its SHA-256.
    static QByteArray challengeOf(const QByteArray &verifier);

Q_SIGNALS:
    void finished(const OAuthFlowResult &result);

private:
    void finish(OAuthFlowResult result);
    void fail(const QString &problem);
    void callbackReceived(const QVariantMap &values);
    void tokenReplyFinished(QNetworkReply *reply);

    OAuthEndpoints m_endpoints;
    OAuthClient m_client;
    BrowserOpener &m_opener;
    QOAuth2AuthorizationCodeFlow *m_flow = nullptr;
    QOAuthHttpServerReplyHandler *m_listener = nullptr;
    QTimer m_timer;
    QByteArray m_verifier;
    bool m_done = false;
};
