#pragma once
// The one matching rule of find and the filter lists: an item occurs in a
// text when it is found at some position, letters compared without regard
// to case and every other character exactly. An empty item occurs in every
// text that is not empty; an empty text contains nothing.

#include <QStringView>

inline bool TextContains(QStringView text, QStringView item)
{
    return !text.isEmpty() && text.contains(item, Qt::CaseInsensitive);
}
