// kv_writer FOLDER FIRST_INDEX
// Writes killTestValue(FIRST_INDEX), killTestValue(FIRST_INDEX + 1), ... under
// killTestKey in the store at FOLDER until killed. Writes one byte to stdout
// when it is about to start, then one after every completed write, so the
// test knows which values are committed. Exits with 2 if a write fails.

#include "host/key_value_store.hpp"
#include "kill_test_value.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void notify(char byte)
{
    while (::write(STDOUT_FILENO, &byte, 1) != 1) {
        if (errno != EINTR)
            std::exit(3);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kv_writer FOLDER FIRST_INDEX\n");
        return 1;
    }
    velmora::KeyValueStore store{std::filesystem::path(argv[1])};
    std::uint64_t index = std::stoull(argv[2]);

    notify('r');
    for (;; ++index) {
        if (!store.write(velmora::testing::killTestKey, velmora::testing::killTestValue(index)))
            return 2;
        notify('w');
    }
}
