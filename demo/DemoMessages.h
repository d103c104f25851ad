#pragma once
// The messages of the demo mailbox: senders and subjects a real mailbox
// might hold, with encoded words in several character sets and sizes from
// a few lines to a large attachment, and bodies whose previews show each
// way mail comes (plain text, quoted-printable, base64, HTML alone,
// several parts, character sets beyond Latin, text that starts too late).

#include <QByteArray>

int DemoMessageCount();
// Message n of the demo mailbox, 1 to DemoMessageCount().
QByteArray DemoMessage(int n);
