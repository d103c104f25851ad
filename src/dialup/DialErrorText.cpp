/*
 * Turns a dial-up error code into its display text: DialErrorText puts the code in decimal, then
 * ": ", then the text meaning() gives for that code. meaning() knows a fixed set of codes and
 * gives "Unable To Connect" for any other code, so every code gets some text.
 */
#include "DialErrorText.h"

namespace {
const char *meaning(long code)
{
    // The texts are fixed Latin-1 literals, which DialErrorText reads with QLatin1String.
    switch (code) {
    case 601:
        return "Invalid Port Handle";
    case 602:
        return "Port Already Open";
    case 606:
        return "Port Not Connected";
    case 615:
        return "Port Not Found";
    case 621:
        return "Cannot Open Phonebook";
    case 622:
        return "Cannot Load Phonebook";
    case 623:
        return "Cannot Find Phonebook Entry";
    case 625:
        return "Corrupt Phonebook";
    case 629:
        return "Remote Disconnection";
    case 630:
        return "Modem not responding";
    case 633:
        return "Port Not Available";
    case 636:
        return "Wrong Device Attached";
    case 638:
        return "Request Timeout";
    case 646:
        return "Restricted Logon Hours";
    case 647:
        return "Acct Disabled";
    case 648:
        return "Password Expired";
    case 649:
        return "No Dialin Permission";
    case 660:
        return "No Response";
    case 665:
        return "Port Not Configured";
    case 666:
        return "Device Not Ready";
    case 676:
        return "Line Busy";
    case 677:
        return "Voice Answer";
    case 678:
        return "No Answer";
    case 679:
        return "No Carrier";
    case 680:
        return "No Dialtone";
    case 691:
        return "Authentication Failure";
    case 708:
        return "Acctount Expired";
    case 739:
        return "Cannot Use Logon Credentials";
    case 743:
        return "Remote Requires Encryption";
    // Reached by any code not listed above, including 0: DialErrorText(0) gives "0: Unable To
    // Connect".
    default:
        return "Unable To Connect";
    }
}
} // namespace

QString DialErrorText(long code)
{
    // A code of 691 gives "691: Authentication Failure".
    return QString::number(code) + QStringLiteral(": ") + QLatin1String(meaning(code));
}
