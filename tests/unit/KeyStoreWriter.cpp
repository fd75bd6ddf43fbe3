// A second process for the key store's tests: writes COUNT values into the
// store at PATH, one transaction each, spread over ten shared keys, under
// names made of WRITER and the value's number. It begins when its standard
// input ends, so that several writers can be started together. Exit code 0
// when every write succeeded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gtk/KeyStore_sqlite.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PATH WRITER COUNT\n", argv[0]);
        return 2;
    }
    const std::string Writer = argv[2];
    const int Count = std::atoi(argv[3]);
    while (std::getchar() != EOF) {
    }
    try {
        const auto Store = Tarnwick::Platform::OpenSqliteKeyStore(argv[1]);
        for (int I = 0; I < Count; ++I)
            if (!Store->WriteValue("Shared\\Part" + std::to_string(I % 10), Writer + "-" + std::to_string(I),
                                   std::to_string(I)))
                return 1;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }
    return 0;
}
