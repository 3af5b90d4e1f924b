// linprobe - an exercise in open-address hashing.
//
// Asks for a table size M, then for key words one after another.  Each word
// is folded into a home bucket; a word whose home slot is taken is placed by
// linear probing in steps of 5 from its home slot.  Every step, the whole
// table and its load factor are narrated on standard output.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
#include <unistd.h>

// ---- Folding hash ----------------------------------------------------------

// Adds up the word in groups of four bytes, each group read little-endian.
std::uint32_t fold(std::string s)
{
    std::uint32_t sum = 0;  // wraps modulo 2^32
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A byte counts as signed whatever plain char is, and its sign
        // reaches into the higher bytes of its group.
        auto val = static_cast<std::uint32_t>(static_cast<std::int32_t>(
            static_cast<signed char>(s[i])));
        sum += val << (8 * (i % 4));
    }
    return sum;
}

// The home bucket, 0 to n - 1.  The reduction is unsigned, so a sum of 2^31
// or more still gives a bucket in range.
int myHash(std::string s, int n)
{
    return static_cast<int>(fold(std::move(s)) % static_cast<std::uint32_t>(n));
}

// ---- Console streams -------------------------------------------------------
//
// The dialogue flushes at every line end, and everything it wrote is out
// before it waits for input; in between, text is held in pending.

namespace {

std::string pending;

[[noreturn]] void quit(const char* message)
{
    (void)std::fprintf(stderr, "linprobe: %s\n", message);  // nowhere left to report to
    std::exit(1);
}

[[noreturn]] void quitOnError(const char* what, int error)
{
    (void)std::fprintf(stderr, "linprobe: %s: %s\n", what, std::strerror(error));
    std::exit(1);
}

// After EINTR, or EAGAIN on a descriptor someone else made non-blocking,
// a read or write is simply tried again, once the descriptor is ready.
bool tryAgain(int fd, short ready)
{
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd wait = {fd, ready, 0};
        (void)poll(&wait, 1, -1);
        return true;
    }
    return errno == EINTR;
}

// Writes all of parts to standard output, however the system splits it.
void writeAll(iovec* parts, std::size_t count)
{
    while (count > 0) {
        const auto batch = static_cast<int>(std::min<std::size_t>(count, IOV_MAX));
        const ssize_t written = batch == 1
                                    ? write(STDOUT_FILENO, parts->iov_base, parts->iov_len)
                                    : writev(STDOUT_FILENO, parts, batch);
        if (written < 0 && tryAgain(STDOUT_FILENO, POLLOUT))
            continue;
        if (written <= 0)
            quitOnError("write error", written < 0 ? errno : EIO);
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
}

iovec partOf(std::string_view text)
{
    return {const_cast<char*>(text.data()), text.size()};
}

void flushOut()
{
    if (pending.empty())
        return;
    iovec part = partOf(pending);
    writeAll(&part, 1);
    pending.clear();
}

void say(std::string_view text)
{
    pending.append(text);
}

void sayNumber(std::int64_t number)
{
    char text[24];
    say(std::string_view(text, static_cast<std::size_t>(
                                   std::to_chars(text, text + sizeof text, number).ptr - text)));
}

void endLine()
{
    pending += '\n';
    flushOut();
}

char input[1 << 16];
std::size_t inputPos = 0;
std::size_t inputLen = 0;
bool inputEnded = false;  // stays set, as a terminal's Ctrl-D is seen once

// True while unread input is left; reads more when the buffer is used up.
bool inputLeft()
{
    if (inputPos < inputLen)
        return true;
    if (inputEnded)
        return false;
    flushOut();
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, input, sizeof input);
        if (got > 0) {
            inputPos = 0;
            inputLen = static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) {
            inputEnded = true;
            return false;
        }
        if (!tryAgain(STDIN_FILENO, POLLIN))
            quitOnError("read error", errno);
    }
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips whitespace; false when input ends first.
bool skipSpace()
{
    while (inputLeft()) {
        if (!isSpace(input[inputPos]))
            return true;
        ++inputPos;
    }
    return false;
}

// Reads an optional sign and decimal digits, and leaves the first character
// that cannot continue them.  False at end of input.  Anything that is no
// integer from 1 to INT_MAX comes back as 0, which the caller refuses.
bool readSize(int& size)
{
    if (!skipSpace())
        return false;
    const bool negative = input[inputPos] == '-';
    if (negative || input[inputPos] == '+')
        ++inputPos;
    std::int64_t value = 0;
    bool digits = false;
    while (inputLeft() && isDigit(input[inputPos])) {
        digits = true;
        value = std::min<std::int64_t>(value * 10 + (input[inputPos] - '0'),
                                       std::int64_t{INT_MAX} + 1);
        ++inputPos;
    }
    size = digits && !negative && value <= INT_MAX ? static_cast<int>(value) : 0;
    return true;
}

// Reads the next whitespace-delimited word; false, leaving word as it was,
// when input ends first.
bool readWord(std::string& word)
{
    if (!skipSpace())
        return false;
    word.clear();
    while (inputLeft()) {
        const char* begin = input + inputPos;
        const char* end = std::find_if(begin, static_cast<const char*>(input + inputLen), isSpace);
        word.append(begin, end);
        inputPos = static_cast<std::size_t>(end - input);
        if (inputPos < inputLen)
            break;
    }
    return true;
}

// Drops the rest of the current input line, its newline included.
void dropLine()
{
    while (inputLeft()) {
        const void* newline = std::memchr(input + inputPos, '\n', inputLen - inputPos);
        if (newline != nullptr) {
            inputPos = static_cast<std::size_t>(static_cast<const char*>(newline) - input) + 1;
            return;
        }
        inputPos = inputLen;
    }
}

}  // namespace

// ---- Key table -------------------------------------------------------------
//
// The listing, every slot's word followed by ", ", is written after every
// store, so the table is kept as that very text, cut into blocks of
// BlockSlots slots: keys[k] is the text of block k, and a free slot is just
// ", ".  A block that has never held a word stays empty and is written from
// one shared blank block, so a huge table costs little until it fills.
// taken is a bitset, one bit a slot, so each of its words covers a group of
// GroupSlots slots, and wordBytes[g] adds up the word lengths in group g.
// A field then starts after every separator before it, the words of the
// groups before its own, and the words before it in its own group, each of
// which ends at the next space, as a word never holds one.

namespace {

constexpr std::int64_t BlockSlots = 4096;
constexpr std::int64_t GroupSlots = 64;
constexpr std::string_view Separator = ", ";

const std::string& blankBlock()
{
    static const std::string blank = [] {
        std::string text;
        for (std::int64_t i = 0; i < BlockSlots; ++i)
            text += Separator;
        return text;
    }();
    return blank;
}

// The number of slots in block k of a table of slots slots.
std::size_t slotsInBlock(std::int64_t k, std::int64_t slots)
{
    return static_cast<std::size_t>(std::min(BlockSlots, slots - k * BlockSlots));
}

// Creates a table of M free slots.  False when the memory for it is not
// there: the system's free memory is asked first, since a table that the
// allocator grants but the system cannot back would get the program killed
// while it is set up.
bool createKeys(int M, std::vector<std::string>& keys, std::vector<std::uint64_t>& taken,
                std::vector<std::uint64_t>& wordBytes)
{
    const std::int64_t blocks = (std::int64_t{M} + BlockSlots - 1) / BlockSlots;
    const std::int64_t groups = (std::int64_t{M} + GroupSlots - 1) / GroupSlots;
    const std::uint64_t need = static_cast<std::uint64_t>(blocks) * sizeof(std::string) +
                               static_cast<std::uint64_t>(groups) * 2 * sizeof(std::uint64_t);
    struct sysinfo memory {};
    if (sysinfo(&memory) == 0 &&
        need > (std::uint64_t{memory.freeram} + memory.bufferram) * memory.mem_unit)
        return false;
    try {
        keys.assign(static_cast<std::size_t>(blocks), std::string());
        taken.assign(static_cast<std::size_t>(groups), 0);
        wordBytes.assign(static_cast<std::size_t>(groups), 0);
        blankBlock();  // made now, while a lack of memory still just refuses the size
    } catch (const std::bad_alloc&) {
        keys = std::vector<std::string>();
        taken = std::vector<std::uint64_t>();
        wordBytes = std::vector<std::uint64_t>();
        return false;
    }
    return true;
}

bool slotTaken(const std::vector<std::uint64_t>& taken, std::int64_t b)
{
    return (taken[static_cast<std::size_t>(b / GroupSlots)] >> (b % GroupSlots) & 1U) != 0;
}

// Where the field of slot b starts in the text of its block, once that
// block holds a word.
std::size_t fieldStart(const std::vector<std::string>& keys,
                       const std::vector<std::uint64_t>& taken,
                       const std::vector<std::uint64_t>& wordBytes, std::int64_t b)
{
    const std::int64_t group = b / GroupSlots;
    const std::int64_t inGroup = b % GroupSlots;
    std::size_t groupStart = static_cast<std::size_t>(b % BlockSlots - inGroup) * Separator.size();
    for (std::int64_t g = group - group % (BlockSlots / GroupSlots); g < group; ++g)
        groupStart += wordBytes[static_cast<std::size_t>(g)];
    const std::string& text = keys[static_cast<std::size_t>(b / BlockSlots)];
    std::size_t words = 0;  // in the taken slots of the group before b
    for (std::uint64_t before = taken[static_cast<std::size_t>(group)] &
                                ((std::uint64_t{1} << inGroup) - 1);
         before != 0; before &= before - 1) {
        const std::size_t field =
            groupStart + static_cast<std::size_t>(std::countr_zero(before)) * Separator.size() +
            words;
        words += text.find(' ', field) - 1 - field;
    }
    return groupStart + static_cast<std::size_t>(inGroup) * Separator.size() + words;
}

// The word held in the taken slot b.
std::string_view keyAt(const std::vector<std::string>& keys,
                       const std::vector<std::uint64_t>& taken,
                       const std::vector<std::uint64_t>& wordBytes, int b)
{
    const std::string& text = keys[static_cast<std::size_t>(b / BlockSlots)];
    const std::size_t start = fieldStart(keys, taken, wordBytes, b);
    return std::string_view(text).substr(start, text.find(' ', start) - 1 - start);
}

// Makes room for more bytes in a block's text.  It grows by an eighth, not
// by the string's own doubling: a block is mostly blank fields, and doubling
// would double the memory of a table.
void makeRoom(std::string& text, std::size_t more)
{
    if (text.size() + more <= text.capacity())
        return;
    std::string grown;
    grown.reserve(text.size() + more + text.size() / 8);
    grown.append(text);
    text.swap(grown);
}

// Stores word in the free slot b of a table of M slots.
void storeKey(std::vector<std::string>& keys, std::vector<std::uint64_t>& taken,
              std::vector<std::uint64_t>& wordBytes, int M, int b, const std::string& word)
{
    const std::int64_t k = b / BlockSlots;
    std::string& text = keys[static_cast<std::size_t>(k)];
    if (text.empty()) {
        const std::size_t blank = slotsInBlock(k, M) * Separator.size();
        makeRoom(text, blank + word.size());
        text.assign(blankBlock(), 0, blank);
    }
    makeRoom(text, word.size());
    text.insert(fieldStart(keys, taken, wordBytes, b), word);
    wordBytes[static_cast<std::size_t>(b / GroupSlots)] += word.size();
    taken[static_cast<std::size_t>(b / GroupSlots)] |= std::uint64_t{1} << (b % GroupSlots);
}

}  // namespace

// Writes the listing line: every slot's word (nothing for a free slot),
// each followed by ", ".  The blocks, and the line end that flushes them,
// go out in one write without being copied together first.
void printKeys(const std::vector<std::string>& keys, int M)
{
    static const char lineEnd = '\n';
    static std::vector<iovec> parts;
    parts.resize(keys.size() + 2);
    iovec* part = parts.data();
    if (!pending.empty())
        *part++ = partOf(pending);
    const std::string& blank = blankBlock();
    for (const std::string& text : keys)
        *part++ = partOf(text.empty() ? blank : text);
    if (keys.back().empty())
        part[-1].iov_len = slotsInBlock(static_cast<std::int64_t>(keys.size()) - 1, M) *
                           Separator.size();
    *part++ = partOf(std::string_view(&lineEnd, 1));
    writeAll(parts.data(), static_cast<std::size_t>(part - parts.data()));
    pending.clear();
}

// ---- Linear probing --------------------------------------------------------

constexpr int ProbeStep = 5;
constexpr int ProbeLimit = 1000;

// The offset of the k-th candidate from the home slot.
int probeLinear(int collisions, int /*M*/)
{
    return ProbeStep * collisions;
}

// ---- Dialogue --------------------------------------------------------------

namespace {

// The home slot of myWord is taken: report the collision and store the word
// in the first free candidate, or end the run at the probe limit.
void probeAndStore(const std::string& myWord, int bucketId, int M,
                   std::vector<std::string>& keys, std::vector<std::uint64_t>& taken,
                   std::vector<std::uint64_t>& wordBytes)
{
    say("COLLISION - ");
    say(myWord);
    say(" collides with ");
    say(keyAt(keys, taken, wordBytes, bucketId));
    endLine();
    say(".... start probing ");
    endLine();

    int newBucketId = bucketId;
    int collisions = 1;
    while (slotTaken(taken, newBucketId)) {
        // Candidates step from the home slot, not from the last candidate;
        // the sum is taken in 64 bits, as it can pass INT_MAX.
        newBucketId = static_cast<int>(
            (std::int64_t{bucketId} + probeLinear(collisions, M)) % M);
        say("Possible probe location = ");
        sayNumber(newBucketId);
        endLine();
        ++collisions;
        // The limit is checked before the new candidate is tried: a word
        // gets 999 candidate lines at most, and the 999th is never used.
        if (collisions == ProbeLimit) {
            say("\n*** Abort infinite loop in hash table after ");
            sayNumber(ProbeLimit);
            say(" collisions.  \nKey ");
            say(myWord);
            say(" not saved ***");
            endLine();
            std::exit(1);
        }
    }
    storeKey(keys, taken, wordBytes, M, newBucketId, myWord);
    say("Probe Succeeded: storing ");
    say(myWord);
    say(" at location ");
    sayNumber(newBucketId);
    endLine();
}

// The load factor in single precision, as a stream writes a float by
// default: rounded to six significant digits (ties to even), without
// trailing zeros, and in e-notation below 0.0001.  The quotient lies in
// (0, 1], so its exact value mantissa * 2^(exponent - 24), scaled by 10^k
// into six digits, is mantissa * 5^k shifted right: 64-bit integers round
// it exactly.
void sayLoadFactor(std::int64_t used, int M)
{
    const float value = static_cast<float>(used) / static_cast<float>(M);
    int exponent = 0;
    const auto mantissa =
        static_cast<std::uint64_t>(std::ldexp(std::frexp(value, &exponent), 24));
    // value * 10^k is exact / 2^shift; each step of k is a factor 5 and a
    // bit less of shift.
    int k = 5;
    std::uint64_t exact = mantissa * 3125;
    int shift = 24 - exponent - k;
    while (exact >> shift < 100000) {
        ++k;
        exact *= 5;
        --shift;
    }
    std::uint64_t digits = exact >> shift;
    const std::uint64_t rest = exact & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && digits % 2 == 1))
        ++digits;
    if (digits == 1000000) {
        digits = 100000;
        --k;
    }

    char six[6];
    std::to_chars(six, six + sizeof six, digits);
    const char* last = six + sizeof six;
    while (last > six + 1 && last[-1] == '0')
        --last;
    const int decimalExponent = 5 - k;  // of the first digit, from 0 down
    if (decimalExponent < 0 && decimalExponent >= -4) {
        say("0.");
        say(std::string_view("0000", static_cast<std::size_t>(-decimalExponent - 1)));
        say(std::string_view(six, static_cast<std::size_t>(last - six)));
        return;
    }
    say(std::string_view(six, 1));
    if (last > six + 1) {
        say(".");
        say(std::string_view(six + 1, static_cast<std::size_t>(last - six - 1)));
    }
    if (decimalExponent < 0) {
        const char power[] = {'e', '-', static_cast<char>('0' - decimalExponent / 10),
                              static_cast<char>('0' - decimalExponent % 10)};
        say(std::string_view(power, sizeof power));
    }
}

// Asks for the table size until a table of that size exists.  Returns the
// size, or 0 when input ends first.
int askForTable(std::vector<std::string>& keys, std::vector<std::uint64_t>& taken,
                std::vector<std::uint64_t>& wordBytes)
{
    for (;;) {
        say("Enter an INTEGER SIZE for your hash table (ex M=10): ");
        int M = 0;
        if (!readSize(M))
            return 0;
        if (M < 1) {
            say("The table size must be an integer from 1 to 2147483647.");
            endLine();
        } else if (!createKeys(M, keys, taken, wordBytes)) {
            say("Not enough memory for a table of ");
            sayNumber(M);
            say(" slots.");
            endLine();
        } else {
            return M;
        }
        dropLine();
    }
}

int runDialogue()
{
    std::vector<std::string> keys;
    std::vector<std::uint64_t> taken;
    std::vector<std::uint64_t> wordBytes;

    say("Hash Table - Linear Probing (Practice - solved)\n");
    const int M = askForTable(keys, taken, wordBytes);
    if (M == 0) {
        endLine();
        return 1;
    }
    say("Your hash function will create values from zero to ");
    sayNumber(M - 1);
    endLine();

    std::string myWord;
    std::int64_t bucketsUsed = 0;
    for (;;) {
        say("\nEnter a key word to insert: ");
        if (!readWord(myWord)) {
            endLine();
            return 0;
        }
        const int bucketId = myHash(myWord, M);
        say("Your key word hashed to ");
        sayNumber(bucketId);
        endLine();

        if (!slotTaken(taken, bucketId)) {
            storeKey(keys, taken, wordBytes, M, bucketId, myWord);
            say("storing ");
            say(myWord);
            say(" at location ");
            sayNumber(bucketId);
            endLine();
        } else {
            probeAndStore(myWord, bucketId, M, keys, taken, wordBytes);
        }

        ++bucketsUsed;
        printKeys(keys, M);
        say("Table load factor = ");
        sayLoadFactor(bucketsUsed, M);
        endLine();
    }
}

}  // namespace

int main()
{
    try {
        return runDialogue();
    } catch (const std::bad_alloc&) {
        quit("out of memory");
    }
}
