// The program's entry point. Until the application shell exists it only
// reports its version.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Qyntel %s\n", QY_VERSION);
            return 0;
        }
    }
    std::printf("Qyntel %s: the application window is not built yet; "
                "the foundation library and its tests are.\n", QY_VERSION);
    return 0;
}
