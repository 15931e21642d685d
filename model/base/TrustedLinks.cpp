#include "model/base/TrustedLinks.h"

#include "model/base/Format.h"

#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kStrangersLink =
    "символическая ссылка \"%s\" принадлежит другому пользователю, uid %s";
constexpr const char* kLinkInOpenFolder =
    "символическая ссылка \"%s\" лежит в папке, куда могут писать другие пользователи";

std::string FolderOf(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

bool UserOrRoot(uid_t owner) {
    return owner == 0 || owner == ::geteuid();
}

// Why the link `path` (its own lstat in `link`) may not be followed by a writer; empty when it
// may.
std::string UntrustedLink(const std::string& path, const struct stat& link) {
    if (!UserOrRoot(link.st_uid)) {
        return Format(kStrangersLink, {path, std::to_string(link.st_uid)});
    }
    struct stat folder {};
    if (::stat(FolderOf(path).c_str(), &folder) != 0 || !UserOrRoot(folder.st_uid) ||
        ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0)) {
        return Format(kLinkInOpenFolder, {path});
    }
    return {};
}

} // namespace

SaveTarget FollowTrustedLinks(const std::string& fileName) {
    constexpr int kMaxLinks = 40; // as the system allows in one path
    std::string path = fileName;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return {path, {}}; // not a link, or nothing there yet
        }
        if (std::string refused = UntrustedLink(path, link); !refused.empty()) {
            return {{}, refused};
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            return {path, {}}; // gone meanwhile: the save makes a new file
        }
        target.resize(size_t(n));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    return {path, {}}; // a loop: the open then fails with the system's reason
}

void SyncFolderOf(const std::string& fileName) {
    const int folder = ::open(FolderOf(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}
