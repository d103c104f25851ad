#pragma once
// Cutting text that must stay short where it is shown (a header value, a
// notice): the one rule of where the cut falls and how it is marked.

#include <QString>

// The text cut to at most maxLength characters, the last of them "…",
// never inside a surrogate pair; unchanged when it is short enough.
QString CutText(const QString &text, qsizetype maxLength);
