#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>

#include <sys/mount.h>

// A file system of its own for a test that needs a write to fail as it fails on a full disk or a
// read-only mount: a small tmpfs on an empty folder, which can be made read-only once filled.
// Root (or CAP_SYS_ADMIN) is needed: where the system refuses, Mounted() is false and the test
// skips. Unmounted at the end, also when the test failed half-way.
class ScratchMount {
public:
    ScratchMount(const QString& folder, std::size_t bytes) : m_folder(folder.toStdString()) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        m_mounted = ::mount("kelvo-test", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                            options.c_str()) == 0;
    }
    ~ScratchMount() {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool Mounted() const { return m_mounted; }
    bool MakeReadOnly() {
        return ::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string m_folder;
    bool m_mounted = false;
};

#define KELVO_SKIP_UNLESS_MOUNTED(mount)                                                           \
    do {                                                                                           \
        if (!(mount).Mounted())                                                                    \
            QSKIP("a tmpfs cannot be mounted here (needs root): the failing write is not tried");  \
    } while (0)
