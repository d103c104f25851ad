/*
 * Passes the session's dial-up calls to the program's dial-up connection, returning its result
 * code after dialling and text for a code.
 */
#include "APICallsLink.h"

#include "APICalls.h"
#include "DialErrorText.h"

long APICallsLink::dial(const QString &entry)
{
    m_calls.DialUp(entry);
    return m_calls.ApiResult();
}

DialLookup APICallsLink::lookup() const
{
    return m_calls.LastLookup();
}

void APICallsLink::hangUp()
{
    m_calls.HangUp();
}

QString APICallsLink::errorText(long code)
{
    return DialErrorText(code);
}
