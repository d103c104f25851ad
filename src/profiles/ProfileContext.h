#pragma once
// The profile side of the program's state: the name and values of the
// profile in use, the flag for a profile just named with New, and the one
// list of profile names that both profile combo boxes show.

#include "ProfileSettings.h"
#include "ProfileStore.h"

#include <QStringListModel>

class ProfileContext {
public:
    explicit ProfileContext(ProfileStore &store) : m_store(store) {}

    ProfileStore &store() { return m_store; }
    // Shared by the selection dialog's and the main window's combo boxes,
    // so both always hold the same names in the same order.
    QStringListModel &names() { return m_names; }

    QString CurrentProfile;
    ProfileSettings settings;
    bool NewProfile = false;

    // Makes name the profile in use: records it as the last profile and
    // loads its values.
    void choose(const QString &name)
    {
        CurrentProfile = name;
        m_store.writeLastProfile(name);
        m_store.LoadProfile(name, &settings);
    }
    void appendName(const QString &name)
    {
        const int row = m_names.rowCount();
        m_names.insertRows(row, 1);
        m_names.setData(m_names.index(row), name);
    }

private:
    ProfileStore &m_store;
    QStringListModel m_names;
};
