/*
 * Walks a path one name at a time with openat on O_PATH descriptors, holding the current folder
 * open, and follows a symbolic link only after checking who owns it and its folder.
 * FollowTrustedLinks and OpenTrustedFolder are both this walk; they differ in whether the last
 * name is a file and whether missing folders are made. OpenRegularFile then opens a name in the
 * resulting folder only when it is a regular file. ReplacingFile writes the new content under a
 * temporary name beside it and renames that over the name on Commit.
 */
#include "model/base/TrustedLinks.h"

#include "model/base/Format.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kStrangersLink =
    "символическая ссылка \"%s\" принадлежит другому пользователю, uid %s";
constexpr const char* kLinkInOpenFolder =
    "символическая ссылка \"%s\" лежит в папке, куда могут писать другие пользователи";
constexpr const char* kTooManyLinks = "символическая ссылка \"%s\" - %s-я на пути к файлу: ссылки "
                                      "на нём идут по кругу или их больше %s";
constexpr const char* kNotRegular = "\"%s\" не обычный файл, а %s";

// How many times a missing folder is made again when it vanishes between its mkdir and its open.
constexpr int kMakeFolderTries = 8;

// Root or the effective user: the only owners the link rule accepts.
bool UserOrRoot(uid_t owner) {
    return owner == 0 || owner == ::geteuid();
}

// Why the link `path` (`link`: its own fstat), found in the folder with `folder`'s fstat, may not
// be followed by a writer; empty when it may.
std::string UntrustedLink(const std::string& path, const struct stat& link,
                          const struct stat& folder) {
    if (!UserOrRoot(link.st_uid)) {
        return Format(kStrangersLink, {path, std::to_string(link.st_uid)});
    }
    // The folder is refused when a stranger owns it, or when its group or others may write it
    // without the sticky bit: mode 0777 is refused, while 01777 and 0755 are accepted.
    if (!UserOrRoot(folder.st_uid) ||
        ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0)) {
        return Format(kLinkInOpenFolder, {path});
    }
    return {};
}

// An empty folder stands for the working folder, so a relative walk shows "a/b" rather than
// "./a/b"; a folder ending in "/" (the root) gets no second slash.
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

// The names of `path` in their order, "" and "." left out, put in front of `pending`.
void PushNames(const std::string& path, std::deque<std::string>& pending) {
    std::deque<std::string> names;
    size_t start = 0;
    // The `<=` lets the piece after the final slash be taken too. For example, "x/./y//" in front
    // of pending ["c"] gives ["x", "y", "c"], and "" or "/" pushes nothing.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string name = path.substr(start, end - start);
        if (!name.empty() && name != ".") {
            names.push_back(std::move(name));
        }
        start = end + 1;
    }
    // Inserted in front so that a link's target is walked before the names that followed the link.
    pending.insert(pending.begin(), names.begin(), names.end());
}

std::string KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "именованный канал";
    }
    if (S_ISSOCK(mode)) {
        return "сокет";
    }
    if (S_ISCHR(mode)) {
        return "символьное устройство";
    }
    if (S_ISBLK(mode)) {
        return "блочное устройство";
    }
    if (S_ISDIR(mode)) {
        return "папка";
    }
    return S_ISLNK(mode) ? "символическая ссылка" : "файл неизвестного рода";
}

// File: the last name is the file to write. Folder: every name must be a folder. MadeFolder makes
// the last folder when it is missing; MadePath makes every missing folder.
enum class WalkTo { File, Folder, MadeFolder, MadePath };

SaveTarget Walk(const std::string& given, WalkTo to) {
    SaveTarget result;
    // Every failure clears Folder and Name but keeps Path, so a message can name the place where
    // the walk stopped.
    const auto fail = [&](int error, std::string refused = {}) {
        result.Folder.Reset();
        result.Name.clear();
        result.Error = error;
        result.Refused = std::move(refused);
        return std::move(result);
    };
    const bool absolute = !given.empty() && given.front() == '/';
    result.Folder.Reset(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    result.Path = absolute ? "/" : ".";
    if (!result.Folder.Valid()) {
        return fail(errno);
    }
    std::deque<std::string> pending;
    PushNames(given, pending);
    // "", "/" and "." hold no name at all, so there is no file to write: the empty path gives
    // ENOENT and the others give EISDIR.
    if (pending.empty() && to == WalkTo::File) {
        return fail(given.empty() ? ENOENT : EISDIR);
    }
    int links = 0;
    int makeTries = 0;
    while (!pending.empty()) {
        const std::string name = pending.front();
        pending.pop_front();
        // Only the final name of a File walk is the file; once a link's names are pushed back in,
        // "last" moves to the final name of the link's target.
        const bool last = pending.empty() && to == WalkTo::File;
        const std::string path = Join(result.Path == "." ? "" : result.Path, name);
        // ".." as the file name would name a folder, not a file.
        if (name == ".." && last) {
            return fail(EISDIR);
        }
        // O_PATH with O_NOFOLLOW opens a link itself rather than its target, so the fstat below
        // sees S_ISLNK and the link is checked before it is followed.
        UniqueFd found(
            ::openat(result.Folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!found.Valid()) {
            const int error = errno;
            // A missing last name is a file yet to be made; Folder keeps the folder that will hold
            // it.
            if (error == ENOENT && last) {
                result.Name = name; // a new file
                result.Path = path;
                return result;
            }
            const bool make =
                to == WalkTo::MadePath || (to == WalkTo::MadeFolder && pending.empty());
            // EEXIST counts as success because another process may have made the folder meanwhile;
            // either way the name is opened again, so a link put there is still checked. makeTries
            // caps how often one step may vanish and be made again, and it is reset whenever a
            // folder is entered.
            if (error == ENOENT && make && makeTries++ < kMakeFolderTries &&
                (::mkdirat(result.Folder.Get(), name.c_str(), 0777) == 0 || errno == EEXIST)) {
                pending.push_front(name); // now opened and checked as any folder on the way
                continue;
            }
            result.Path = path;
            return fail(error);
        }
        struct stat st {};
        if (::fstat(found.Get(), &st) != 0) {
            return fail(errno);
        }
        if (S_ISLNK(st.st_mode)) {
            // The 41st link is refused (kMaxLinks is 40), which also ends any loop of links.
            if (++links > kMaxLinks) {
                return fail(0, Format(kTooManyLinks,
                                      {path, std::to_string(links), std::to_string(kMaxLinks)}));
            }
            struct stat folder {};
            // The held folder is the link's own folder, because the link was looked up in it and
            // the walk has not moved on.
            if (::fstat(result.Folder.Get(), &folder) != 0) {
                return fail(errno);
            }
            if (std::string refused = UntrustedLink(path, st, folder); !refused.empty()) {
                return fail(0, std::move(refused));
            }
            std::string target(PATH_MAX, '\0');
            // An empty name with the link's O_PATH descriptor reads the link itself; a result of 0
            // bytes is taken as a missing target.
            const ssize_t n = ::readlinkat(found.Get(), "", target.data(), target.size());
            if (n <= 0) {
                return fail(n == 0 ? ENOENT : errno);
            }
            target.resize(size_t(n));
            // An absolute target restarts from the root. A relative one keeps the link's folder
            // and its Path, so the target's names are joined there.
            if (target.front() == '/') {
                result.Folder.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                result.Path = "/";
                if (!result.Folder.Valid()) {
                    return fail(errno);
                }
            }
            PushNames(target, pending);
            if (pending.empty() && to == WalkTo::File) {
                return fail(EISDIR); // a link to "/" or "."
            }
            continue;
        }
        if (last) {
            result.Name = name; // the file, whatever it is: its writer's open tells
            result.Path = path;
            return result;
        }
        // A name that is not last must be a folder to walk into; a file on the way gives ENOTDIR.
        if (!S_ISDIR(st.st_mode)) {
            result.Path = path;
            return fail(ENOTDIR);
        }
        result.Folder = std::move(found);
        result.Path = path;
        makeTries = 0;
    }
    // Only Folder, MadeFolder and MadePath walks get here, because a File walk returns at its last
    // name: Folder is the last folder and Name stays empty.
    return result; // the folder itself
}

} // namespace

SaveTarget FollowTrustedLinks(const std::string& fileName) {
    return Walk(fileName, WalkTo::File);
}

SaveTarget OpenTrustedFolder(const std::string& path, MakeFolders make) {
    // MakeFolders::None falls out of the switch to a plain folder walk.
    switch (make) {
    case MakeFolders::None:
        break;
    case MakeFolders::Last:
        return Walk(path, WalkTo::MadeFolder);
    case MakeFolders::All:
        return Walk(path, WalkTo::MadePath);
    }
    return Walk(path, WalkTo::Folder);
}

std::string NotRegularFile(const std::string& shown, mode_t mode) {
    return Format(kNotRegular, {shown, KindOf(mode)});
}

OpenedFile OpenRegularFile(int folder, const std::string& name, const std::string& shown, int flags,
                           mode_t mode) {
    OpenedFile result;
    const auto refuse = [&](mode_t kind) {
        result.Fd.Reset();
        result.Refused = NotRegularFile(shown, kind);
        return std::move(result);
    };
    // O_NOFOLLOW in the flags also makes the stat look at a link itself, so a link is refused as a
    // kind of its own rather than judged by its target.
    const int statFlags = (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0;
    struct stat st {};
    // A failed stat, such as for a name that does not exist yet, is no refusal: the open below may
    // create the file with O_CREAT.
    if (::fstatat(folder, name.c_str(), &st, statFlags) == 0 && !S_ISREG(st.st_mode)) {
        return refuse(st.st_mode); // never opened: a device may act on an open alone
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO without a reader, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    result.Fd.Reset(
        ::openat(folder, name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (!result.Fd.Valid()) {
        result.Error = errno;
        // Error keeps the open's errno even when this stat turns the result into a refusal.
        if (::fstatat(folder, name.c_str(), &st, statFlags) == 0 && !S_ISREG(st.st_mode)) {
            return refuse(st.st_mode); // swapped in meanwhile: ENXIO of a FIFO says nothing
        }
        return result;
    }
    // This fstat checks what was actually opened, which the stat before the open cannot promise.
    if (::fstat(result.Fd.Get(), &st) != 0) {
        result.Error = errno;
        result.Fd.Reset();
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        return refuse(st.st_mode);
    }
    return result;
}

// m_folder only borrows the descriptor number of target.Folder, so the SaveTarget must outlive
// this object.
ReplacingFile::ReplacingFile(const SaveTarget& target, mode_t mode)
    : m_folder(target.Folder.Get()), m_name(target.Name) {
    // A name of its own beside the target: "<name>.XXXXXX" with six random letters or digits.
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Seeded once per thread from random_device; each thread has its own generator, so no lock is
    // needed.
    thread_local std::mt19937 random{std::random_device{}()};
    // sizeof counts the closing NUL, so the highest index is 61, the '9' of the 62 letters.
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    // O_EXCL with O_NOFOLLOW never reuses an existing name or a link. Only EEXIST leads to another
    // name, up to 100 times; any other error ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temp = m_name + '.';
        for (int i = 0; i < 6; ++i) {
            m_temp += kLetters[pick(random)];
        }
        m_fd.Reset(::openat(m_folder, m_temp.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (m_fd.Valid() || errno != EEXIST) {
            break;
        }
    }
    if (!m_fd.Valid()) {
        m_error = errno;
        // An empty m_temp tells the destructor that there is no temporary file to remove.
        m_temp.clear();
    }
}

ReplacingFile::~ReplacingFile() {
    if (!m_temp.empty()) {
        ::unlinkat(m_folder, m_temp.c_str(), 0);
    }
}

int ReplacingFile::Commit() {
    // A failed close or rename leaves m_temp set, so the destructor removes the temporary file and
    // the old target stays whole.
    if (m_fd.Close() != 0 || ::renameat(m_folder, m_temp.c_str(), m_folder, m_name.c_str()) != 0) {
        return errno;
    }
    // After the rename the temporary name no longer exists, so the destructor must not unlink
    // anything under it.
    m_temp.clear();
    // The file is in place already: a failed sync of the folder is no failure of the save.
    UniqueFd folder(::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid()) {
        ::fsync(folder.Get());
    }
    return 0;
}
