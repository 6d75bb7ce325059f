// quelp1: one program for both modes. Batch mode (-b) runs without a
// display and never constructs a Qt object; without -b the desktop
// program starts.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    bool batch = false;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-' && std::strchr(argv[i] + 1, 'b'))
            batch = true;
    if (!batch) {
        std::fprintf(stderr, "quelp1: the desktop window is not built yet; use -b for a batch run\n");
        return 2;
    }
    std::fprintf(stderr, "quelp1: the batch run is not built yet\n");
    return 2;
}
