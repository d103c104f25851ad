#pragma once
// Multi-line texts are joined with CR LF, as the program's texts are written.

#include <QString>

inline const QString kCrLf = QStringLiteral("\r\n");
