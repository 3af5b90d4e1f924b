// SPDX-License-Identifier: MIT
// Reads MemAvailable from sample meminfo files, as the memory check does
// from /proc/meminfo: the page cache counts as available, a file without
// the field or no file at all leaves the decision to the allocation, and a
// machine of terabytes does not overflow.
#define main linprobe
#include "../main.cpp"
#undef main

#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: meminfo SAMPLES\n");
        return 2;
    }
    const std::string samples = argv[1];
    struct Case {
        const char* file;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {"page-cache", std::uint64_t{13981204} * 1024},
        {"old-kernel", MemoryUnknown},
        {"huge", std::uint64_t{6291456000} * 1024},
        {"no-such-file", MemoryUnknown},
    };
    int failures = 0;
    for (const Case& sample : cases) {
        const std::uint64_t got = memAvailable((samples + "/" + sample.file).c_str());
        if (got != sample.bytes) {
            (void)std::printf("%s: read %llu bytes, expected %llu\n", sample.file,
                              static_cast<unsigned long long>(got),
                              static_cast<unsigned long long>(sample.bytes));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
