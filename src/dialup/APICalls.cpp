#include "APICalls.h"

APICalls::APICalls(RemoteAccess &ras) : m_ras(ras), m_phonebookEntries(kPhonebookCapacity)
{
}

void APICalls::DialUp(const QString &entryName)
{
    // No entry: the session connects without dialling, as if a dial had
    // succeeded, and the service is not touched.
    m_lastLookup = DialLookup::Found;
    if (entryName.isEmpty()) {
        m_apiResult = RasError::Success;
        return;
    }
    // No phonebook entry can have a name longer than the field, and cut
    // short it could dial another one. The profile check refuses such a
    // name before a session starts; here it only gives the caller's one box.
    if (!fitsField(entryName, RasDialParams::EntryName.capacity)) {
        m_apiResult = RasError::CannotFindPhonebookEntry;
        return;
    }
    if (GetDialParams(entryName) != 0) {
        if (m_lastLookup == DialLookup::Found)
            m_lastLookup = DialLookup::Failed;
        return;
    }
    RasDialParams params;
    params.setDwSize(RasDialParams::kDeclaredSize);
    // The lookup has checked the name and filled user name and password from
    // fields of the same size, so these copies fit.
    const bool fits = StringToBytes(params.field(RasDialParams::EntryName), entryName) &&
                      StringToBytes(params.field(RasDialParams::UserName), m_dialUserName) &&
                      StringToBytes(params.field(RasDialParams::Password), m_dialPassword);
    if (!fits) {
        m_apiResult = RasError::BufferTooSmall;
        return;
    }
    // "*": the domain stored with the entry.
    params.field(RasDialParams::Domain)[0] = '*';
    m_rasConnection = 0;
    m_apiResult = m_ras.RasDial(params, &m_rasConnection);
}

void APICalls::HangUp()
{
    m_apiResult = m_ras.RasHangUp(m_rasConnection);
    if (m_statusSink)
        m_statusSink(QStringLiteral("Offline"));
}

long APICalls::GetPhonebookEntries()
{
    m_phonebookEntries.assign(kPhonebookCapacity, RasEntryName{});
    m_phonebookEntries[0].setDwSize(RasEntryName::kSize);
    std::uint32_t bufferBytes = RasEntryName::kSize * kPhonebookCapacity;
    m_phonebookEntryCount = 0;
    const long result =
        m_ras.RasEnumEntries(m_phonebookEntries.data(), &bufferBytes, &m_phonebookEntryCount);
    if (result != RasError::Success || m_phonebookEntryCount > kPhonebookCapacity)
        m_phonebookEntryCount = 0;
    return result;
}

QStringList APICalls::phonebookNames() const
{
    QStringList names;
    for (std::uint32_t i = 0; i < m_phonebookEntryCount; ++i)
        names += BytesToString(m_phonebookEntries[i].field(RasEntryName::EntryName));
    return names;
}

int APICalls::GetDialParams(const QString &entryName)
{
    m_dialPassword.clear();
    m_dialUserName.clear();
    RasDialParams params;
    if (!StringToBytes(params.field(RasDialParams::EntryName), entryName)) {
        m_apiResult = RasError::CannotFindPhonebookEntry;
        return 1;
    }
    params.setDwSize(RasDialParams::kDeclaredSize);
    bool passwordReturned = true;
    m_apiResult = m_ras.RasGetEntryDialParams(params, &passwordReturned);
    if (m_apiResult == RasError::Success) {
        m_dialUserName = BytesToString(params.field(RasDialParams::UserName));
        m_dialPassword = BytesToString(params.field(RasDialParams::Password));
        return 0;
    }
    if (m_apiResult == RasError::CannotFindPhonebookEntry)
        m_lastLookup = DialLookup::EntryNotFound;
    return 1;
}
