#pragma once
// Stands in for the browser in OAuth2 tests: follows the sign-in page's
// redirects (the stand-in provider answers at once) so that the program's
// loopback listener gets the redirect, and keeps the last page shown.

#include "BrowserOpener.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

class RedirectFollower : public BrowserOpener {
public:
    QList<QUrl> opened;
    QByteArray lastPage; // the body of the page the redirects ended on
    bool follow = true;  // false: the "browser" opens and the user never signs in

    bool open(const QUrl &url) override
    {
        opened << url;
        if (!follow)
            return true;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = m_network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            lastPage = reply->readAll();
            reply->deleteLater();
        });
        return true;
    }

private:
    QNetworkAccessManager m_network;
};
