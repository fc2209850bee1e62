// A trading program for the tests: appends what it was started with to "orders.log" in the
// folder it was started in: the argument count, the first argument's bytes and that folder.
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    char szCwd[4096];
    if (!getcwd(szCwd, sizeof szCwd))
        return 2;
    FILE* f = std::fopen("orders.log", "ab");
    if (!f)
        return 3;
    std::fprintf(f, "%d\n%s\n%s\n", argc, argc > 1 ? argv[1] : "", szCwd);
    std::fclose(f);
    return 0;
}
