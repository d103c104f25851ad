#include "DialErrorText.h"

QString DialErrorText(long code)
{
    return QString::number(code) + QStringLiteral(": Unable To Connect");
}
