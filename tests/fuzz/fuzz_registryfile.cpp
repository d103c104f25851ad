// The .reg parser of the profile store on any bytes: no crash, and a store
// that parses survives writing and parsing again unchanged.

#include "FuzzCheck.h"
#include "RegistryFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    RegistryTree first;
    QString problem;
    if (!RegistryFile::parse(bytes, &first, &problem))
        return 0;
    const QByteArray written = RegistryFile::serialize(first);
    RegistryTree second;
    FUZZ_CHECK(RegistryFile::parse(written, &second, &problem));
    FUZZ_CHECK(RegistryFile::serialize(second) == written);
    return 0;
}
