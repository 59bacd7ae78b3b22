// SPDX-License-Identifier: MIT
#include "folder_walk.h"

#include "safe_file.h"
#include "worker_pool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// What an entry of a folder is to the walk.
enum class Kind : uint8_t { Pending, Ignored, File, Special, Folder };

struct Entry {
    std::string name;
    unsigned char type;  // as the listing gave it (DT_UNKNOWN: not given)
    bool s98;
};

// Whether the walk must ask the file system what the entry is: the listing did not say, or it
// is a link with the name of an S98 file, which is a file only when it does not lead to a folder.
bool NeedsStatus(const Entry &entry, bool recursive) {
    return (entry.type == DT_UNKNOWN && (entry.s98 || recursive)) ||
           (entry.type == DT_LNK && entry.s98);
}

// The type of the entry (following a link with `follow`): its lookup brings the entry's
// status, so the type (which never changes) is taken as the system holds it, without asking a
// network or FUSE file system's server again. False when it cannot be had.
bool TypeOf(int folderFd, const std::string &name, bool follow, mode_t &type) {
    struct statx status {};
    const int flags = AT_STATX_DONT_SYNC | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
    if (::statx(folderFd, name.c_str(), flags, STATX_TYPE, &status) == 0 &&
        (status.stx_mask & STATX_TYPE) != 0) {
        type = status.stx_mode & S_IFMT;
        return true;
    }
    struct stat fallback {};
    if (::fstatat(folderFd, name.c_str(), &fallback, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    type = fallback.st_mode & S_IFMT;
    return true;
}

Kind KindOf(int folderFd, const Entry &entry, bool recursive) {
    unsigned char type = entry.type;
    if (type == DT_UNKNOWN) {
        mode_t mode = 0;
        if (!TypeOf(folderFd, entry.name, false, mode))
            return entry.s98 ? Kind::File : Kind::Ignored;  // gone, or not ours to see: the
                                                            // load says why
        type = IFTODT(mode);
    }
    switch (type) {
        case DT_DIR:
            return recursive ? Kind::Folder : Kind::Ignored;
        case DT_REG:
            return entry.s98 ? Kind::File : Kind::Ignored;
        case DT_LNK: {
            if (!entry.s98)
                return Kind::Ignored;  // a link to a folder is never entered
            mode_t target = 0;
            if (!TypeOf(folderFd, entry.name, true, target))
                return Kind::File;  // a dangling link: its load says so
            if (S_ISDIR(target))
                return Kind::Ignored;
            return S_ISREG(target) ? Kind::File : Kind::Special;
        }
        default:
            return entry.s98 ? Kind::Special : Kind::Ignored;
    }
}

// Asks for the types of one folder's entries on the threads of a pool, in the order the walk
// hands them on. The threads hold no descriptor (they ask by name in the folder the walk holds
// open), so the pool takes no share of the descriptor limit from the pool that reads the files
// meanwhile. They are started at the first folder that needs them and kept for the rest of the
// walk.
class FolderTypes {
  public:
    FolderTypes(int threads, bool recursive)
        : recursive_(recursive), workers_(threads, PoolHolds::Nothing) {}
    ~FolderTypes() {
        Finish();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        workers_.Join();
    }
    FolderTypes(const FolderTypes &) = delete;
    FolderTypes &operator=(const FolderTypes &) = delete;

    // Starts on the entries `todo` (indices into `entries`) of the folder `folderFd`; their
    // kinds go to `kinds`. All of them live until Finish.
    void Start(int folderFd, const std::vector<Entry> &entries,
               const std::vector<std::size_t> &todo, std::vector<Kind> &kinds) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            folderFd_ = folderFd;
            entries_ = &entries;
            todo_ = &todo;
            kinds_ = &kinds;
            next_ = 0;
        }
        // One thread wanted: the walk asks for each type itself, one after the other. Fewer
        // threads than wanted (none: the walk asks for each type itself, in Wait) still do it all.
        const std::size_t size = static_cast<std::size_t>(workers_.Size());
        const int wanted = size > 1 ? static_cast<int>(std::min(size, todo.size())) : 0;
        if (wanted > workers_.Started())
            workers_.Start(wanted - workers_.Started(), [this] { Run(); });
        work_.notify_all();
    }

    // The kind of entry `index`, once known; asked here when no thread has taken it yet.
    Kind Wait(std::size_t index) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if ((*kinds_)[index] != Kind::Pending)
                return (*kinds_)[index];
            if (next_ < todo_->size() && (*todo_)[next_] == index) {
                ++next_;
                ++running_;
                lock.unlock();
                const Kind kind = KindOf(folderFd_, (*entries_)[index], recursive_);
                lock.lock();
                (*kinds_)[index] = kind;
                --running_;
                continue;
            }
            typed_.wait(lock);
        }
    }

    // Waits until no thread works on the folder any more.
    void Finish() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (todo_ != nullptr)
            next_ = todo_->size();  // what no thread has taken is not needed any more
        typed_.wait(lock, [this] { return running_ == 0; });
        entries_ = nullptr;
        todo_ = nullptr;
        kinds_ = nullptr;
    }

  private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock,
                       [this] { return stopping_ || (todo_ != nullptr && next_ < todo_->size()); });
            if (stopping_)
                return;
            const std::size_t index = (*todo_)[next_++];
            ++running_;
            const int folderFd = folderFd_;
            const Entry &entry = (*entries_)[index];
            lock.unlock();
            const Kind kind = KindOf(folderFd, entry, recursive_);
            lock.lock();
            (*kinds_)[index] = kind;
            --running_;
            typed_.notify_all();
        }
    }

    const bool recursive_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable typed_;
    int folderFd_ = -1;
    const std::vector<Entry> *entries_ = nullptr;
    const std::vector<std::size_t> *todo_ = nullptr;
    std::vector<Kind> *kinds_ = nullptr;
    std::size_t next_ = 0;
    int running_ = 0;
    bool stopping_ = false;
    WorkerPool workers_;  // last: its threads use what is above
};

std::string Join(const std::string &folder, const std::string &name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

void Walk(const std::string &folder, bool recursive, bool typesToReader, FolderTypes &types,
          const std::function<void(const WalkedFile &)> &visit) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (listing == nullptr) {
        if (fd >= 0)
            ::close(fd);
        WalkedFile unlisted;
        unlisted.path = folder;
        unlisted.unlisted = true;
        visit(unlisted);
        return;
    }
    // Closes the listing however the walk of this folder ends.
    struct Closer {
        DIR *listing;
        ~Closer() {
            if (listing != nullptr)
                ::closedir(listing);
        }
    } closer{listing};

    std::vector<Entry> entries;
    bool backups = false;
    bool leftovers = false;
    bool cutShort = false;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(listing);
        if (entry == nullptr) {
            cutShort = errno != 0;
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        backups = backups || IsBackupName(std::string(name));
        leftovers = leftovers || IsLeftoverName(std::string(name));
        const bool s98 = HasS98Extension(name);
        if (s98 || (recursive && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)))
            entries.push_back({std::string(name), entry->d_type, s98});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return FolderNameLess(a.name, b.name); });

    std::vector<Kind> kinds(entries.size(), Kind::Pending);
    std::vector<std::size_t> todo;
    std::vector<char> unknown(entries.size(), 0);
    // No thread types this folder's entries any more once the walk of it ends, however it
    // ends (before the entries, their kinds and the listing go).
    struct Finisher {
        FolderTypes &types;
        ~Finisher() { types.Finish(); }
    } finisher{types};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!NeedsStatus(entries[i], recursive)) {
            kinds[i] = KindOf(fd, entries[i], recursive);  // the listing tells: no question
        } else if (typesToReader && !recursive) {
            kinds[i] = Kind::File;  // an S98 name: the reader's open tells what it is
            unknown[i] = 1;
        } else {
            todo.push_back(i);
        }
    }
    if (!todo.empty())
        types.Start(fd, entries, todo, kinds);

    WalkedFile file;
    file.noBackupListed = !backups && !cutShort;
    file.noLeftoverListed = !leftovers && !cutShort;
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Kind kind = kinds[i] == Kind::Pending ? types.Wait(i) : kinds[i];
        if (kind == Kind::Folder) {
            folders.push_back(std::move(entries[i].name));
        } else if (kind == Kind::File || kind == Kind::Special) {
            file.path = Join(folder, entries[i].name);
            file.special = kind == Kind::Special;
            file.typeUnknown = unknown[i] != 0;
            visit(file);
        }
    }
    if (folders.empty())
        return;
    // The listing is closed before the subfolders are walked: a deep tree holds one at a time.
    types.Finish();
    entries = std::vector<Entry>();
    kinds = std::vector<Kind>();
    unknown = std::vector<char>();
    closer.listing = nullptr;
    ::closedir(listing);
    for (const std::string &name : folders)
        Walk(Join(folder, name), recursive, typesToReader, types, visit);
}

}  // namespace

void WalkFolder(const std::string &folder, bool recursive, int threads,
                const std::function<void(const WalkedFile &)> &visit, bool typesToReader) {
    FolderTypes types(threads, recursive);
    Walk(folder, recursive, typesToReader, types, visit);
}
