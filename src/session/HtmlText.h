#pragma once
// The readable text of an HTML body, for the preview: tags dropped (with
// what scripts, style sheets and the document head hold), block elements
// as line breaks, white space collapsed, character references decoded.
// Pure text work in one pass: nothing is loaded, run or shown but text.

#include <QString>
#include <QStringView>

// Stops once the text holds maxChars characters. cut: the HTML was cut
// short at a size limit, so a reference at its very end is dropped.
QString HtmlToPlainText(QStringView html, qsizetype maxChars, bool cut = false);

// The character of an HTML character reference name ("amp", "eacute",
// "hellip"; letter case counts), or 0 when the name is not known.
char32_t HtmlEntityCharacter(QStringView name);
