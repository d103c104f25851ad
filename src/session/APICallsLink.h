#pragma once
// The session's dial-up line over the program's dial-up connection.

#include "DialupLink.h"

class APICalls;

class APICallsLink : public DialupLink {
public:
    explicit APICallsLink(APICalls &calls) : m_calls(calls) {}
    long dial(const QString &entry) override;
    DialLookup lookup() const override;
    void hangUp() override;
    QString errorText(long code) override;

private:
    APICalls &m_calls;
};
