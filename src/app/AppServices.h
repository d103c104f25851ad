#pragma once
// What the main window and its command groups work with: the profile
// state and the platform services, made by the start-up routine (or by a
// test) and living as long as the main window.

class APICalls;
class BrowserOpener;
class DialupLink;
class MailboxWatcher;
class ProfileContext;
class ProtocolLog;
class WatchTray;

struct AppServices {
    ProfileContext &profiles;
    // The dial-up line around sessions; none means no dial-up service.
    DialupLink *dialupLink = nullptr;
    // The dial-up service itself, for listing the phonebook; none means
    // the phonebook cannot be listed.
    APICalls *dialup = nullptr;
    // Where sessions log what they exchange; none means no log.
    ProtocolLog *protocolLog = nullptr;
    // Opens the OAuth2 sign-in page; none means the desktop's browser.
    BrowserOpener *browser = nullptr;
    // Checks the watched mailboxes in the background; none means no
    // watching (the window shows nothing of it).
    MailboxWatcher *watcher = nullptr;
    // The tray icon of watching; none means no tray.
    const WatchTray *tray = nullptr;
};
