/*
 * Stands in for the message box: the constructor installs a handler that sends each box request to
 * answer(), and the destructor removes it. answer() logs each request and compares it with the
 * head of the expected queue. It then runs that entry's whileShown callback and returns the
 * scripted answer. Only the first failure is kept, and report() adds the entries never used and
 * every box shown.
 */
#include "ScriptedPrompts.h"

#include "RunningWait.h"

namespace {
QString describe(const BoxRequest &r)
{
    // Indexed by the integer value of the enum.
    static const char *icons[] = {"none", "critical", "question", "information", "warning"};
    static const char *buttons[] = {"OK", "Yes/No", "OK/Cancel", "Yes/No (default No)",
                                    "OK/Cancel (default Cancel)"};
    return QStringLiteral("[%1] \"%2\" icon=%3 buttons=%4%5")
        .arg(r.title, r.text, QLatin1String(icons[int(r.icon)]),
             QLatin1String(buttons[int(r.buttons)]),
             r.action.isEmpty() ? QString() : QStringLiteral(" action=") + r.action);
}
} // namespace

ScriptedPrompts::ScriptedPrompts()
{
    // The parent widget is ignored.
    setMessageBoxHandler([this](QWidget *, const BoxRequest &request) { return answer(request); });
}

ScriptedPrompts::~ScriptedPrompts()
{
    // An empty function removes the handler.
    setMessageBoxHandler({});
}

ScriptedPrompts &ScriptedPrompts::expect(const QString &text, BoxIcon icon, BoxButtons buttons,
                                         const QString &title, BoxAnswer answer,
                                         std::function<void()> whileShown)
{
    m_expected.append(Expected{text, icon, buttons, title, answer, std::move(whileShown), {}});
    return *this;
}

ScriptedPrompts &ScriptedPrompts::withAction(const QString &caption)
{
    // Without any expect() before it, this does nothing.
    if (!m_expected.isEmpty())
        m_expected.last().action = caption;
    return *this;
}

BoxAnswer ScriptedPrompts::answer(const BoxRequest &request)
{
    m_shown << request.title + QLatin1Char('|') + request.text;
    m_requests << request;
    // A box during a RunningWait is a failure, but it is still checked and answered.
    if (RunningWait::active() && m_failure.isEmpty())
        m_failure = QStringLiteral("box inside a session's wait ") + describe(request);
    if (m_expected.isEmpty()) {
        if (m_failure.isEmpty())
            m_failure = QStringLiteral("unexpected box ") + describe(request);
        // An unexpected box gets the refusing answer: Ok for OK alone, Cancel for the OK/Cancel
        // forms, No for the Yes/No forms.
        return request.buttons == BoxButtons::Ok ? BoxAnswer::Ok
               : request.buttons == BoxButtons::OkCancel ||
                       request.buttons == BoxButtons::OkCancelDefaultCancel
                   ? BoxAnswer::Cancel
                   : BoxAnswer::No;
    }
    // The entry is used up even on a mismatch, so later boxes are compared with later entries.
    const Expected next = m_expected.takeFirst();
    const BoxRequest wanted{next.text, next.icon, next.buttons, next.title, {}, next.action};
    if ((wanted.text != request.text || wanted.icon != request.icon ||
         wanted.buttons != request.buttons || wanted.title != request.title ||
         wanted.action != request.action) &&
        m_failure.isEmpty())
        m_failure =
            QStringLiteral("expected box %1 but got %2").arg(describe(wanted), describe(request));
    // The callback runs before the answer is returned, as if the box were still open.
    if (next.whileShown)
        next.whileShown();
    return next.answer;
}

QString ScriptedPrompts::report() const
{
    QString out = m_failure;
    // After the first failure, the report lists each expected box left unshown, then every box
    // shown, in order.
    for (const Expected &e : m_expected)
        out += QStringLiteral("\nexpected box never shown: [%1] \"%2\"").arg(e.title, e.text);
    out += QStringLiteral("\nboxes shown: ") + m_shown.join(QStringLiteral("; "));
    return out;
}
