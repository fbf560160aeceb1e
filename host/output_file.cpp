// Writing output files through a temporary name and a rename.
#include "host/output_file.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host/module_loader.h"

namespace jxhost {

namespace fs = std::filesystem;

namespace {

std::string reason(int error) { return std::generic_category().message(error); }

// Paths an interrupting signal must take away: temporaries being filled, and
// directories this run made. The handler may only read plain memory and call unlink
// and rmdir, hence fixed slots, not strings. A slot is free (0), being filled in (1)
// or live (2); a path that finds no free slot is simply not protected.
constexpr int pending_slots = 64;
constexpr std::size_t pending_path_bytes = 4096;
struct PendingSlot {
    std::atomic<int> state{0};
    char path[pending_path_bytes];
};
PendingSlot pending_files[pending_slots];
PendingSlot created_dirs[pending_slots];

#if !defined(_WIN32)
constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
#endif

#if !defined(_WIN32)
void remove_pending_and_stop(int signal_number) {
    for (PendingSlot& s : pending_files) {
        if (s.state.load() == 2) ::unlink(s.path);
    }
    // Deepest first: a directory is registered after its parents. rmdir leaves a
    // directory that holds anything, such as frames finished before the signal.
    for (int i = pending_slots - 1; i >= 0; --i) {
        if (created_dirs[i].state.load() == 2) ::rmdir(created_dirs[i].path);
    }
    // The handler was reset to the default on entry: the signal, delivered again as
    // soon as this returns, ends the process as it would have without us.
    std::raise(signal_number);
}
#endif

bool hold(PendingSlot* slots, const std::string& path) {
    if (path.size() >= pending_path_bytes) return false;
    install_interrupt_cleanup();
    for (int i = 0; i < pending_slots; ++i) {
        int expected = 0;
        if (slots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].state.store(2);
            return true;
        }
    }
    return false;
}

void release(PendingSlot* slots, const std::string& path) {
    for (int i = 0; i < pending_slots; ++i) {
        if (slots[i].state.load() == 2 && path == slots[i].path) {
            slots[i].state.store(0);
            return;
        }
    }
}

// Holds the cleanup signals back on this thread while a path is made and registered, so
// that no signal finds it made but not yet known. A signal that came meanwhile is
// delivered when this ends.
class SignalsHeld {
public:
    SignalsHeld() {
#if !defined(_WIN32)
        sigset_t block;
        sigemptyset(&block);
        for (int sig : cleanup_signals) sigaddset(&block, sig);
        pthread_sigmask(SIG_BLOCK, &block, &previous_);
#endif
    }
    ~SignalsHeld() {
#if !defined(_WIN32)
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
#endif
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
#if !defined(_WIN32)
    sigset_t previous_{};
#endif
};

// "out/maps/" and "out/maps" are one directory, and its parent is "out".
fs::path without_trailing_separator(const std::string& dir) {
    fs::path p = fs::path(dir).lexically_normal();
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p;
}

std::string parent_of(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// A name no one can guess, so a link planted in advance is never where we write. A
// device of its own per call: nothing shared between threads.
std::string random_suffix() {
    static constexpr char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::string s;
    for (int i = 0; i < 10; ++i) s += digits[source() % (sizeof digits - 1)];
    return s;
}

#if !defined(_WIN32)
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a directory";
    if (S_ISCHR(mode)) return "it is a character device";
    if (S_ISBLK(mode)) return "it is a block device";
    if (S_ISFIFO(mode)) return "it is a FIFO";
    if (S_ISSOCK(mode)) return "it is a socket";
    return "it is not a regular file";
}
#endif

// What stands at the target now, checked before anything is created.
struct TargetState {
    bool exists = false;
#if !defined(_WIN32)
    struct stat info {};
#endif
};

TargetState inspect_target(const std::string& path, const std::string& target, const WriteOptions& o) {
    TargetState t;
    auto fail = [&](const std::string& why) { return HostError("cannot write '" + path + "': " + why); };
#if !defined(_WIN32)
    if (::stat(target.c_str(), &t.info) == 0) {
        t.exists = true;
        if (!S_ISREG(t.info.st_mode)) throw fail(kind_of(t.info.st_mode));
        // Root passes access(); the permission bits still say the file is not to be replaced.
        const bool read_only = ::access(target.c_str(), W_OK) != 0 || (t.info.st_mode & 0222) == 0;
        if (read_only && !o.force) throw fail("it is read-only (--force replaces it)");
        return t;
    }
    if (errno != ENOENT && errno != ENOTDIR) throw fail(reason(errno));
#else
    std::error_code status_error;
    const fs::file_status status = fs::status(target, status_error);
    if (fs::exists(status)) {
        t.exists = true;
        if (fs::is_directory(status)) throw fail("it is a directory");
        if (!fs::is_regular_file(status)) throw fail("it is not a regular file");
        (void)o;
        return t;
    }
#endif
    std::error_code ec;
    const std::string parent = parent_of(target);
    if (!fs::is_directory(parent, ec)) {
        throw fail(fs::exists(parent, ec) ? "'" + parent + "' is not a directory" : "no directory '" + parent + "'");
    }
    return t;
}

// Creates the temporary exclusively; answers its name and an open descriptor (or the
// error number in `error`).
struct Created {
    std::string name;
    std::FILE* file = nullptr;
    int error = 0;
};

Created create_temporary(const std::string& target, const TargetState& state) {
    Created c;
    for (int attempt = 0; attempt < 16; ++attempt) {
        c.name = target + ".tmp-" + random_suffix();
#if !defined(_WIN32)
        // 0666 less the umask, as any new file; a replaced file's own mode is set below.
        const int fd = ::open(c.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            c.error = errno;
            if (c.error == EEXIST) continue;
            return c;
        }
        if (state.exists) {
            // Owner first: a change of owner clears set-id bits the mode then restores.
            if (::fchown(fd, state.info.st_uid, state.info.st_gid) != 0) { /* only root may give a file away */
            }
            if (::fchmod(fd, state.info.st_mode & 07777) != 0) { /* the default mode stands */
            }
        }
        c.file = ::fdopen(fd, "wb");
        if (!c.file) {
            c.error = errno;
            ::close(fd);
            ::unlink(c.name.c_str());
        }
        return c;
#else
        (void)state;
        if (fs::exists(c.name)) continue;
        c.file = std::fopen(c.name.c_str(), "wb");
        if (!c.file) c.error = errno != 0 ? errno : EIO;
        return c;
#endif
    }
    if (c.error == 0) c.error = EEXIST;
    return c;
}

// Creating a file is the one test that answers for permissions, read-only file systems
// and quotas alike; it goes again at once, so nothing lingers while the work runs.
// Answers 0 or the error number.
// A signal meanwhile takes it away like any temporary.
int try_create(const std::string& target, const TargetState& state) {
    Created c;
    {
        const SignalsHeld held;
        c = create_temporary(target, state);
        if (c.file) hold(pending_files, c.name);
    }
    if (!c.file) return c.error;
    std::fclose(c.file);
    std::remove(c.name.c_str());
    release(pending_files, c.name);
    return 0;
}

}  // namespace

void install_interrupt_cleanup() {
#if !defined(_WIN32)
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : cleanup_signals) {
            struct sigaction old {};
            if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;  // ignored or owned
            struct sigaction action {};
            action.sa_handler = remove_pending_and_stop;
            action.sa_flags = SA_RESETHAND;
            sigemptyset(&action.sa_mask);
            // One cleanup at a time: a second signal waits until the first ends the process.
            for (int other : cleanup_signals) sigaddset(&action.sa_mask, other);
            sigaction(sig, &action, nullptr);
        }
    });
#endif
}

std::string output_target(const std::string& path) {
#if !defined(_WIN32)
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec))) return current;
        const fs::path link = fs::read_symlink(current, ec);
        if (ec) return current;
        current = link.is_absolute() ? link.string() : (fs::path(current).parent_path() / link).string();
    }
    throw HostError("cannot write '" + path + "': its symbolic links loop");
#else
    return path;
#endif
}

void check_output_file(const std::string& path, const WriteOptions& o) {
    if (path.empty()) throw HostError("no output file given");
    if (path == "-") return;
    const std::string target = output_target(path);
    const int error = try_create(target, inspect_target(path, target, o));
    if (error != 0) throw HostError("cannot write '" + path + "': " + reason(error));
}

bool prepare_output_directory(const std::string& dir) {
    std::error_code ec;
    if (dir.empty()) throw HostError("no output directory given");
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
        throw HostError("cannot write into '" + dir + "': it is not a directory");
    }
    bool created = false;
    if (!fs::is_directory(dir, ec)) {
        // Level by level, so that each directory made here is known and can go again.
        std::vector<fs::path> missing;
        for (fs::path p = without_trailing_separator(dir); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
            missing.push_back(p);
            if (p == p.parent_path()) break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            const SignalsHeld held;
            if (!fs::create_directory(*it, ec)) {
                if (fs::is_directory(*it)) continue;  // made by someone else meanwhile: not ours
                break;
            }
            hold(created_dirs, it->string());
            created = true;
        }
        if (ec || !fs::is_directory(dir)) {
            remove_created_directories(dir);
            throw HostError("cannot create the directory '" + dir + "': " + (ec ? ec.message() : "unknown reason"));
        }
    }
    const int error = try_create((fs::path(dir) / ".jx-write-check").string(), TargetState{});
    if (error != 0) {
        remove_created_directories(dir);
        throw HostError("cannot write into '" + dir + "': " + reason(error));
    }
    return created;
}

void remove_created_directories(const std::string& dir) {
    std::error_code ec;
    for (fs::path p = without_trailing_separator(dir); !p.empty(); p = p.parent_path()) {
        bool ours = false;
        for (PendingSlot& s : created_dirs) ours = ours || (s.state.load() == 2 && p.string() == s.path);
        if (!ours) break;
        fs::remove(p, ec);  // only while empty
        release(created_dirs, p.string());
        if (p == p.parent_path()) break;
    }
}

StagedFile stage_file(const std::string& path, std::string_view contents, const WriteOptions& o) {
    if (path.empty()) throw HostError("no output file given");
    StagedFile staged;
    staged.path = path;
    staged.target = output_target(path);
    const TargetState state = inspect_target(path, staged.target, o);
    install_interrupt_cleanup();
    Created c;
    {
        const SignalsHeld held;
        c = create_temporary(staged.target, state);
        if (c.file) hold(pending_files, c.name);
    }
    if (!c.file) throw HostError("cannot write '" + path + "': " + reason(c.error));
    staged.temporary = c.name;
    const bool written = std::fwrite(contents.data(), 1, contents.size(), c.file) == contents.size();
    int error = written ? 0 : errno;
    if (std::fclose(c.file) != 0 && written) error = errno;
    if (!written || error != 0) {
        discard_staged(staged);
        throw HostError("cannot write '" + path + "': " + (error ? reason(error) : std::string("write failed")));
    }
    return staged;
}

void commit_staged(const StagedFile& f) {
    std::error_code ec;
    fs::rename(f.temporary, f.target, ec);
    if (ec) {
        discard_staged(f);
        throw HostError("cannot write '" + f.path + "': " + ec.message());
    }
    release(pending_files, f.temporary);
}

void discard_staged(const StagedFile& f) {
    std::error_code ec;
    fs::remove(f.temporary, ec);
    release(pending_files, f.temporary);
}

void commit_all(const std::vector<StagedFile>& files) {
    bool interrupted = false;
    {
        const SignalsHeld held;
#if !defined(_WIN32)
        // A signal that is already waiting ends the run before anything is replaced: the
        // handler takes the temporaries when the signals are let through again.
        sigset_t waiting;
        if (sigpending(&waiting) == 0) {
            for (int sig : cleanup_signals) interrupted = interrupted || sigismember(&waiting, sig) == 1;
        }
#endif
        // One that comes during the renames is delivered once they are done, and ends the
        // process with the complete set in place.
        std::size_t i = 0;
        try {
            for (; !interrupted && i < files.size(); ++i) commit_staged(files[i]);
        } catch (...) {
            for (std::size_t k = i + 1; k < files.size(); ++k) discard_staged(files[k]);
            throw;
        }
    }
    if (interrupted) {  // only reached when the signal was someone else's to handle
        for (const StagedFile& f : files) discard_staged(f);
        throw HostError("interrupted before the files were replaced");
    }
}

void write_file_atomically(const std::string& path, std::string_view contents, const WriteOptions& o) {
    if (path == "-") {
        const bool written = std::fwrite(contents.data(), 1, contents.size(), stdout) == contents.size();
        if (!written || std::fflush(stdout) != 0) throw HostError("cannot write to standard output: " + reason(errno));
        return;
    }
    commit_staged(stage_file(path, contents, o));
}

bool has_extension(const std::string& path, const std::string& extension) {
    if (path.size() < extension.size()) return false;
    return std::equal(extension.begin(), extension.end(), path.end() - static_cast<std::ptrdiff_t>(extension.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                      });
}

void check_extension(const std::string& path, const std::string& extension, const std::string& what) {
    if (path == "-" || has_extension(path, extension)) return;
    throw HostError("cannot write '" + path + "': this writes " + what + "; give a name ending in " + extension);
}

}  // namespace jxhost
