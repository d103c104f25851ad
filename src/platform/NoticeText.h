#pragma once
// The text of a desktop notification made safe to send: a sender's name
// or a subject comes from hostile mail, so nothing in it may become markup,
// move the text around it or make the notice huge. Control characters go
// (line breaks and tabs become what the field allows), bidirectional
// embeddings and overrides go (they would turn our own words around too),
// each field is cut to its bound, and only then is the body escaped for a
// server that reads markup, so a cut never splits an entity.

#include <QString>

namespace NoticeText {
// In characters as shown, before any escaping.
constexpr qsizetype kMaxSummary = 200;
constexpr qsizetype kMaxBody = 1000;

// One line of plain text: the servers show the summary as it stands.
QString summary(const QString &text);
// Lines of plain text; escaped when the server reads the body as markup.
QString body(const QString &text, bool serverReadsMarkup);
// "&", "<" and ">" as entities: the characters the body markup (a small
// XML-based subset of HTML) reads in text. Quotes are left alone: they
// mean something in attribute values only, and not every server knows
// "&apos;".
QString escapeMarkup(const QString &text);
} // namespace NoticeText
