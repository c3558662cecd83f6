// bench_gen_collection N out.dat [seed]: writes a realistic collection of N records.
#include <cstdio>
#include <cstdlib>

#include "bench/collection_gen.h"

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "Usage: bench_gen_collection N out.dat [seed]\n");
        return 2;
    }
    int count = std::atoi(argv[1]);
    if (count < 0) count = 0;
    uint64_t seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
    if (!collection_gen::WriteCollection(argv[2], collection_gen::GenerateCollection(count, seed))) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
