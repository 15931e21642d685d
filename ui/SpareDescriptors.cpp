/*
 * Holds up to count /dev/null descriptors, stopping at the first failed open; Release closes them
 * and clears the list, so later calls close nothing.
 */
#include "ui/SpareDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

SpareDescriptors::SpareDescriptors(int count) {
    m_fds.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        m_fds.push_back(fd);
    }
}

SpareDescriptors::~SpareDescriptors() {
    Release();
}

void SpareDescriptors::Release() {
    for (const int fd : m_fds)
        ::close(fd);
    m_fds.clear();
}
