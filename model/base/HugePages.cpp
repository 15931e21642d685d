#include "model/base/HugePages.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kSelf = "/proc/self/exe";
constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugePageHeap = "glibc.malloc.hugetlb=1";

bool HugePagesOnRequest() {
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(mode, line);
    return line.find("[madvise]") != std::string::npos;
}

// Whether `path` names the file this process runs.
bool IsRunningFile(const std::string& path) {
    struct stat named {};
    struct stat running {};
    return !path.empty() && stat(path.c_str(), &named) == 0 && stat(kSelf, &running) == 0 &&
           named.st_dev == running.st_dev && named.st_ino == running.st_ino;
}

} // namespace

std::string RestartPath(const char* argv0) {
    // A bare name was found on PATH; the shell started the file under a path with that last part,
    // which the running file's own path may not have (a link), so only a path is taken as it is.
    if (argv0 != nullptr && std::strchr(argv0, '/') != nullptr && IsRunningFile(argv0)) {
        return argv0;
    }
    char buffer[PATH_MAX];
    const ssize_t length = readlink(kSelf, buffer, sizeof buffer);
    if (length > 0 && length < ssize_t(sizeof buffer)) {
        std::string own(buffer, std::size_t(length));
        if (IsRunningFile(own)) {
            return own;
        }
    }
    return kSelf;
}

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
    const std::string path = RestartPath(argv[0]);
    execv(path.c_str(), argv);
    // Still here: the restart failed, and the program runs on as it is.
    unsetenv(kTunables);
    if (current != nullptr) {
        setenv(kTunables, current, 1);
    }
}
