#pragma once
// The file dialog's view of programs: while the executables filter is
// chosen it hides files without the executable bit; folders always show.

#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

class ExecutableFilesProxy : public QSortFilterProxyModel {
public:
    void setExecutablesOnly(bool on)
    {
        m_executablesOnly = on;
        invalidateFilter();
    }
    bool executablesOnly() const { return m_executablesOnly; }

    // Whether an entry shows while only executables are wanted.
    static bool isShownAsProgram(const QFileInfo &info)
    {
        return info.isDir() || info.isExecutable();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        if (!m_executablesOnly)
            return true;
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files)
            return true;
        return isShownAsProgram(files->fileInfo(files->index(row, 0, parent)));
    }

private:
    bool m_executablesOnly = false;
};
