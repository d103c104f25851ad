#pragma once
// A private home for one test: XDG_CONFIG_HOME, XDG_DATA_HOME and
// XDG_STATE_HOME point into a temporary folder, and the installation
// settings are the ones beside the test program. Restores nothing: each test program owns its
// process environment.

#include <QString>
#include <QTemporaryDir>

class TempHome {
public:
    TempHome();
    QString path() const { return m_dir.path(); }
    QString storeFile() const;
    QString dataDir() const;
    // Writes text to the store file as it stands (for corrupt-file cases).
    void writeStore(const QByteArray &bytes) const;

private:
    QTemporaryDir m_dir;
};
