#pragma once
// Where the fields of a mail header are (RFC 5322 section 2.2): a field
// is a line that begins with its name and a colon, the lines after it that
// begin with white space fold into it, and the header ends at its first
// empty line (or, without one, where the text ends). The one reading of
// header fields for everything that reads them: the list's columns, the
// deletion run's checks, the previews and the junk filter. A name written
// inside another field's value is never a field.

#include <QByteArray>
#include <QByteArrayView>

namespace MailHeader {

// The header of a message: its lines up to the first empty line (CR LF or
// a bare LF), each with its line end.
QByteArrayView headerOf(QByteArrayView message);

// What follows the header's empty line; empty when there is none.
QByteArrayView bodyOf(QByteArrayView message);

// The name of the field that a line (without its line end) begins, else
// empty: printable ASCII up to the colon, white space before the colon
// allowed as older mail writes it.
QByteArrayView fieldName(QByteArrayView line);

// The fields of a header (or of a whole message: reading stops at the
// empty line), in order. A line that neither begins a field nor folds
// into one is passed over. Each step looks at each byte once.
class Fields {
public:
    explicit Fields(QByteArrayView header) : m_text(header) {}

    // The next field: its name, and its value as it stands after the
    // colon, folded lines and their line ends included (unfold() joins
    // them). False at the end of the header.
    bool next(QByteArrayView *name, QByteArrayView *foldedValue);

private:
    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

// A folded value with the line ends of its folds removed (the white space
// that begins each continuation line stays, as RFC 5322 unfolds).
QByteArray unfold(QByteArrayView foldedValue);

// The first field of that name (compared without letter case, given
// without its colon), unfolded; a null QByteArray when there is none.
QByteArray field(QByteArrayView header, QByteArrayView name);

// Equal names, compared as field names are: ASCII, without letter case.
bool sameName(QByteArrayView a, QByteArrayView b);

} // namespace MailHeader
