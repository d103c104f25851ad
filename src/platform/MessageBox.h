#pragma once
// The one message box of the program: text, icon, buttons and title in,
// the pressed button out. Tests install a scripted handler in its place.

#include <QString>

#include <functional>

class QWidget;

enum class BoxIcon { None, Critical, Question, Information };
// YesNoDefaultNo: a question where Yes is the risky answer; Enter and Esc
// answer No.
enum class BoxButtons { Ok, YesNo, OkCancel, YesNoDefaultNo };
enum class BoxAnswer { Ok, Cancel, Yes, No };

struct BoxRequest {
    QString text;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    QString title; // already defaulted to "Trawlet" when the caller gave none
};

// Multi-line texts are joined with CR LF, as the program's texts are written.
inline const QString kCrLf = QStringLiteral("\r\n");

BoxAnswer showMessageBox(QWidget *parent, const QString &text, BoxIcon icon = BoxIcon::None,
                         BoxButtons buttons = BoxButtons::Ok, const QString &title = QString());

using MessageBoxHandler = std::function<BoxAnswer(QWidget *parent, const BoxRequest &)>;
// Replaces the box shown to the user (tests); an empty handler restores it.
void setMessageBoxHandler(MessageBoxHandler handler);
