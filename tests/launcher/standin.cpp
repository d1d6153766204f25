// A program for the Wine launcher's test: it counts its starts in a file and
// behaves as one of the cases the launcher tells apart.
//
//   launcher_standin.exe COUNT_FILE MODE
//
//   silent-once  prints nothing and ends with status 3 on its first start (as
//                when Wine fails to start a program); later starts print a
//                line and end with 0
//   silent       prints nothing and ends with status 3 at every start
//   stdout       prints a line on stdout, then ends with status 3
//   stderr       prints a line on stderr, then ends with status 3
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    int starts = 0;
    if (std::FILE* in = std::fopen(argv[1], "r")) {
        if (std::fscanf(in, "%d", &starts) != 1)
            starts = 0;
        std::fclose(in);
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 2;
    std::fprintf(out, "%d\n", ++starts);
    std::fclose(out);

    const char* mode = argv[2];
    if (std::strcmp(mode, "silent-once") == 0) {
        if (starts == 1)
            return 3;
        std::printf("started again\n");
        return 0;
    }
    if (std::strcmp(mode, "silent") == 0)
        return 3;
    if (std::strcmp(mode, "stdout") == 0) {
        std::printf("failing after output\n");
        return 3;
    }
    if (std::strcmp(mode, "stderr") == 0) {
        std::fprintf(stderr, "failing after output\n");
        return 3;
    }
    return 2;
}
