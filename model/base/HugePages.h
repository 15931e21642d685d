#pragma once

#include <string>

// The archive of a large elevator is hundreds of megabytes in small blocks of the C library's
// heap. On 4 KiB pages the first touch of every page costs more than reading the data file (on a
// virtual machine several times more); on transparent huge pages it costs a five-hundredth of
// that. The C library backs its heap with them only when told so at process start
// (GLIBC_TUNABLES=glibc.malloc.hugetlb=1), and only where the system hands them out on request
// ("madvise" in /sys/kernel/mm/transparent_hugepage/enabled; "always" needs nothing).
//
// Starts the program again in the same process with that setting, the same arguments and the
// rest of the environment unchanged. Returns when nothing is to be done (already set, huge pages
// not on request, KELVO_SMALL_PAGES set) or the restart failed; call it first thing in main().
// The process keeps its name (ps, top, pgrep, the system's logs): see RestartPath.
void RestartWithHugePageHeap(char** argv);

// The file the restart runs. The system names a process after the last part of the path it was
// started from, so the restart runs the running program by the path it was started under: argv[0]
// when that names a path to the running file, else the running file's own path. Only when
// neither reaches the running file (it was replaced or removed since the start) "/proc/self/exe",
// under which the process is named "exe".
std::string RestartPath(const char* argv0);
