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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// ---- Platform --------------------------------------------------------------
//
// Everything the program asks of the operating system: prepareStreams,
// readInput (a chunk of standard input, 0 at its end), writeOutput (the
// pieces of a line, all of them) and memoryForTables (what a new table may
// take).  Each branch gives the same functions, and nothing outside this
// section knows which one it got: Windows, a browser page (Emscripten),
// POSIX, and plain standard C++ for any other system.  The compiler's own
// macros choose; LINPROBE_STANDARD_ONLY forces the last.  A failure to read
// or write ends the run here.

namespace {

[[noreturn]] void quit(const char* message)
{
    (void)std::fprintf(stderr, "linprobe: %s\n", message);  // nowhere left to report to
    std::exit(1);
}

[[noreturn, maybe_unused]] void quitOnError(const char* what, int error)
{
    (void)std::fprintf(stderr, "linprobe: %s: %s\n", what, std::strerror(error));
    std::exit(1);
}

constexpr std::uint64_t MemoryUnknown = UINT64_MAX;

}  // namespace

#if !defined(LINPROBE_STANDARD_ONLY) && defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// Binary mode, so the bytes are those of every other system: no \r written
// before \n, and a 0x1A byte in a pipe or a file is a byte like any other.
void prepareStreams()
{
    (void)_setmode(_fileno(stdin), _O_BINARY);
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
}

bool inputIsTerminal()
{
    return _isatty(_fileno(stdin)) != 0;
}

// A console hands over one line a read.  Ctrl-Z at the start of one, then
// Enter, is how Windows users end input there.
std::size_t readInput(char* buffer, std::size_t size)
{
    static bool lineStart = true;
    const auto most = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
    const int got = _read(_fileno(stdin), buffer, most);
    if (got < 0)
        quitOnError("read error", errno);
    if (got > 0 && lineStart && buffer[0] == '\x1a' && inputIsTerminal())
        return 0;
    lineStart = got > 0 && buffer[got - 1] == '\n';
    return static_cast<std::size_t>(got);
}

// The C library calls a pipe whose reader has gone an invalid argument;
// it is a broken pipe, as everywhere else.
int writeError()
{
    const DWORD error = GetLastError();
    const bool readerGone = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
                            error == ERROR_PIPE_NOT_CONNECTED;
    return readerGone ? EPIPE : errno;
}

void writeOutput(const std::string_view* parts, std::size_t count)
{
    for (const std::string_view* part = parts; part < parts + count; ++part) {
        for (std::size_t done = 0; done < part->size();) {
            const auto chunk =
                static_cast<unsigned>(std::min<std::size_t>(part->size() - done, INT_MAX));
            const int written = _write(_fileno(stdout), part->data() + done, chunk);
            if (written <= 0)
                quitOnError("write error", written < 0 ? writeError() : EIO);
            done += static_cast<std::size_t>(written);
        }
    }
}

std::uint64_t memoryForTables()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : MemoryUnknown;
}

}  // namespace

#elif !defined(LINPROBE_STANDARD_ONLY) && defined(__EMSCRIPTEN__)

#include <emscripten.h>

namespace {

// The page's terminal stands in for the streams.  A read waits, through
// Asyncify, until the learner has sent a line (or Ctrl-D); a write hands the
// bytes to the terminal, and waits for it to catch up only when too much is
// still unshown, so a huge listing neither floods nor freezes the page.
EM_ASYNC_JS(int, pageRead, (char* buffer, int size), {
    const bytes = await Module.readInput(size);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_JS(int, pageWrite, (const char* data, int size), {
    return Module.writeOutput(HEAPU8.slice(data, data + size));
});

EM_ASYNC_JS(void, pageCatchUp, (), {
    await Module.catchUp();
});

void prepareStreams() {}

std::size_t readInput(char* buffer, std::size_t size)
{
    const auto most = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    return static_cast<std::size_t>(pageRead(buffer, most));
}

constexpr std::size_t PageChunk = 1 << 16;

void sendToPage(std::string_view text)
{
    for (std::size_t done = 0; done < text.size(); done += PageChunk)
        if (pageWrite(text.data() + done,
                      static_cast<int>(std::min(PageChunk, text.size() - done))) != 0)
            pageCatchUp();
}

// Small pieces go out together, in chunks of up to PageChunk bytes.
void writeOutput(const std::string_view* parts, std::size_t count)
{
    static std::string chunk;
    for (const std::string_view* part = parts; part < parts + count; ++part) {
        if (chunk.size() + part->size() > PageChunk) {
            sendToPage(chunk);
            chunk.clear();
        }
        if (part->size() >= PageChunk)
            sendToPage(*part);
        else
            chunk.append(*part);
    }
    sendToPage(chunk);
    chunk.clear();
}

// The allocation alone tells whether a table fits in the page's memory.
std::uint64_t memoryForTables()
{
    return MemoryUnknown;
}

}  // namespace

#elif !defined(LINPROBE_STANDARD_ONLY) && (defined(__unix__) || defined(__APPLE__))

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach/mach.h>
#endif

namespace {

void prepareStreams() {}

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

std::size_t readInput(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (!tryAgain(STDIN_FILENO, POLLIN))
            quitOnError("read error", errno);
    }
}

// One writev for all the pieces, however the system splits it.
void writeOutput(const std::string_view* parts, std::size_t count)
{
    static std::vector<iovec> vector;
    vector.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        vector[i] = {const_cast<char*>(parts[i].data()), parts[i].size()};
    iovec* part = vector.data();
    while (count > 0) {
        const auto batch = static_cast<int>(std::min<std::size_t>(count, IOV_MAX));
        const ssize_t written = batch == 1 ? write(STDOUT_FILENO, part->iov_base, part->iov_len)
                                           : writev(STDOUT_FILENO, part, batch);
        if (written < 0 && tryAgain(STDOUT_FILENO, POLLOUT))
            continue;
        if (written <= 0)
            quitOnError("write error", written < 0 ? errno : EIO);
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= part->iov_len) {
            left -= part->iov_len;
            ++part;
            --count;
        }
        if (count > 0) {
            part->iov_base = static_cast<char*>(part->iov_base) + left;
            part->iov_len -= left;
        }
    }
}

#if defined(__linux__)
// MemAvailable of a meminfo file, in bytes: memory that can be had without
// swapping, the page cache included.
std::uint64_t memAvailable(const char* path)
{
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return MemoryUnknown;
    constexpr std::string_view Field = "MemAvailable:";
    std::uint64_t bytes = MemoryUnknown;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        std::string_view text = line;
        if (text.substr(0, Field.size()) != Field)
            continue;
        text.remove_prefix(std::min(text.find_first_not_of(' ', Field.size()), text.size()));
        std::uint64_t kib = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), kib).ec == std::errc())
            bytes = kib * 1024;
        break;
    }
    (void)std::fclose(file);
    return bytes;
}
#endif

std::uint64_t memoryForTables()
{
#if defined(__linux__)
    return memAvailable("/proc/meminfo");
#elif defined(__APPLE__)
    vm_statistics64_data_t pages{};
    mach_msg_type_number_t count = HOST_VM_INFO64_COUNT;
    if (host_statistics64(mach_host_self(), HOST_VM_INFO64,
                          reinterpret_cast<host_info64_t>(&pages), &count) != KERN_SUCCESS)
        return MemoryUnknown;
    return (std::uint64_t{pages.free_count} + pages.inactive_count) *
           static_cast<std::uint64_t>(getpagesize());
#elif defined(_SC_AVPHYS_PAGES)
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return MemoryUnknown;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
#else
    return MemoryUnknown;
#endif
}

}  // namespace

#else

namespace {

void prepareStreams() {}

// A byte at a time: stdio cannot hand over what has arrived without waiting
// for more, and whatever was typed must be answered at once.
std::size_t readInput(char* buffer, std::size_t /*size*/)
{
    const int c = std::getc(stdin);
    if (c != EOF) {
        buffer[0] = static_cast<char>(c);
        return 1;
    }
    if (std::ferror(stdin))
        quitOnError("read error", errno != 0 ? errno : EIO);
    return 0;
}

void writeOutput(const std::string_view* parts, std::size_t count)
{
    for (const std::string_view* part = parts; part < parts + count; ++part)
        if (std::fwrite(part->data(), 1, part->size(), stdout) != part->size())
            break;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        quitOnError("write error", errno != 0 ? errno : EIO);
}

// The allocation alone tells whether a table fits.
std::uint64_t memoryForTables()
{
    return MemoryUnknown;
}

}  // namespace

#endif

// ---- Console streams -------------------------------------------------------
//
// The dialogue flushes at every line end, and everything it wrote is out
// before it waits for input; in between, text is held in pending.

namespace {

std::string pending;

void flushOut()
{
    if (pending.empty())
        return;
    const std::string_view text = pending;
    writeOutput(&text, 1);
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

// As a stream writes a float by default: six significant digits, no
// trailing zeros, e-notation below 0.0001.  A C++ library without
// std::to_chars for floats (libc++ before 14, which Emscripten 3.1 ships)
// gets the same text from printf's %g, which to_chars is defined by.
void sayFloat(float value)
{
    char text[16];
#if defined(__cpp_lib_to_chars)
    const char* end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
    say(std::string_view(text, static_cast<std::size_t>(end - text)));
#else
    const int length = std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    say(std::string_view(text, static_cast<std::size_t>(length)));
#endif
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
    inputPos = 0;
    inputLen = readInput(input, sizeof input);
    inputEnded = inputLen == 0;
    return !inputEnded;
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
// there: the system's available memory is asked first, since a table that
// the allocator grants but the system cannot back would get the program
// killed while it is set up.
bool createKeys(int M, std::vector<std::string>& keys, std::vector<std::uint64_t>& taken,
                std::vector<std::uint64_t>& wordBytes)
{
    const std::int64_t blocks = (std::int64_t{M} + BlockSlots - 1) / BlockSlots;
    const std::int64_t groups = (std::int64_t{M} + GroupSlots - 1) / GroupSlots;
    const std::uint64_t need = static_cast<std::uint64_t>(blocks) * sizeof(std::string) +
                               static_cast<std::uint64_t>(groups) * 2 * sizeof(std::uint64_t);
    if (need > memoryForTables())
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
    static std::vector<std::string_view> parts;
    parts.clear();
    if (!pending.empty())
        parts.emplace_back(pending);
    const std::string& blank = blankBlock();
    std::transform(keys.begin(), keys.end(), std::back_inserter(parts),
                   [&blank](const std::string& text) -> std::string_view {
                       return text.empty() ? blank : text;
                   });
    if (keys.back().empty())
        parts.back() = parts.back().substr(
            0, slotsInBlock(static_cast<std::int64_t>(keys.size()) - 1, M) * Separator.size());
    parts.emplace_back("\n");
    writeOutput(parts.data(), parts.size());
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

// The load factor in single precision.
void sayLoadFactor(std::int64_t used, int M)
{
    sayFloat(static_cast<float>(used) / static_cast<float>(M));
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
    prepareStreams();
    try {
        return runDialogue();
    } catch (const std::bad_alloc&) {
        quit("out of memory");
    }
}
