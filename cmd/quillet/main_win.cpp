#include <cstdio>

int wmain(int, wchar_t**) {
    std::printf("%s\n", QUILLET_VERSION);
    return 0;
}
