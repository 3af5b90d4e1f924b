// SPDX-License-Identifier: MIT
// A learner's version of the exercise, as a course would hand it in: the
// dialogue read literally, so that at the end of input the last word is
// inserted again until the run aborts.  Built once for each mistake with
// -DMISTAKE_<NAME>; built without one it gives linprobe's output.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#ifdef MISTAKE_STEP_1
constexpr int probeStep = 1;
#else
constexpr int probeStep = 5;
#endif
#if defined(MISTAKE_1000_LINES)
constexpr int probeLimit = 1001;
#elif defined(MISTAKE_998_LINES)
constexpr int probeLimit = 999;
#else
constexpr int probeLimit = 1000;
#endif

#ifdef MISTAKE_NO_FLUSH
#define LINE_END '\n'
#else
#define LINE_END std::endl
#endif

std::uint32_t fold(std::string s)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < s.size(); i++) {
#ifdef MISTAKE_UNSIGNED_BYTES
        std::uint32_t val = static_cast<unsigned char>(s[i]);
#else
        std::int32_t byte = static_cast<signed char>(s[i]);
        std::uint32_t val = static_cast<std::uint32_t>(byte);
#endif
        sum += val << (8 * (i % 4));
    }
    return sum;
}

int myHash(std::string s, int n)
{
#ifdef MISTAKE_SIGNED_REMAINDER
    return static_cast<std::int32_t>(fold(s)) % n;
#else
    return static_cast<int>(fold(s) % static_cast<std::uint32_t>(n));
#endif
}

void printKeys(const std::vector<std::string>& keys, int M, int used)
{
#if defined(MISTAKE_LISTING_END)
    for (int i = 0; i < M; i++)
        std::cout << (i ? ", " : "") << keys[i];
    (void)used;
#elif defined(MISTAKE_LISTING_COUNT)
    for (int i = 0; i < used; i++)
        std::cout << keys[i] << ", ";
    (void)M;
#elif defined(MISTAKE_LISTING_TAKEN)
    for (int i = 0; i < M; i++)
        if (!keys[i].empty())
            std::cout << keys[i] << ", ";
    (void)used;
#else
    for (int i = 0; i < M; i++)
        std::cout << keys[i] << ", ";
    (void)used;
#endif
    std::cout << LINE_END;
}

int probeLinear(int collisions, int) { return probeStep * collisions; }

int main()
{
#ifdef MISTAKE_NO_FLUSH
    std::cin.tie(nullptr);
#endif
    std::cout << "Hash Table - Linear Probing (Practice - solved)\n";
    std::cout << "Enter an INTEGER SIZE for your hash table (ex M=10): ";
    int M = 0;
    std::cin >> M;
    std::cout << "Your hash function will create values from zero to " << M - 1 << LINE_END;
    std::vector<std::string> keys(static_cast<std::size_t>(M));
#ifdef MISTAKE_LOAD_DOUBLE
    double bucketsUsed = 0;
#else
    float bucketsUsed = 0;
#endif
    std::string myWord;
    std::string lastWord;
    for (;;) {
        std::cout << "\nEnter a key word to insert: ";
        std::cin >> myWord;
#ifdef MISTAKE_CRASH
        if (bucketsUsed > 0)
            std::raise(SIGSEGV);
#endif
#ifdef MISTAKE_HANG
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
#endif
#ifdef MISTAKE_ENDLESS
        for (;;)
            std::cout << "Your key word hashed to ";
#endif
        int bucketId = myHash(myWord, M);
        std::cout << "Your key word hashed to " << bucketId << LINE_END;
        int newBucketId = bucketId;
        if (keys[static_cast<std::size_t>(bucketId)].empty()) {
            std::cout << "storing " << myWord << " at location " << bucketId << LINE_END;
        } else {
#if defined(MISTAKE_OCCUPANT)
            std::cout << "COLLISION - " << myWord << " collides with " << myWord << LINE_END;
#elif defined(MISTAKE_OCCUPANT_LAST)
            std::cout << "COLLISION - " << myWord << " collides with " << lastWord << LINE_END;
#else
            std::cout << "COLLISION - " << myWord << " collides with "
                      << keys[static_cast<std::size_t>(bucketId)] << LINE_END;
#endif
            std::cout << ".... start probing " << LINE_END;
            int collisions = 1;
            while (!keys[static_cast<std::size_t>(newBucketId)].empty()) {
#ifdef MISTAKE_STEP_FROM_LAST
                newBucketId = (newBucketId + probeLinear(collisions, M)) % M;
#else
                newBucketId = (bucketId + probeLinear(collisions, M)) % M;
#endif
                std::cout << "Possible probe location = " << newBucketId << LINE_END;
                collisions++;
                if (collisions == probeLimit) {
#ifdef MISTAKE_ABORT_COUNT
                    collisions--;
#endif
                    std::cout << "\n*** Abort infinite loop in hash table after " << collisions
                              << " collisions.  \nKey " << myWord << " not saved ***" << LINE_END;
                    return 1;
                }
            }
            std::cout << "Probe Succeeded: storing " << myWord << " at location " << newBucketId
                      << LINE_END;
        }
        keys[static_cast<std::size_t>(newBucketId)] = myWord;
        lastWord = myWord;
        bucketsUsed++;
        printKeys(keys, M, static_cast<int>(bucketsUsed));
#if defined(MISTAKE_LOAD_INT)
        std::cout << "Table load factor = " << static_cast<int>(bucketsUsed) / M << LINE_END;
#elif defined(MISTAKE_LOAD_FIXED)
        std::cout << "Table load factor = " << std::fixed << bucketsUsed / static_cast<float>(M)
                  << LINE_END;
#else
        std::cout << "Table load factor = " << bucketsUsed / M << LINE_END;
#endif
    }
}
