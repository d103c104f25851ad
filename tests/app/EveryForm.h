/*
 * Program builds one working set of the program's services over a temporary home and registry, and
 * kForms pairs each window's test name with a maker that builds that window from such a Program,
 * sometimes after changing the stored profile or pressing a control first. Tests walk kForms by
 * index, make a fresh Program for each row, call the maker and hold the returned widget. The
 * Program must outlive that widget, because makers hand it references into the Program and use its
 * Desktop as the parent. Row names double as test row names, and other tests match on their
 * prefixes, such as "frmSetting".
 */
#pragma once
// Every window of the program, each made as a test of all windows needs
// it: the table of form tests (captions at every font size, names and
// access keys). A window added to the program gets its row here.

#include "AppServices.h"
#include "Desktop.h"
#include "FilterListEditor.h"
#include "HelpWindow.h"
#include "InstallSettings.h"
#include "MessageListModel.h"
#include "OAuthProvider.h"
#include "ProfileContext.h"
#include "ProfileJunk.h"
#include "ProfileStore.h"
#include "RegistryTree.h"
#include "SignInMethod.h"
#include "TaughtJunkFilter.h"
#include "TempHome.h"
#include "TransportSecurity.h"
#include "frmAbout.h"
#include "frmDeletedMessages.h"
#include "frmImportAccounts.h"
#include "frmSearch.h"
#include "frmSelectProfile.h"
#include "frmSetting.h"
#include "frmTrustedSenders.h"
#include "frmWatching.h"

#include <QItemSelectionModel>
#include <QPushButton>

#include <functional>
#include <utility>

// Everything a form needs from the program, kept for the whole test.
struct Program {
    // Members are built in declaration order, and each one after the registry is given an earlier
    // one (the store takes the registry, the context the store, the services the context, and the
    // Desktop the services), so moving a line up would hand a constructor an object not yet built.
    TempHome home;
    RegistryTree registry;
    ProfileStore store{registry, ProfileScrambler(InstallSettings::current().scramblerKey)};
    ProfileContext profiles{store};
    AppServices services{profiles};
    MessageListModel model;
    // Declared after the model it watches, so the model exists when the selection model is made.
    QItemSelectionModel selection{&model};
    // The parent passed to most forms below, so each form opens as a child of a real main window.
    Desktop owner{services};
    ProfileJunk junk{profiles};

    // Every row starts with the profile "Home" current and a server host filled in; "Home" is also
    // the name that the filter lists, the trusted senders form and the saveProfile calls below
    // use.
    Program()
    {
        profiles.CurrentProfile = QStringLiteral("Home");
        profiles.settings.EmailHost = QStringLiteral("pop.example.org");
    }
};

using FormMaker = std::function<QWidget *(Program &)>;

inline const std::pair<const char *, FormMaker> kForms[] = {
    {"Desktop", [](Program &p) { return new Desktop(p.services); }},
    {"Desktop with Stop",
     [](Program &p) {
         auto *desktop = new Desktop(p.services);
         desktop->showStop(true); // as while a session runs
         return desktop;
     }},
    {"frmAbout", [](Program &p) { return new frmAbout(&p.owner); }},
    {"frmSearch", [](Program &p) { return new frmSearch(p.model, p.selection, &p.owner); }},
    {"frmSenderList",
     [](Program &p) {
         // Both list rows build the same class and differ only in the kind of list it is given.
         return new FilterListEditor(FilterListKind::senderList(), QStringLiteral("Home"),
                                     &p.owner);
     }},
    {"frmSubjectList",
     [](Program &p) {
         return new FilterListEditor(FilterListKind::subjectList(), QStringLiteral("Home"),
                                     &p.owner);
     }},
    {"frmSetting",
     [](Program &p) {
         // The callback fills the given list with "Office" and, through the comma operator,
         // returns 0 as a long.
         return new frmSetting(
             p.profiles, [](QStringList *names) { return *names = {"Office"}, 0L; }, &p.owner);
     }},
    {"frmSetting with a trusted certificate",
     [](Program &p) {
         // A 64-character string is trusted before the form is made, so the form reads a trusted
         // certificate when it opens.
         p.profiles.settings.trustCertificate(QString(64, QLatin1Char('A')));
         return new frmSetting(
             p.profiles, [](QStringList *names) { return *names = {"Office"}, 0L; }, &p.owner);
     }},
    {"frmSetting with OAuth2, another provider and no encryption",
     [](Program &p) {
         // The changed copy is both saved under "Home" and put back into the context, so the store
         // and the in-memory settings agree when the form reads them.
         ProfileSettings stored = p.profiles.settings;
         stored.Security = transportSecurityText(TransportSecurity::None);
         stored.Authentication = signInMethodText(SignInMethod::OAuth2);
         stored.OAuthProvider = oauthProviderText(OAuthProvider::Other);
         p.store.saveProfile(QStringLiteral("Home"), stored);
         p.profiles.settings = stored;
         return new frmSetting(
             p.profiles, [](QStringList *names) { return *names = {"Office"}, 0L; }, &p.owner);
     }},
    {"frmSetting with Forget What Was Learned",
     [](Program &p) {
         auto *form = new frmSetting(
             p.profiles, [](QStringList *names) { return *names = {"Office"}, 0L; }, &p.owner);
         // Only this row sets a forgetter, so this form differs from the plain frmSetting row in
         // having one.
         form->setLearningForgetter([] { return true; });
         return form;
     }},
    {"frmDeletedMessages", [](Program &p) { return new frmDeletedMessages(p.junk, &p.owner); }},
    {"frmDeletedMessages after Not Junk",
     [](Program &p) {
         // The click happens before the window is returned, so the tests check the form as Not
         // Junk leaves it.
         teachJunkFilter(QStringLiteral("Home"), 2, 1);
         auto *form = new frmDeletedMessages(p.junk, &p.owner);
         form->cmdNotJunk->click();
         return form;
     }},
    {"frmWatching", [](Program &p) { return new frmWatching(p.store, true, &p.owner); }},
    {"frmWatching with watched profiles and no tray",
     [](Program &p) {
         // One settings object is saved three times, and the interval grows by 30 on each pass:
         // the profiles are stored with 30, 60 and 90, all watched.
         ProfileSettings watched;
         watched.Watch = true;
         for (const char *name : {"Home", "Work at the office", "Family mailbox"}) {
             watched.WatchInterval += 30;
             p.store.saveProfile(QLatin1String(name), watched);
         }
         return new frmWatching(p.store, false, &p.owner);
     }},
    {"frmImportAccounts",
     [](Program &p) -> QWidget * {
         return new frmImportAccounts(p.profiles, FoundAccounts(), &p.owner);
     }},
    {"frmTrustedSenders",
     [](Program &p) -> QWidget * {
         // All three places lie under the temporary home.
         const AddressBookPlaces places{p.home.path(), p.home.path() + QStringLiteral("/data"),
                                        p.home.path() + QStringLiteral("/cache")};
         return new frmTrustedSenders(QStringLiteral("Home"), places, &p.owner);
     }},
    {"frmSelectProfile at first start",
     [](Program &p) { return new frmSelectProfile(p.profiles); }},
    {"frmSelectProfile",
     [](Program &p) {
         // Unlike the first-start row, the store already holds a saved profile when the form
         // opens.
         p.store.saveProfile(QStringLiteral("Home"), p.profiles.settings);
         return new frmSelectProfile(p.profiles);
     }},
    {"HelpWindow",
     [](Program &) -> QWidget * {
         // The help window is shared, so the row returns the existing instance after showing its
         // contents.
         HelpWindow::showContents();
         return HelpWindow::instance();
     }},
};
