#include "model/base/HugePages.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugePageHeap = "glibc.malloc.hugetlb=1";

bool HugePagesOnRequest() {
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(mode, line);
    return line.find("[madvise]") != std::string::npos;
}

} // namespace

void RestartWithHugePageHeap(char** argv) {
    if (std::getenv("KELVO_SMALL_PAGES") != nullptr || !HugePagesOnRequest()) {
        return;
    }
    const char* current = std::getenv(kTunables);
    std::string tunables = current != nullptr ? current : "";
    if (tunables.find("glibc.malloc.hugetlb") != std::string::npos) {
        return;
    }
    tunables = tunables.empty() ? kHugePageHeap : tunables + ":" + kHugePageHeap;
    if (setenv(kTunables, tunables.c_str(), 1) != 0) {
        return;
    }
    execv("/proc/self/exe", argv);
    // Still here: the restart failed, and the program runs on as it is.
    unsetenv(kTunables);
    if (current != nullptr) {
        setenv(kTunables, current, 1);
    }
}
