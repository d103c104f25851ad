/*
 * Sends every message box through one entry point. A request first gets its default title, then
 * goes either to an installed handler or to showQtBox. showQtBox builds a QMessageBox from the
 * request, runs it modally and turns the pressed button into a BoxAnswer. The handler lives in a
 * function-local static, so setMessageBoxHandler affects every later call.
 */
#include "MessageBox.h"

#include "RunningWait.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
MessageBoxHandler &handlerSlot()
{
    // Empty until setMessageBoxHandler installs one; an empty function means the real box is
    // shown.
    static MessageBoxHandler handler;
    return handler;
}

BoxAnswer showQtBox(QWidget *parent, const BoxRequest &req)
{
    // Not a stack object: the parent may be deleted while the box waits
    // for an answer, taking its children with it. The box then counts as
    // cancelled.
    const QPointer<QMessageBox> owned = new QMessageBox(parent);
    QMessageBox &box = *owned;
    box.setWindowTitle(req.title);
    QString text = req.text;
    // Lines the caller joined with CR LF are shown with plain LF breaks.
    text.replace(kCrLf, QStringLiteral("\n"));
    box.setText(text);
    switch (req.icon) {
    case BoxIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case BoxIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case BoxIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case BoxIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case BoxIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    if (!req.details.isEmpty()) {
        QString details = req.details;
        details.replace(kCrLf, QStringLiteral("\n"));
        box.setDetailedText(details);
    }
    switch (req.buttons) {
    case BoxButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case BoxButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case BoxButtons::YesNoDefaultNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        // Esc matches the default here, so neither Enter nor Esc gives the risky answer.
        box.setEscapeButton(QMessageBox::No);
        break;
    case BoxButtons::OkCancelDefaultCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    const QAbstractButton *action =
        req.action.isEmpty() ? nullptr : box.addButton(req.action, QMessageBox::ActionRole);
    const int pressed = box.exec(); // 0 when the box was deleted meanwhile
    // owned is null when the box was deleted during exec, and the && stops before clickedButton is
    // read.
    const bool acted = owned && action && box.clickedButton() == action;
    // Deleting through the QPointer does nothing when the box is already gone.
    delete owned.data();
    if (acted)
        return BoxAnswer::Action;
    switch (pressed) {
    case QMessageBox::Ok:
        return BoxAnswer::Ok;
    case QMessageBox::Yes:
        return BoxAnswer::Yes;
    case QMessageBox::No:
        return BoxAnswer::No;
    // Covers Esc, a closed box and a deleted one. A Yes/No box answers No, any other Cancel. For
    // example, a deleted OkCancel box gets 0 from exec and answers Cancel.
    default:
        return req.buttons == BoxButtons::YesNo || req.buttons == BoxButtons::YesNoDefaultNo
                   ? BoxAnswer::No
                   : BoxAnswer::Cancel;
    }
}
} // namespace

BoxAnswer showMessageBox(QWidget *parent, const QString &text, BoxIcon icon, BoxButtons buttons,
                         const QString &title)
{
    return showMessageBox(parent, BoxRequest{text, icon, buttons, title, {}, {}});
}

BoxAnswer showMessageBox(QWidget *parent, BoxRequest request)
{
    // Debug builds stop here when a session's wait is running.
    Q_ASSERT_X(!RunningWait::active(), "showMessageBox", "a box inside a session's wait");
    if (request.title.isEmpty())
        request.title = QStringLiteral("Trawlet");
    // A test handler gets the request after the title default, in place of any box.
    if (handlerSlot())
        return handlerSlot()(parent, request);
    return showQtBox(parent, request);
}

void setMessageBoxHandler(MessageBoxHandler handler)
{
    handlerSlot() = std::move(handler);
}
