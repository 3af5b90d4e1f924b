// SPDX-License-Identifier: MIT
// A hand-in that does not compile: a statement without its semicolon.
#include <iostream>

int main()
{
    int M = 0;
    std::cout << "Enter an INTEGER SIZE for your hash table (ex M=10): "
    std::cin >> M;
    return 0;
}
