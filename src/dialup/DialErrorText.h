#pragma once
// The text shown for a dial-up error code: the code in decimal followed by
// ": " and what it means.

#include <QString>

QString DialErrorText(long code);
