// bench_gen_collection N out.dat [seed [prefixes]]: writes a realistic collection of N records,
// or with "prefixes" one whose artists and titles share long beginnings.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/collection_gen.h"

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "Usage: bench_gen_collection N out.dat [seed [prefixes]]\n");
        return 2;
    }
    int count = std::atoi(argv[1]);
    if (count < 0) count = 0;
    uint64_t seed = argc >= 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
    bool prefixes = argc == 5 && std::string(argv[4]) == "prefixes";
    auto records = prefixes ? collection_gen::GenerateSharedPrefixCollection(count, seed)
                            : collection_gen::GenerateCollection(count, seed);
    if (!collection_gen::WriteCollection(argv[2], records)) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
