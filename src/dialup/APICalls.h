#pragma once
// The dial-up connection around a server session: dials the profile's
// phonebook entry, hangs up, lists the phonebook for the settings dialog
// and looks up what is stored with an entry. Keeps the state of the last
// dial and lookup for the whole run.

#include "DialLookup.h"
#include "RemoteAccess.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class APICalls {
public:
    static constexpr int kPhonebookCapacity = 256;
    // Where the connection status goes ("Offline" after a hang-up).
    using StatusSink = std::function<void(const QString &status)>;

    explicit APICalls(RemoteAccess &ras);

    void setStatusSink(StatusSink sink) { m_statusSink = std::move(sink); }

    // Dials entryName (the profile's DialupConnection) and blocks until the
    // line is up or the dial failed; the outcome is ApiResult (0 = up).
    // An empty name dials nothing and gives 0. A look-up of the entry
    // that failed is in LastLookup.
    void DialUp(const QString &entryName);
    DialLookup LastLookup() const { return m_lastLookup; }
    // Hangs up the handle of the last dial, whatever it holds, and sets the
    // status "Offline". The result lands in ApiResult and is not looked at.
    void HangUp();
    // Lists the phonebook into PhonebookEntries; the RAS result, 0 = success.
    long GetPhonebookEntries();
    // Looks up the user name and password stored with entryName:
    // 0 = found, 1 = failed (ApiResult holds the code).
    int GetDialParams(const QString &entryName);

    // The names of the last enumeration.
    QStringList phonebookNames() const;

    RasConnHandle RasConnection() const { return m_rasConnection; }
    const QString &DialUserName() const { return m_dialUserName; }
    const QString &DialPassword() const { return m_dialPassword; }
    const std::vector<RasEntryName> &PhonebookEntries() const { return m_phonebookEntries; }
    std::uint32_t PhonebookEntryCount() const { return m_phonebookEntryCount; }
    long ApiResult() const { return m_apiResult; }

private:
    RemoteAccess &m_ras;
    StatusSink m_statusSink;
    DialLookup m_lastLookup = DialLookup::Found;

    RasConnHandle m_rasConnection = 0;
    QString m_dialUserName;
    QString m_dialPassword;
    std::vector<RasEntryName> m_phonebookEntries;
    std::uint32_t m_phonebookEntryCount = 0;
    long m_apiResult = 0;
};
