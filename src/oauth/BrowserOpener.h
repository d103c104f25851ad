#pragma once
// Opens the provider's sign-in page: the user's web browser in the
// program, a follower of the page's redirects in tests.

#include <QUrl>

class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;
    // False when no browser could be started.
    virtual bool open(const QUrl &url) = 0;
};

// The desktop's default browser (QDesktopServices).
class DesktopBrowserOpener : public BrowserOpener {
public:
    bool open(const QUrl &url) override;
};
