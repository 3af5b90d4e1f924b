// SPDX-License-Identifier: MIT
// A learner's version of the exercise, as a course would hand it in: its
// loop tests eof() before the read, so that at the end of input the last
// word is inserted once more.  Built once for each mistake or fault with
// -DMISTAKE_<NAME> (the build finds the names in this file); built without
// one it gives linprobe's output.  MISTAKE_UNTIL_ABORT is no mistake: its
// read is not tested, so that once input has ended the last word is
// inserted again and again until the abort, as the dialogue's rules say.
// MISTAKE_AS_WRITTEN is none either: the whole dialogue as the rules write
// it, the size read once and not tested too, so that a size of 0 divides
// by zero, where the rules leave the size's checks to the program.  Where LEARNER_PIDS names a file, every
// process of the learner writes its id there, for tests of what is left
// running.
// The checker's tests read this table: a mistake, optionally the scenario
// that shows it, and the words that the hint of its first failure holds.
// hint MISTAKE_UNSIGNED_BYTES: reads bytes 0x80 to 0xFF as 128 to 255
// hint MISTAKE_SIGNED_REMAINDER: read as a signed number (the remainder of a negative sum is 0
// hint MISTAKE_SIGNED_REMAINDER in large-fold: Your bucket is negative
// hint MISTAKE_ABS_REMAINDER in large-fold: (the remainder of its abs())
// hint MISTAKE_PLAIN_SUM: adds the bytes as they are
// hint MISTAKE_PLAIN_SUM in example.utf8: adds the bytes as they are
// hint MISTAKE_WHOLE_LINE: hashes the whole input line as one word
// hint MISTAKE_WHOLE_LINE in example.utf8: hashes the whole input line as one word
// hint MISTAKE_FROM_1: Your slots are numbered from 1
// hint MISTAKE_FROM_1 in single-precision: Your slots are numbered from 1
// hint MISTAKE_STEP_FROM_LAST: step from the last candidate
// hint MISTAKE_STEP_1: Your candidates step by 1;
// hint MISTAKE_STEP_10: Your candidates step by 10;
// hint MISTAKE_STEP_10 in example.multiple-of-5: Your candidates step by 10;
// hint MISTAKE_STEP_10 in full-table: step by 2 or 10 (the same candidates modulo M)
// hint MISTAKE_QUADRATIC in example.clustering: which is quadratic probing
// hint MISTAKE_QUADRATIC_PLAIN in example.clustering: Your candidates grow as k², which is quadratic
// hint MISTAKE_HOME_FIRST: Your first candidate is the home slot itself
// hint MISTAKE_PAST_FREE: Your probe goes on past a free slot
// hint MISTAKE_WRAP_ONCE in full-table: wrap by one subtraction of M
// hint MISTAKE_1000_LINES: reports a 1000th candidate
// hint MISTAKE_998_LINES: aborts before the 999th candidate
// hint MISTAKE_ABORT_COUNT: probe counter as it stands at the abort, 1000
// hint MISTAKE_LISTING_END: leaves out the last ", "
// hint MISTAKE_LISTING_COMMA: ends in "," without its space
// hint MISTAKE_LISTING_COUNT: stops after as many slots as there are words
// hint MISTAKE_LISTING_TAKEN: leaves out the free slots
// hint MISTAKE_SHARED_BUFFER: names the new word; it names the word already stored
// hint MISTAKE_SHARED_BUFFER in example.one-line: the slots share one buffer
// hint MISTAKE_LOAD_INT: integer division
// hint MISTAKE_LOAD_FIXED: fixed notation
// hint MISTAKE_LOAD_PRECISION: fixed notation (printf's %.2f
// hint MISTAKE_LOAD_DOUBLE: double precision
// hint MISTAKE_LOAD_BEFORE in example.clustering: before the count grows
// hint MISTAKE_LOAD_SCIENTIFIC: exponent notation
// hint MISTAKE_BIG_ENDIAN in example.one-line: the first byte of each group highest
// hint MISTAKE_SWAPPED in example.clustering: the two words swapped
// hint MISTAKE_OCCUPANT: names the new word
// hint MISTAKE_OCCUPANT_LAST: names the wrong word
#include <chrono>
#include <cstdio>
#include <cctype>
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

// PROBE_STEP is linprobe's step, which the build takes from main.cpp.
#ifndef PROBE_STEP
#error "PROBE_STEP is not defined: build with -DPROBE_STEP=N, N linprobe's step"
#endif
#if defined(MISTAKE_STEP_1) && PROBE_STEP == 1
#error "a step of 1 is linprobe's own: MISTAKE_STEP_1 needs another wrong step"
#endif
#if defined(MISTAKE_STEP_10) && PROBE_STEP == 10
#error "a step of 10 is linprobe's own: MISTAKE_STEP_10 needs another wrong step"
#endif
#if defined(MISTAKE_STEP_1)
constexpr int probeStep = 1;
#elif defined(MISTAKE_STEP_10)
constexpr int probeStep = 10;
#else
constexpr int probeStep = PROBE_STEP;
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
#if defined(MISTAKE_PLAIN_SUM)
        sum += val;
#elif defined(MISTAKE_BIG_ENDIAN)
        sum += val << (8 * (3 - i % 4));
#else
        sum += val << (8 * (i % 4));
#endif
    }
    return sum;
}

int myHash(std::string s, int n)
{
#if defined(MISTAKE_SIGNED_REMAINDER)
    return static_cast<std::int32_t>(fold(s)) % n;
#elif defined(MISTAKE_ABS_REMAINDER)
    return static_cast<int>(std::llabs(static_cast<std::int32_t>(fold(s))) % n);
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
#elif defined(MISTAKE_LISTING_COMMA)
    for (int i = 0; i < M; i++)
        std::cout << keys[i] << (i + 1 < M ? ", " : ",");
    (void)used;
#elif defined(MISTAKE_SHARED_BUFFER)
    // every taken slot points at the one buffer that the last word was read into
    extern std::string* buffer;
    for (int i = 0; i < M; i++)
        std::cout << (keys[i].empty() ? "" : *buffer) << ", ";
    (void)used;
#else
    for (int i = 0; i < M; i++)
        std::cout << keys[i] << ", ";
    (void)used;
#endif
    std::cout << LINE_END;
}

#if defined(MISTAKE_QUADRATIC)
int probeLinear(int collisions, int) { return probeStep * collisions * collisions; }
#elif defined(MISTAKE_QUADRATIC_PLAIN)
int probeLinear(int collisions, int)
{
    (void)probeStep;  // k squared alone, without the step
    return collisions * collisions;
}
#else
int probeLinear(int collisions, int) { return probeStep * collisions; }
#endif
#ifdef MISTAKE_FROM_1
constexpr int shownFrom = 1;
#else
constexpr int shownFrom = 0;
#endif
#ifdef MISTAKE_SHARED_BUFFER
std::string* buffer;
#endif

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
#ifdef MISTAKE_NEW_SESSION
    // A grandchild in a session of its own, which its process group does
    // not hold, with standard output open long after the program ends.
    if (fork() == 0) {
        setsid();
        if (fork() == 0) {
            notePid();
            std::this_thread::sleep_for(std::chrono::seconds(60));
        }
        return 0;
    }
#endif
#ifdef MISTAKE_NO_FLUSH
    std::cin.tie(nullptr);
#endif
#ifdef MISTAKE_UNBUFFERED
    // No mistake: a write for every piece of output, as a learner does who
    // turned buffering off to get the prompts out.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#endif
    takeTime(600);
    std::cout << "Hash Table - Linear Probing (Practice - solved)\n";
    int M = 0;
#ifdef MISTAKE_AS_WRITTEN
    std::cout << "Enter an INTEGER SIZE for your hash table (ex M=10): ";
    std::cin >> M;
#else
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
#endif
#ifdef MISTAKE_PEEK
    // what follows the size on its line is skipped before anything is written
    while (std::isspace(std::cin.peek()))
        std::cin.get();
#endif
    std::cout << "Your hash function will create values from zero to " << M - 1 << LINE_END;
    std::vector<std::string> keys(static_cast<std::size_t>(M));
#ifdef MISTAKE_LOAD_DOUBLE
    double bucketsUsed = 0;
#else
    float bucketsUsed = 0;
#endif
    std::string myWord;
    std::string lastWord;
#ifdef MISTAKE_SHARED_BUFFER
    buffer = &myWord;
#endif
#ifdef MISTAKE_READ_AHEAD
    std::vector<std::string> words;
    for (std::string word; std::cin >> word;)
        words.push_back(word);
    std::size_t next = 0;
#endif
#if defined(MISTAKE_UNTIL_ABORT) || defined(MISTAKE_AS_WRITTEN) || defined(MISTAKE_ABORT_STATUS_0) \
    || defined(MISTAKE_READ_AHEAD)
    for (;;) {
#else
    while (!std::cin.eof()) {
#endif
        std::cout << "\nEnter a key word to insert: ";
#ifdef MISTAKE_READ_AHEAD
        if (next == words.size())
            break;
        myWord = words[next++];
#elif defined(MISTAKE_WHOLE_LINE)
        std::getline(std::cin >> std::ws, myWord);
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
        std::cout << "Your key word hashed to " << bucketId + shownFrom << LINE_END;
        int newBucketId = bucketId;
        if (keys[static_cast<std::size_t>(bucketId)].empty()) {
            std::cout << "storing " << myWord << " at location " << bucketId << LINE_END;
        } else {
#if defined(MISTAKE_OCCUPANT) || defined(MISTAKE_SHARED_BUFFER)
            std::cout << "COLLISION - " << myWord << " collides with " << myWord << LINE_END;
#elif defined(MISTAKE_OCCUPANT_LAST)
            std::cout << "COLLISION - " << myWord << " collides with " << lastWord << LINE_END;
#elif defined(MISTAKE_SWAPPED)
            std::cout << "COLLISION - " << keys[static_cast<std::size_t>(bucketId)]
                      << " collides with " << myWord << LINE_END;
#else
            std::cout << "COLLISION - " << myWord << " collides with "
                      << keys[static_cast<std::size_t>(bucketId)] << LINE_END;
#endif
            std::cout << ".... start probing " << LINE_END;
            int collisions = 1;
#ifdef MISTAKE_PAST_FREE
            // tests the candidate before the last one
            int tested = bucketId;
            while (!keys[static_cast<std::size_t>(tested)].empty()) {
                tested = newBucketId;
#else
            while (!keys.at(static_cast<std::size_t>(newBucketId)).empty()) {
#endif
#if defined(MISTAKE_STEP_FROM_LAST)
                newBucketId = (newBucketId + probeLinear(collisions, M)) % M;
#elif defined(MISTAKE_HOME_FIRST)
                newBucketId = (bucketId + probeLinear(collisions - 1, M)) % M;
#elif defined(MISTAKE_WRAP_ONCE)
                newBucketId = bucketId + probeLinear(collisions, M);
                if (newBucketId >= M)
                    newBucketId -= M;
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
#ifdef MISTAKE_ABORT_STATUS_0
                    return 0;
#else
                    return 1;
#endif
                }
            }
            std::cout << "Probe Succeeded: storing " << myWord << " at location " << newBucketId
                      << LINE_END;
        }
        keys[static_cast<std::size_t>(newBucketId)] = myWord;
        lastWord = myWord;
#ifdef MISTAKE_LOAD_BEFORE
        const auto counted = bucketsUsed;
        bucketsUsed++;
#else
        bucketsUsed++;
        const auto counted = bucketsUsed;
#endif
        takeTime(400);
        printKeys(keys, M, static_cast<int>(bucketsUsed));
#if defined(MISTAKE_LOAD_INT)
        std::cout << "Table load factor = " << static_cast<int>(counted) / M << LINE_END;
#elif defined(MISTAKE_LOAD_PRECISION)
        std::cout << "Table load factor = " << std::flush;
        std::printf("%.2f\n", static_cast<double>(counted / static_cast<float>(M)));
        std::fflush(stdout);
#elif defined(MISTAKE_LOAD_FIXED)
        std::cout << "Table load factor = " << std::fixed << counted / static_cast<float>(M)
                  << LINE_END;
#elif defined(MISTAKE_LOAD_SCIENTIFIC)
        std::cout << "Table load factor = " << std::scientific << counted / static_cast<float>(M)
                  << LINE_END;
#else
        std::cout << "Table load factor = " << counted / M << LINE_END;
#endif
    }
    std::cout << std::endl;
}
