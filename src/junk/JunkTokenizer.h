#pragma once
// Turns a message into the tokens the classifier counts: each a field tag
// and a value, "from:ann@shop.example", "fromdom:shop.example",
// "name:ann", "subj:invoice", "body:delivery", "url:shop.example",
// "prio:urgent", "size:2k-5k", "hint:html-only". Words are case-folded and
// compatibility-normalised; text written without spaces (Chinese,
// Japanese, Thai) is read as overlapping pairs of characters; long words,
// numbers and codes become one token of their kind and length. Any text
// at all: the work and the tokens per message are bounded.

#include "JunkMessage.h"

#include <QStringList>
#include <QStringView>

namespace JunkTokenizer {

// The message's distinct tokens, header fields first, at most
// JunkConstants::kMaxTokens.
QStringList tokens(const JunkMessage &message);

// The words of one text under a field tag ("subj:"), as tokens() reads a
// subject or the first lines; for tests and the fuzz target.
QStringList wordTokens(QStringView text, QStringView field);

// What a token stands for, in words a user reads: "sender's domain
// shop.example", "word invoice in the subject".
QString describe(QStringView token);

} // namespace JunkTokenizer
