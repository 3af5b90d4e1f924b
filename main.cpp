// linprobe - an exercise in open-address hashing.
// SPDX-License-Identifier: MIT
//
// Asks for a table size M, then for key words one after another.  Each word
// is folded into a home bucket; a word whose home slot is taken is placed by
// linear probing in steps of ProbeStep from its home slot.  Every step, the
// whole table and its load factor are narrated on standard output.
//
// Words: a slot is one of the table's M places, a bucket is a slot's number
// as the hash gives it, and a location is what the dialogue calls a slot.

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// The home bucket, 0 to M - 1.  The reduction is unsigned, so a sum of 2^31
// or more still gives a bucket in range.
int myHash(std::string s, int M)
{
    return static_cast<int>(fold(std::move(s)) % static_cast<std::uint32_t>(M));
}

// ---- Platform --------------------------------------------------------------
//
// Everything the program asks of the operating system goes through the four
// functions declared here.  Each branch below defines them, and nothing
// outside this section knows which one it got: Windows, a browser page
// (Emscripten), POSIX, and plain standard C++ for any other system.  The
// platform is chosen once, just below, into one macro each, and every branch
// tests its own.  A branch that cannot ask the system how much memory is
// free defines LINPROBE_ALLOCATION_DECIDES, and then the allocation alone
// tells whether a table fits.  A failure to read or write ends the run
// inside these functions.

// Each of these is 1 for the system built for and 0 for the others.  The
// compiler's own macros choose, and LINPROBE_STANDARD_ONLY forces plain
// standard C++.  The order matters: Emscripten defines __unix__ too, so the
// page is decided before POSIX.
#if defined(LINPROBE_STANDARD_ONLY)
#define LINPROBE_OS_STANDARD 1
#elif defined(_WIN32)
#define LINPROBE_OS_WINDOWS 1
#elif defined(__EMSCRIPTEN__)
#define LINPROBE_OS_PAGE 1
#elif defined(__unix__) || defined(__APPLE__)
#define LINPROBE_OS_POSIX 1
#else
#define LINPROBE_OS_STANDARD 1
#endif
#ifndef LINPROBE_OS_WINDOWS
#define LINPROBE_OS_WINDOWS 0
#endif
#ifndef LINPROBE_OS_PAGE
#define LINPROBE_OS_PAGE 0
#endif
#ifndef LINPROBE_OS_POSIX
#define LINPROBE_OS_POSIX 0
#endif
#ifndef LINPROBE_OS_STANDARD
#define LINPROBE_OS_STANDARD 0
#endif

namespace {

// Sets the streams up before the first byte is read or written.
void prepareStreams();

// Reads a chunk of standard input into buffer; 0 at its end.
std::size_t readInput(char* buffer, std::size_t size);

// Writes all the pieces, in order, before it returns.
void writeOutput(const std::string_view* parts, std::size_t count);

// The bytes a new table may take without the system running short, or
// MemoryUnknown where the system does not tell.
std::uint64_t memoryForTables();

constexpr std::uint64_t MemoryUnknown = UINT64_MAX;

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

}  // namespace

#if LINPROBE_OS_WINDOWS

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

#elif LINPROBE_OS_PAGE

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

// The page is handed a view of the program's own bytes, valid until the call
// returns, and copies only what it keeps: a huge listing is never copied.
EM_JS(int, pageWrite, (const char* data, int size), {
    return Module.writeOutput(HEAPU8.subarray(data, data + size));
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

// The most the page is handed at once.  page.js copies what it keeps of a
// write and counts its flow control in bytes, so nothing there depends on it.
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

#define LINPROBE_ALLOCATION_DECIDES

}  // namespace

// The page checks the home slots of a transcript opened from a file with
// this program's own hash.  It copies a word, or a piece of one that starts
// at a multiple of four bytes, into hashInput, and calls these.  They never
// wait, and the page calls them on an instance of its own that never runs
// main, so no read of a run is ever suspended under them.
// Its size bounds the piece of a word that the page copies in at a time:
// HASH_PIECE in web/transcript.js is no larger.
namespace {
std::array<char, 1 << 16> hashInput;
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE char* linprobeHashInput()
{
    return hashInput.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE std::uint32_t linprobeFold(int size)
{
    return fold(std::string(hashInput.data(), static_cast<std::size_t>(size)));
}

extern "C" EMSCRIPTEN_KEEPALIVE int linprobeHash(int size, int M)
{
    return myHash(std::string(hashInput.data(), static_cast<std::size_t>(size)), M);
}

#elif LINPROBE_OS_POSIX

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach/mach.h>
#endif

namespace {

// A listing is megabytes written at once.  Through a pipe of the usual
// 64 KiB the writer and the reader take turns, each waking the other once a
// pipe-full, and on separate cores those wake-ups cost more than the copying.
// A pipe of 1 MiB lets them run side by side.  Where the system will not
// enlarge the pipe, it stays as it was.
void prepareStreams()
{
#if defined(F_SETPIPE_SZ)
    constexpr int PipeBytes = 1 << 20;
    struct stat status {};
    if (fstat(STDOUT_FILENO, &status) == 0 && S_ISFIFO(status.st_mode) &&
        fcntl(STDOUT_FILENO, F_GETPIPE_SZ) < PipeBytes)
        (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, PipeBytes);
#endif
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

std::uint64_t memoryForTables()
{
    return memAvailable("/proc/meminfo");
}
#elif defined(__APPLE__)
// Free and inactive pages: those the system hands out without swapping.
std::uint64_t memoryForTables()
{
    const mach_port_t host = mach_host_self();
    vm_statistics64_data_t pages{};
    mach_msg_type_number_t count = HOST_VM_INFO64_COUNT;
    const kern_return_t status = host_statistics64(
        host, HOST_VM_INFO64, reinterpret_cast<host_info64_t>(&pages), &count);
    (void)mach_port_deallocate(mach_task_self(), host);
    if (status != KERN_SUCCESS)
        return MemoryUnknown;
    return (std::uint64_t{pages.free_count} + pages.inactive_count) *
           static_cast<std::uint64_t>(getpagesize());
}
#elif defined(_SC_AVPHYS_PAGES)
std::uint64_t memoryForTables()
{
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return MemoryUnknown;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}
#else
#define LINPROBE_ALLOCATION_DECIDES
#endif

}  // namespace

#elif LINPROBE_OS_STANDARD

namespace {

// Room for a blank block of the listing or more, so that a listing goes
// out in a few writes and not in pieces of 4 KiB; no larger, as pieces of
// 16 KiB let a pipe's reader run beside the writer rather than in turns.
// writeOutput flushes, so every prompt is still on screen before a read.
void prepareStreams()
{
    static std::array<char, 1 << 14> buffer;  // without one, the C library may ignore the size
    (void)std::setvbuf(stdout, buffer.data(), _IOFBF, buffer.size());
}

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

#define LINPROBE_ALLOCATION_DECIDES

}  // namespace

#endif

#if defined(LINPROBE_ALLOCATION_DECIDES)
namespace {

// The allocation alone tells whether a table fits.
std::uint64_t memoryForTables()
{
    return MemoryUnknown;
}

}  // namespace
#endif

// ---- Console streams -------------------------------------------------------

namespace {

// The dialogue's side of the standard streams: what it has said since the
// last flush, and the input read ahead of it.  It flushes at every line end,
// and everything it said is out before it waits for input.
struct Console {
    std::string pending;
    std::array<char, 1 << 16> input;
    std::size_t inputPos = 0;  // the next unread byte of input
    std::size_t inputLen = 0;
    bool inputEnded = false;  // stays set, as a terminal's Ctrl-D is seen once
};

Console console;

void flushOut()
{
    if (console.pending.empty())
        return;
    const std::string_view text = console.pending;
    writeOutput(&text, 1);
    console.pending.clear();
}

void say(std::string_view text)
{
    console.pending.append(text);
}

void sayNumber(std::int64_t number)
{
    char text[24];
    say(std::string_view(text, static_cast<std::size_t>(
                                   std::to_chars(text, text + sizeof text, number).ptr - text)));
}

// As a stream writes a float by default: six significant digits, no
// trailing zeros, e-notation below 0.0001.  A C++ library that does not
// announce std::to_chars for floats (libc++, on macOS and in Emscripten)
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
    console.pending += '\n';
    flushOut();
}

// True while unread input is left.  Before it waits for more, it flushes
// what was said: that puts every prompt on screen before the program waits.
bool inputLeft()
{
    if (console.inputPos < console.inputLen)
        return true;
    if (console.inputEnded)
        return false;
    flushOut();
    console.inputPos = 0;
    console.inputLen = readInput(console.input.data(), console.input.size());
    console.inputEnded = console.inputLen == 0;
    return !console.inputEnded;
}

// The next unread byte, while inputLeft().
char nextByte()
{
    return console.input[console.inputPos];
}

// The unread bytes of the buffer.
const char* unreadBegin()
{
    return console.input.data() + console.inputPos;
}

const char* unreadEnd()
{
    return console.input.data() + console.inputLen;
}

// The input position moves on only through here (a refill starts it anew).
void markRead(const char* upTo)
{
    console.inputPos = static_cast<std::size_t>(upTo - console.input.data());
}

// Takes the next byte, while inputLeft().
void takeByte()
{
    markRead(unreadBegin() + 1);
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
        if (!isSpace(nextByte()))
            return true;
        takeByte();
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
    const bool negative = nextByte() == '-';
    if (negative || nextByte() == '+')
        takeByte();
    std::int64_t value = 0;
    bool digits = false;
    while (inputLeft() && isDigit(nextByte())) {
        digits = true;
        value = std::min<std::int64_t>(value * 10 + (nextByte() - '0'), std::int64_t{INT_MAX} + 1);
        takeByte();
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
        const char* end = std::find_if(unreadBegin(), unreadEnd(), isSpace);
        word.append(unreadBegin(), end);
        markRead(end);
        if (end != unreadEnd())
            break;
    }
    return true;
}

// Drops the rest of the current input line, its newline included.
void dropLine()
{
    while (inputLeft()) {
        const char* newline = std::find(unreadBegin(), unreadEnd(), '\n');
        markRead(newline == unreadEnd() ? newline : newline + 1);
        if (newline != unreadEnd())
            return;
    }
}

}  // namespace

// ---- Key table -------------------------------------------------------------
//
// The listing, every slot's word followed by ", ", is written after every
// store, so the table is kept as that very text, where a free slot is just
// ", ".  With M = 4, cat in slot 1 and k in slot 3, the text is
//
//     ", cat, , k, "
//
// and the field of slot 3 starts at byte 9: after the three separators
// before it (6 bytes) and the words before it (3 bytes).  Two facts make
// this work, and the code below relies on both:
//   - the separator is exactly ", " (Separator), two bytes a slot;
//   - a word never holds a space, so a stored word ends right before the
//     comma of the first ", " after its start.
//
// The text is cut into blocks of BlockSlots slots.  A block that has never
// held a word has neither text nor index: it costs its entry in the list of
// blocks (HACKING.md, "main.cpp", gives its size on each build), and is
// written from one shared blank block.  A block's index has a
// bit a slot, in one 64-bit word for each group of GroupSlots slots, and the
// word bytes of each group, so that finding a field skips whole groups and
// looks only at the taken slots before it in its own group.

namespace {

// BlockSlots: the slots of a block.  A table that holds no word costs one
// Block for each BlockSlots slots (sizeof(Block) for each build is in
// HACKING.md; the README's "about 21 MB" for the largest table follows from
// both), and a block's first word makes its whole text, two bytes a slot.
// A multiple of GroupSlots.
constexpr int BlockSlots = 4096;
// GroupSlots: a group's bits are one std::uint64_t, so it stays 64.
constexpr int GroupSlots = 64;
constexpr int BlockGroups = BlockSlots / GroupSlots;
constexpr std::string_view Separator = ", ";

struct BlockIndex {
    std::array<std::uint64_t, BlockGroups> taken{};
    std::array<std::uint64_t, BlockGroups> wordBytes{};
};

struct Block {
    std::string text;  // empty while the block is blank
    std::unique_ptr<BlockIndex> index;
};

struct KeyTable {
    int M = 0;
    std::vector<Block> blocks;
};

// Where slot b lies: its block, its place in the block, and there its
// group and its bit in the group's word of bits.
std::size_t blockOf(int b)
{
    return static_cast<std::size_t>(b / BlockSlots);
}

int slotInBlock(int b)
{
    return b % BlockSlots;
}

std::size_t groupOf(int slot)
{
    return static_cast<std::size_t>(slot / GroupSlots);
}

std::uint64_t bitOf(int slot)
{
    return std::uint64_t{1} << (slot % GroupSlots);
}

const std::string& blankBlock()
{
    static const std::string blank = [] {
        std::string text;
        for (int i = 0; i < BlockSlots; ++i)
            text += Separator;
        return text;
    }();
    return blank;
}

// The listing text of block k, blank or not.
std::string_view blockText(const KeyTable& keys, std::size_t k)
{
    const Block& block = keys.blocks[k];
    if (block.index)
        return block.text;
    const std::size_t slots = std::min<std::size_t>(
        BlockSlots, static_cast<std::size_t>(keys.M) - k * BlockSlots);
    return std::string_view(blankBlock()).substr(0, slots * Separator.size());
}

// Creates a table of M free slots.  False when the memory for it is not
// there: the system's available memory is asked first, since a table that
// the allocator grants but the system cannot back would get the program
// killed while it is set up.
bool createKeys(KeyTable& keys, int M)
{
    const auto blocks = static_cast<std::size_t>((std::int64_t{M} + BlockSlots - 1) / BlockSlots);
    try {
        // The blank block is made now, while a lack of memory still just
        // refuses the size.
        const std::uint64_t need = std::uint64_t{blocks} * sizeof(Block) + blankBlock().size();
        if (need > memoryForTables())
            return false;
        keys.blocks = std::vector<Block>(blocks);
    } catch (const std::bad_alloc&) {
        return false;
    }
    keys.M = M;
    return true;
}

bool slotTaken(const KeyTable& keys, int b)
{
    const BlockIndex* index = keys.blocks[blockOf(b)].index.get();
    const int slot = slotInBlock(b);
    return index != nullptr && (index->taken[groupOf(slot)] & bitOf(slot)) != 0;
}

// Where the field of the slot-th slot starts in the text of a block that
// holds a word.
std::size_t fieldStart(const Block& block, int slot)
{
    const std::size_t group = groupOf(slot);
    const int inGroup = slot % GroupSlots;
    std::size_t groupStart = static_cast<std::size_t>(slot - inGroup) * Separator.size();
    for (std::size_t g = 0; g < group; ++g)
        groupStart += block.index->wordBytes[g];
    std::size_t words = 0;  // in the taken slots of the group before this one
    for (std::uint64_t before = block.index->taken[group] & (bitOf(slot) - 1);
         before != 0; before &= before - 1) {
        const std::size_t field =
            groupStart + static_cast<std::size_t>(std::countr_zero(before)) * Separator.size() +
            words;
        words += block.text.find(' ', field) - 1 - field;
    }
    return groupStart + static_cast<std::size_t>(inGroup) * Separator.size() + words;
}

// The word held in the taken slot b.
std::string_view keyAt(const KeyTable& keys, int b)
{
    const Block& block = keys.blocks[blockOf(b)];
    const std::size_t start = fieldStart(block, slotInBlock(b));
    return std::string_view(block.text).substr(start, block.text.find(' ', start) - 1 - start);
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

// Stores word in the free slot b.  A block's first word gives it its text
// and its index.
void storeKey(KeyTable& keys, int b, const std::string& word)
{
    const std::size_t k = blockOf(b);
    Block& block = keys.blocks[k];
    if (!block.index) {
        const std::string_view blank = blockText(keys, k);
        std::string text;
        text.reserve(blank.size() + word.size());
        text = blank;
        block.index = std::make_unique<BlockIndex>();
        block.text = std::move(text);
    }
    const int slot = slotInBlock(b);
    makeRoom(block.text, word.size());
    block.text.insert(fieldStart(block, slot), word);
    block.index->wordBytes[groupOf(slot)] += word.size();
    block.index->taken[groupOf(slot)] |= bitOf(slot);
}

// Writes the listing line: every slot's word (nothing for a free slot),
// each followed by ", ".  What was said before goes out first; then the
// blocks go out as they are, a batch of them a write, without being copied
// together, and the line end with the last batch.
void printKeys(const KeyTable& keys)
{
    flushOut();
    // Blocks a write, about 8 MiB of listing; writeOutput splits a batch
    // longer than the system takes (IOV_MAX) itself.
    constexpr std::size_t Batch = 1024;
    std::array<std::string_view, Batch> parts;
    std::size_t count = 0;
    for (std::size_t k = 0; k < keys.blocks.size(); ++k) {
        parts[count++] = blockText(keys, k);
        if (count == Batch) {
            writeOutput(parts.data(), count);
            count = 0;
        }
    }
    parts[count++] = "\n";
    writeOutput(parts.data(), count);
}

}  // namespace

// ---- Linear probing --------------------------------------------------------
//
// The exercise's two settings.  A change to either changes the dialogue, and
// so is made on purpose, by the recipe of HACKING.md ("Changing the step").

namespace {

// ProbeStep: the distance between a word's candidates, each counted from the
// home slot.  What follows from it:
//   - every transcript in which a word collides, and the exit status of
//     those that then abort: tools/bless writes the expected ones again;
//   - which slots a word can reach: where ProbeStep and M share a factor,
//     only M / gcd(ProbeStep, M) of them, so a word can abort while slots
//     are free (examples/multiple-of-5);
//   - its copies, which the agreement test keeps equal to it: STEP in
//     web/transcript.js, PROBE_STEP in check/linprobe_check/rules.py and in
//     tests/dialogues.py;
//   - what CMake reads from this very line, which stays one line of the
//     form `constexpr int ProbeStep = N;`: the step of the learner programs
//     of tests/check, the Debian description, the Windows README;
//   - the prose that names the step (README.md, the manual pages,
//     HACKING.md), which the agreement test checks, and the worked
//     examples there, which the recipe lists;
//   - probeLinear multiplies it by up to ProbeLimit - 1 in an int, so the
//     product stays below INT_MAX.
constexpr int ProbeStep = 5;
// ProbeLimit: the collisions, the home slot's among them, at which a word is
// given up: ProbeLimit - 1 candidate lines, the last never tried, then the
// abort message, which writes the number.  What follows from it: the
// transcripts that abort (bless again); PROBE_LIMIT in web/transcript.js,
// check/linprobe_check/rules.py and tests/dialogues.py (the agreement test);
// probeLimit in tests/check/learner.cpp and the checker's hints for one
// candidate line too many or too few; the "999 candidate lines" and "after
// 1000 collisions" of the README and the manual page.
constexpr int ProbeLimit = 1000;

// The offset of the k-th candidate from the home slot.
int probeLinear(int collisions, int /*M*/)
{
    return ProbeStep * collisions;
}

}  // namespace

// ---- Dialogue --------------------------------------------------------------

namespace {

// The home slot of myWord is taken: report the collision and store the word
// in the first free candidate.  False, after the abort message, when the
// probe limit comes first.
bool probeAndStore(KeyTable& keys, const std::string& myWord, int bucketId)
{
    say("COLLISION - ");
    say(myWord);
    say(" collides with ");
    say(keyAt(keys, bucketId));
    endLine();
    say(".... start probing ");
    endLine();

    int newBucketId = bucketId;
    int collisions = 1;
    while (slotTaken(keys, newBucketId)) {
        // Candidates step from the home slot, not from the last candidate;
        // the sum is taken in 64 bits, as it can pass INT_MAX.
        newBucketId = static_cast<int>(
            (std::int64_t{bucketId} + probeLinear(collisions, keys.M)) % keys.M);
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
            return false;
        }
    }
    storeKey(keys, newBucketId, myWord);
    say("Probe Succeeded: storing ");
    say(myWord);
    say(" at location ");
    sayNumber(newBucketId);
    endLine();
    return true;
}

// The load factor in single precision.
void sayLoadFactor(const KeyTable& keys, std::int64_t bucketsUsed)
{
    sayFloat(static_cast<float>(bucketsUsed) / static_cast<float>(keys.M));
}

// Asks for the table size until a table of that size exists.  False when
// input ends first.
bool askForTable(KeyTable& keys)
{
    for (;;) {
        say("Enter an INTEGER SIZE for your hash table (ex M=10): ");
        int M = 0;
        if (!readSize(M))
            return false;
        if (M < 1) {
            say("The table size must be an integer from 1 to 2147483647.");
            endLine();
        } else if (!createKeys(keys, M)) {
            say("Not enough memory for a table of ");
            sayNumber(M);
            say(" slots.");
            endLine();
        } else {
            return true;
        }
        dropLine();
    }
}

// The whole run.  Its exit status: 0 when input ends at a word prompt, 1 when
// it ends before a table was made or a word reaches the probe limit.
int runDialogue()
{
    KeyTable keys;
    say("Hash Table - Linear Probing (Practice - solved)\n");
    if (!askForTable(keys)) {
        endLine();
        return 1;
    }
    say("Your hash function will create values from zero to ");
    sayNumber(keys.M - 1);
    endLine();

    std::string myWord;
    std::int64_t bucketsUsed = 0;
    for (;;) {
        say("\nEnter a key word to insert: ");
        if (!readWord(myWord)) {
            endLine();
            return 0;
        }
        const int bucketId = myHash(myWord, keys.M);
        say("Your key word hashed to ");
        sayNumber(bucketId);
        endLine();

        if (!slotTaken(keys, bucketId)) {
            storeKey(keys, bucketId, myWord);
            say("storing ");
            say(myWord);
            say(" at location ");
            sayNumber(bucketId);
            endLine();
        } else if (!probeAndStore(keys, myWord, bucketId)) {
            return 1;
        }

        ++bucketsUsed;
        printKeys(keys);
        say("Table load factor = ");
        sayLoadFactor(keys, bucketsUsed);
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
