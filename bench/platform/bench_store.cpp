// Reading and writing the store file with one key of many values: the time
// per value stays flat as the key grows (the reader is linear). Prints
// milliseconds; run it from the build tree (bin/bench_store).

#include "BestOf.h"
#include "RegistryFile.h"

#include <cstdio>

namespace {
QByteArray storeWithValues(int count)
{
    QByteArray bytes = "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Trawlet\\Home]\r\n";
    for (int i = 0; i < count; ++i)
        bytes += "\"Value" + QByteArray::number(i) + "\"=\"some text " + QByteArray::number(i) +
                 "\"\r\n";
    return bytes;
}
} // namespace

int main()
{
    std::printf("%10s %12s %14s %12s\n", "values", "parse ms", "ns per value", "write ms");
    for (int count : {12500, 25000, 50000, 100000}) {
        const QByteArray bytes = storeWithValues(count);
        RegistryTree tree;
        const double parse = best(3, [&] {
            tree.clear();
            QString problem;
            if (!RegistryFile::parse(bytes, &tree, &problem))
                std::printf("parse failed: %s\n", qPrintable(problem));
        });
        const double write = best(3, [&] { RegistryFile::serialize(tree); });
        std::printf("%10d %12.1f %14.0f %12.1f\n", count, parse, parse * 1e6 / count, write);
    }
    return 0;
}
