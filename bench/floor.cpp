// SPDX-License-Identifier: MIT
// floor - the least a program with linprobe's output can do: it computes
// nothing and writes lines of the sizes listed in its argument file, from
// one reused buffer, in one of three ways:
//   line    one write(2) a line
//   pieces  each line in pieces of at most 16 KiB
//   pipe    one write(2) a line, into a pipe first enlarged to 1 MiB

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool writeAll(const char* data, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(STDOUT_FILENO, data + done, size - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<std::size_t> readSizes(const char* path)
{
    std::ifstream file(path);
    const std::string list((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::size_t> sizes;
    for (const char* p = list.data(); p < list.data() + list.size(); ++p) {
        std::size_t size = 0;
        p = std::from_chars(p, list.data() + list.size(), size).ptr;
        sizes.push_back(size);
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view mode = argc == 3 ? argv[1] : "";
    if (mode != "line" && mode != "pieces" && mode != "pipe") {
        std::fprintf(stderr, "usage: floor line|pieces|pipe SIZES\n");
        return 2;
    }
    const std::vector<std::size_t> sizes = readSizes(argv[2]);
    if (sizes.empty())
        return 2;
#if defined(F_SETPIPE_SZ)
    if (mode == "pipe")
        (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
    const std::size_t piece = mode == "pieces" ? std::size_t{1} << 14 : SIZE_MAX;
    std::vector<char> line(*std::max_element(sizes.begin(), sizes.end()), 'x');
    for (std::size_t size : sizes)
        for (std::size_t done = 0; done < size; done += piece)
            if (!writeAll(line.data() + done, std::min(piece, size - done)))
                return 1;
    return 0;
}
