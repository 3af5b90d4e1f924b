// SPDX-License-Identifier: MIT
// A learner's version of the exercise, as a course would hand it in: its
// loop tests eof() before the read, so that at the end of input the last
// word is inserted once more.  Built once for each mistake or fault with
// -DMISTAKE_<NAME> (the build finds the names in this file); built without
// one it gives linprobe's output.  Where LEARNER_PIDS names a file, every
// process of the learner writes its id there, for tests of what is left
// running.
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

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

void notePid()
{
    if (const char* file = std::getenv("LEARNER_PIDS"))
        std::ofstream(file, std::ios::app) << getpid() << std::endl;
}

// Time spent as a slow program spends it: asleep, or at work on a processor.
void takeTime(int milliseconds)
{
#if defined(MISTAKE_SLOW)
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
#elif defined(MISTAKE_BUSY)
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
    }
#else
    (void)milliseconds;
#endif
}

int main()
{
    notePid();
#ifdef MISTAKE_GRANDCHILD
    // A child that keeps standard output open long after the program ends.
    if (fork() == 0) {
        notePid();
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
#endif
#ifdef MISTAKE_NO_FLUSH
    std::cin.tie(nullptr);
#endif
    takeTime(600);
    std::cout << "Hash Table - Linear Probing (Practice - solved)\n";
    int M = 0;
    for (;;) {
        std::cout << "Enter an INTEGER SIZE for your hash table (ex M=10): ";
        if (std::cin >> M && M >= 1)
            break;
        if (std::cin.eof()) {
            std::cout << std::endl;
            return 1;
        }
        std::cout << "The table size must be an integer from 1 to 2147483647." << LINE_END;
        std::cin.clear();
        std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    std::cout << "Your hash function will create values from zero to " << M - 1 << LINE_END;
    std::vector<std::string> keys(static_cast<std::size_t>(M));
#ifdef MISTAKE_LOAD_DOUBLE
    double bucketsUsed = 0;
#else
    float bucketsUsed = 0;
#endif
    std::string myWord;
    std::string lastWord;
#ifdef MISTAKE_READ_AHEAD
    std::vector<std::string> words;
    for (std::string word; std::cin >> word;)
        words.push_back(word);
    std::size_t next = 0;
#endif
#if defined(MISTAKE_UNTIL_ABORT) || defined(MISTAKE_READ_AHEAD)
    for (;;) {
#else
    while (!std::cin.eof()) {
#endif
        std::cout << "\nEnter a key word to insert: ";
#ifdef MISTAKE_READ_AHEAD
        if (next == words.size())
            break;
        myWord = words[next++];
#else
        std::cin >> myWord;
#endif
#ifdef MISTAKE_CRASH_AT_END
        if (!std::cin)
            std::raise(SIGSEGV);
#endif
#ifdef MISTAKE_LOOP_AT_END
        while (!std::cin)
            std::cout << "\nEnter a key word to insert: ";
#endif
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
        takeTime(400);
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
    std::cout << std::endl;
}
