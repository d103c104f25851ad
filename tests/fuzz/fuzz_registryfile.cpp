// The .reg parser of the profile store on any bytes: no crash; a store that
// parses survives writing and parsing again unchanged; a store read with
// its bad lines left out is written back in a form that parses whole.

#include "FuzzCheck.h"
#include "RegistryFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString problem;
    RegistryTree lenient;
    RegistryFile::SetAsideLines setAside;
    const bool read = RegistryFile::parse(bytes, &lenient, &problem, &setAside);
    FUZZ_CHECK(setAside.listed.size() <= RegistryFile::SetAsideLines::kMaxListed);
    RegistryTree first;
    const bool whole = RegistryFile::parse(bytes, &first, &problem);
    // Whatever parses whole parses leniently, with nothing left out.
    FUZZ_CHECK(!whole || (read && setAside.isEmpty()));
    if (!read)
        return 0;
    const QByteArray written = RegistryFile::serialize(lenient);
    RegistryTree second;
    FUZZ_CHECK(RegistryFile::parse(written, &second, &problem));
    FUZZ_CHECK(RegistryFile::serialize(second) == written);
    if (whole)
        FUZZ_CHECK(RegistryFile::serialize(first) == written);
    return 0;
}
