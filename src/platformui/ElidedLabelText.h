#pragma once
// One line of text in a label whose room the window decides, not the
// text: shown whole when it fits, else cut with "…" to the label's width,
// again at every resize. The whole text is the label's tooltip (unless
// another is given), wrapped at a readable width, and its accessible
// description.

#include <QObject>
#include <QString>

class QLabel;

class ElidedLabelText : public QObject {
public:
    // Lives as long as the label.
    explicit ElidedLabelText(QLabel *label);

    // toolTip: what the tooltip says instead of the whole text.
    void setText(const QString &text, const QString &toolTip = QString());
    const QString &text() const { return m_text; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();

    // Kept from the start and compared only: while the window is being
    // destroyed its labels still send events.
    QLabel *m_label;
    QString m_text;
};
