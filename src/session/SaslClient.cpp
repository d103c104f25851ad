/*
 * Runs one GNU SASL client session. start creates the session in a context of its own and gives it
 * the user id and password. Each step passes the server's base64 challenge to the library and
 * returns the base64 response, turning the library's result into More, Done, Failed or Unproven.
 * supports asks a separate context that is built once for the whole process.
 */
#include "SaslClient.h"

#include <gsasl.h>

namespace {
// One library context for the checks, set up on first use.
Gsasl *sharedContext()
{
    // A function-local static is built once, on the first call; gsasl_done runs at program exit. A
    // failed init leaves the context null, and supports then answers false.
    struct Context {
        Gsasl *context = nullptr;
        Context()
        {
            if (gsasl_init(&context) != GSASL_OK)
                context = nullptr;
        }
        ~Context()
        {
            if (context)
                gsasl_done(context);
        }
    };
    static const Context shared;
    return shared.context;
}
} // namespace

bool SaslClient::supports(const QByteArray &mechanism)
{
    Gsasl *context = sharedContext();
    return context && gsasl_client_support_p(context, mechanism.constData()) != 0;
}

SaslClient::SaslClient()
{
    if (gsasl_init(&m_context) != GSASL_OK)
        m_context = nullptr;
}

SaslClient::~SaslClient()
{
    if (m_session)
        gsasl_finish(m_session);
    if (m_context)
        gsasl_done(m_context);
}

bool SaslClient::start(const QByteArray &mechanism, const QString &userId, const QString &password)
{
    if (!m_context) {
        m_error = QStringLiteral("GNU SASL could not be initialised");
        return false;
    }
    const int rc = gsasl_client_start(m_context, mechanism.constData(), &m_session);
    // Resetting the session to null makes later steps return Failed and keeps the destructor from
    // finishing a session that never began.
    if (rc != GSASL_OK) {
        m_session = nullptr;
        m_error = QString::fromUtf8(gsasl_strerror(rc));
        return false;
    }
    gsasl_property_set(m_session, GSASL_AUTHID, userId.toUtf8().constData());
    gsasl_property_set(m_session, GSASL_PASSWORD, password.toUtf8().constData());
    return true;
}

SaslClient::Step SaslClient::step(const QByteArray &challenge, QByteArray *response)
{
    response->clear();
    if (!m_session)
        return Step::Failed;
    char *output = nullptr;
    const int rc = gsasl_step64(m_session, challenge.constData(), &output);
    // The library's output is freed whether or not the step succeeded.
    if (output) {
        *response = QByteArray(output);
        gsasl_free(output);
    }
    if (rc == GSASL_OK)
        return Step::Done;
    if (rc == GSASL_NEEDS_MORE)
        return Step::More;
    // On an error any output is dropped, so nothing half-made is sent to the server.
    response->clear();
    m_error = QString::fromUtf8(gsasl_strerror(rc));
    // Only the library's authentication error, the server's proof failing, maps to Unproven; every
    // other error code maps to Failed.
    return rc == GSASL_AUTHENTICATION_ERROR ? Step::Unproven : Step::Failed;
}
