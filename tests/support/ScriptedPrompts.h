#pragma once
// Stands in for the message box during a test: each expected box is
// checked (text, icon, buttons, title, extra button) in order and
// answered. A box that was not expected, or differs, fails the test; so
// does an expected box that never came (check with verifyDone()).

#include "MessageBox.h"

#include <QList>
#include <QString>

#include <functional>

class ScriptedPrompts {
public:
    struct Expected {
        QString text;
        BoxIcon icon;
        BoxButtons buttons;
        QString title;
        BoxAnswer answer;
        std::function<void()> whileShown; // runs while the box is "open"
        QString action;                   // the caption of its extra button
    };

    ScriptedPrompts();
    ~ScriptedPrompts();

    ScriptedPrompts &expect(const QString &text, BoxIcon icon, BoxButtons buttons,
                            const QString &title, BoxAnswer answer = BoxAnswer::Ok,
                            std::function<void()> whileShown = {});
    // The box expected last has an extra button with this caption.
    ScriptedPrompts &withAction(const QString &caption);
    // Every box shown so far, as "title|text".
    const QStringList &shown() const { return m_shown; }
    // And as they were asked for, details included.
    const QList<BoxRequest> &requests() const { return m_requests; }
    // The first mismatch, or empty.
    const QString &failure() const { return m_failure; }
    int pending() const { return int(m_expected.size()); }
    // True when every expected box came and nothing unexpected did.
    bool done() const { return m_failure.isEmpty() && m_expected.isEmpty(); }
    QString report() const;

private:
    BoxAnswer answer(const BoxRequest &request);
    QList<Expected> m_expected;
    QStringList m_shown;
    QList<BoxRequest> m_requests;
    QString m_failure;
};

// Fails the current test function when the script was not played out.
#define VERIFY_PROMPTS(prompts) QVERIFY2((prompts).done(), qPrintable((prompts).report()))
