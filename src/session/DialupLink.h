#pragma once
// The dial-up line around a session: dial the profile's entry before it,
// hang up after it. The codes are those of the dial-up service, 0 = up.

#include "DialLookup.h"

#include <QString>

class DialupLink {
public:
    virtual ~DialupLink() = default;
    // Blocks until the line is up or the dial has failed.
    virtual long dial(const QString &entry) = 0;
    // How the look-up of the entry before the last dial went.
    virtual DialLookup lookup() const { return DialLookup::Found; }
    virtual void hangUp() = 0;
    virtual QString errorText(long code) = 0;
};
