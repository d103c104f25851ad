#pragma once
// The one message box of the program: text, icon, buttons and title in,
// the pressed button out. Tests install a scripted handler in its place.

#include "CrLf.h"

#include <QString>

#include <functional>

class QWidget;

enum class BoxIcon { None, Critical, Question, Information, Warning };
// YesNoDefaultNo and OkCancelDefaultCancel: a question where Yes (OK) is
// the risky answer; Enter and Esc answer No (Cancel).
enum class BoxButtons { Ok, YesNo, OkCancel, YesNoDefaultNo, OkCancelDefaultCancel };
// Action: the box's extra button (BoxRequest::action) was pressed.
enum class BoxAnswer { Ok, Cancel, Yes, No, Action };

struct BoxRequest {
    QString text;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    QString title; // already defaulted to "Trawlet" when the caller gave none
    // More for whoever wants it, shown on request below the text; plain
    // text, lines joined with CR LF.
    QString details;
    // The caption of one more button, which does something about what the
    // box says ("Settings..."); none when empty.
    QString action;
};

BoxAnswer showMessageBox(QWidget *parent, const QString &text, BoxIcon icon = BoxIcon::None,
                         BoxButtons buttons = BoxButtons::Ok, const QString &title = QString());
// The same with details or an extra button.
BoxAnswer showMessageBox(QWidget *parent, BoxRequest request);

using MessageBoxHandler = std::function<BoxAnswer(QWidget *parent, const BoxRequest &)>;
// Replaces the box shown to the user (tests); an empty handler restores it.
void setMessageBoxHandler(MessageBoxHandler handler);
