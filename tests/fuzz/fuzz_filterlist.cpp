// The filter list reader on any file: no crash, and a list that is read,
// written and read again comes back unchanged.

#include "FilterListFile.h"
#include "FuzzCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    // In memory where the system has it: a save syncs the file to disk.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/trawlet-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/trawlet-fuzz-XXXXXX"));
    const QString read = dir.filePath(QStringLiteral("Fuzz-Sender.dat"));
    const QString written = dir.filePath(QStringLiteral("Fuzz-Subject.dat"));
    {
        QFile file(read);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    const FilterListRead first = ReadFilterList(read);
    FUZZ_CHECK(first.outcome == FilterListRead::Outcome::Items);
    FUZZ_CHECK(!WriteFilterList(written, first.items));
    const FilterListRead second = ReadFilterList(written);
    FUZZ_CHECK(second.outcome == FilterListRead::Outcome::Items);
    FUZZ_CHECK(second.items == first.items);
    return 0;
}
