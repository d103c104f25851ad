#pragma once
// The program's help viewer: one window showing the HTML help pages, its
// contents page or a topic by context number (3 settings, 8 profile
// selection, 9 filter lists, 10 imported accounts and trusted senders).

#include <QUrl>
#include <QWidget>

class QTextBrowser;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    enum Topic { Settings = 3, ProfileSelection = 8, FilterLists = 9, ImportAndTrust = 10 };

    static void showContents();
    static void showTopic(int contextNumber);
    // The open help window, or null.
    static HelpWindow *instance();

    QUrl currentPage() const;
    // The page for a context number; the contents page for an unknown one.
    static QString pageFor(int contextNumber);

protected:
    void changeEvent(QEvent *event) override;

private:
    HelpWindow();
    void open(const QString &page);
    // Link colours from the palette, readable on its background.
    void applyPalette();
    QTextBrowser *m_browser;
};
