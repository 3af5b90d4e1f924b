// SPDX-License-Identifier: MIT
// Checks the load factor's text against printf's %g, the stream's default
// float format, for every used/M with M up to 1500, and densely where the
// format changes: near 1, around the step to e-notation at 0.0001, and down
// to the smallest quotient, 1 in 2147483647.
#define main linprobe
#include "../main.cpp"
#undef main

#include <random>

namespace {

long failures = 0;

void check(std::int64_t used, int M)
{
    console.pending.clear();
    sayLoadFactor(KeyTable{M, {}}, used);
    char expected[32];
    const float value = static_cast<float>(used) / static_cast<float>(M);
    (void)std::snprintf(expected, sizeof expected, "%g", static_cast<double>(value));
    if (console.pending != expected && ++failures <= 20)
        (void)std::printf("%lld / %d: wrote %s, expected %s\n", static_cast<long long>(used), M,
                          console.pending.c_str(), expected);
}

}  // namespace

int main()
{
    for (int M = 1; M <= 1500; ++M)
        for (int used = 1; used <= M; ++used)
            check(used, M);
    constexpr int Largest = 2147483647;
    for (std::int64_t used = 1; used <= 3000000; ++used)
        check(used, Largest);
    for (std::int64_t used = Largest - 1000000; used <= Largest; ++used)
        check(used, Largest);
    std::mt19937_64 random(1);
    for (int i = 0; i < 1000000; ++i) {
        const auto M = static_cast<int>(1 + random() % Largest);
        check(static_cast<std::int64_t>(1 + random() % static_cast<std::uint64_t>(M)), M);
    }
    console.pending.clear();
    if (failures > 0) {
        (void)std::printf("%ld load factors differ\n", failures);
        return 1;
    }
    return 0;
}
