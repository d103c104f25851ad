#include "frmOAuthSignIn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmOAuthSignIn::frmOAuthSignIn(const QString &provider, const OAuthEndpoints &endpoints,
                               const OAuthClient &client, BrowserOpener &opener, QWidget *owner)
    : QDialog(owner), m_flow(endpoints, client, opener)
{
    setObjectName(QStringLiteral("frmOAuthSignIn"));
    setWindowTitle(QStringLiteral("OAuth2 Sign-in"));
    setModal(true);
    lblOAuthStatus = new QLabel(this);
    lblOAuthStatus->setObjectName(QStringLiteral("lblOAuthStatus"));
    lblOAuthStatus->setTextFormat(Qt::PlainText);
    lblOAuthStatus->setWordWrap(true);
    lblOAuthStatus->setText(
        QStringLiteral("Signing in to %1 in your web browser...").arg(provider) +
        QStringLiteral("\n\nFinish the sign-in on the page that opened there; this window "
                       "closes by itself. After five minutes the sign-in is given up."));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdCancel, &QPushButton::clicked, this, &frmOAuthSignIn::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblOAuthStatus);
    layout->addLayout(buttons);
    // A wrapped label gets no height for its width from the window's
    // layout: give it the height its text needs at the narrowest width it
    // can have, in the font in use, so no line is cut at any font or scale.
    const int width = lblOAuthStatus->fontMetrics().averageCharWidth() * 48;
    lblOAuthStatus->setMinimumWidth(width);
    lblOAuthStatus->setMinimumHeight(lblOAuthStatus->heightForWidth(width));
    connect(&m_flow, &OAuthBrowserFlow::finished, this, [this](const OAuthFlowResult &result) {
        m_result = result;
        done(result.status == OAuthFlowResult::Status::Granted ? Accepted : Rejected);
    });
}

void frmOAuthSignIn::reject()
{
    // Cancel and Esc end the flow, which closes the window.
    m_flow.cancel();
    QDialog::reject();
}

OAuthFlowResult frmOAuthSignIn::run()
{
    m_result = OAuthFlowResult{OAuthFlowResult::Status::Cancelled, {}, {}};
    m_flow.start();
    if (m_result.status == OAuthFlowResult::Status::Cancelled && m_flow.listening())
        exec();
    return m_result;
}
