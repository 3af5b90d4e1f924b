// SPDX-License-Identifier: MIT
// floor - the least a program with linprobe's output can do: it computes
// nothing and writes lines of the sizes listed in its argument file, one
// write(2) a line, from one reused buffer.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor SIZES\n");
        return 2;
    }
    std::ifstream file(argv[1]);
    const std::string list((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::size_t> sizes;
    for (const char* p = list.data(); p < list.data() + list.size(); ++p) {
        std::size_t size = 0;
        p = std::from_chars(p, list.data() + list.size(), size).ptr;
        sizes.push_back(size);
    }
    if (sizes.empty())
        return 2;
    std::vector<char> line(*std::max_element(sizes.begin(), sizes.end()), 'x');
    for (std::size_t size : sizes) {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = write(STDOUT_FILENO, line.data() + done, size - done);
            if (n <= 0)
                return 1;
            done += static_cast<std::size_t>(n);
        }
    }
    return 0;
}
