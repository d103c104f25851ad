#pragma once
// One sign-in in the browser: the authorization code flow for native
// programs (RFC 8252) with PKCE S256 (RFC 7636). The provider's page opens
// in the browser; its redirect comes back to a LoopbackListener, which
// takes only the redirect that carries this sign-in's state; the code is
// exchanged for the tokens at the token endpoint, which is asked once and
// whose every answer ends the sign-in: tokens, or the reason there are
// none. The listener closes when the redirect arrives, on cancel and on
// the time-out.

#include "InstallSettings.h"
#include "OAuthProvider.h"
#include "OAuthTokens.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>

class BrowserOpener;
class LoopbackListener;
struct LoopbackRequest;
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
    // The wait for the token endpoint's answer to the code.
    static constexpr int kExchangeTimeoutMs = 30000;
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
    QUrl authorizationRequest() const;
    void finish(OAuthFlowResult result);
    void fail(const QString &problem);
    void redirected(const LoopbackRequest &request);
    void exchange(const QString &code);
    void exchangeFinished();

    OAuthEndpoints m_endpoints;
    OAuthClient m_client;
    BrowserOpener &m_opener;
    LoopbackListener *m_listener = nullptr;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_exchange;
    QTimer m_timer;
    QByteArray m_verifier;
    QString m_state;
    bool m_done = false;
};
