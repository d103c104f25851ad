#pragma once
// The two mark images of the message list, drawn by the program at
// whatever size and pixel density they are shown: "Mark" (keep) a blue
// disc with a white plus sign, "Unmark" (delete) a red disc with a white
// bar, each disc in a white ring so that it stands out on any background
// (a selected row's highlight, a dark palette). Corners stay transparent.

#include <QIcon>
#include <QString>

namespace MarkImages {
// The image for a mark text; a null icon for any other text.
QIcon icon(const QString &mark);
} // namespace MarkImages
