// Restarts onto the huge-page heap as the program does, then prints its process name and its
// GLIBC_TUNABLES, one a line.
#include "model/base/HugePages.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int, char* argv[]) {
    RestartWithHugePageHeap(argv);
    std::ifstream commFile("/proc/self/comm");
    std::string comm;
    std::getline(commFile, comm);
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("%s\n%s\n", comm.c_str(), tunables != nullptr ? tunables : "");
    return 0;
}
