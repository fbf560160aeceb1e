// Writing output files through a temporary name and a rename.
#include "host/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "host/module_loader.h"

namespace jxhost {

namespace fs = std::filesystem;

namespace {

std::string reason(int error) { return std::generic_category().message(error); }

// Temporaries being filled, so that an interrupting signal can take them away. The
// handler may only read plain memory and call unlink, hence fixed slots, not strings.
// A slot is free (0), being filled in (1) or holds a live temporary (2); a temporary
// that finds no free slot is simply not protected.
constexpr int pending_slots = 32;
constexpr std::size_t pending_path_bytes = 4096;
struct PendingSlot {
    std::atomic<int> state{0};
    char path[pending_path_bytes];
};
PendingSlot pending[pending_slots];

#if !defined(_WIN32)
void remove_pending_and_stop(int signal_number) {
    for (PendingSlot& s : pending) {
        if (s.state.load() == 2) ::unlink(s.path);
    }
    // The handler was reset to the default on entry: the signal, delivered again as
    // soon as this returns, ends the process as it would have without us.
    std::raise(signal_number);
}

void install_cleanup_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old {};
            if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;  // ignored or owned
            struct sigaction action {};
            action.sa_handler = remove_pending_and_stop;
            action.sa_flags = SA_RESETHAND;
            sigemptyset(&action.sa_mask);
            sigaction(sig, &action, nullptr);
        }
    });
}
#else
void install_cleanup_handlers() {}
#endif

void register_pending(const std::string& path) {
    if (path.size() >= pending_path_bytes) return;
    install_cleanup_handlers();
    for (PendingSlot& s : pending) {
        int expected = 0;
        if (s.state.compare_exchange_strong(expected, 1)) {
            std::memcpy(s.path, path.c_str(), path.size() + 1);
            s.state.store(2);
            return;
        }
    }
}

void release_pending(const std::string& path) {
    for (PendingSlot& s : pending) {
        if (s.state.load() == 2 && path == s.path) {
            s.state.store(0);
            return;
        }
    }
}

// Creating a file is the one test that answers for permissions, read-only file systems
// and quotas alike; it goes again at once, so nothing lingers while the work runs.
// Answers 0 or the error number.
int try_create(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return errno != 0 ? errno : EIO;
    std::fclose(f);
    std::remove(path.c_str());
    return 0;
}

}  // namespace

std::string temporary_path_for(const std::string& path) {
#if defined(_WIN32)
    long pid = 0;
#else
    long pid = static_cast<long>(getpid());
#endif
    return path + ".tmp-" + std::to_string(pid);
}

void check_output_file(const std::string& path) {
    std::error_code ec;
    if (path.empty()) throw HostError("no output file given");
    if (fs::is_directory(path, ec)) throw HostError("cannot write '" + path + "': it is a directory");
    fs::path parent = fs::path(path).parent_path();
    if (parent.empty()) parent = ".";
    if (!fs::is_directory(parent, ec)) {
        throw HostError("cannot write '" + path + "': " +
                        (fs::exists(parent, ec) ? "'" + parent.string() + "' is not a directory"
                                                : "no directory '" + parent.string() + "'"));
    }
    const int error = try_create(temporary_path_for(path));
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
        created = fs::create_directories(dir, ec);
        if (ec || !fs::is_directory(dir)) {
            throw HostError("cannot create the directory '" + dir + "': " + (ec ? ec.message() : "unknown reason"));
        }
    }
    const int error = try_create(temporary_path_for((fs::path(dir) / ".jx-write-check").string()));
    if (error != 0) {
        if (created) fs::remove(dir, ec);
        throw HostError("cannot write into '" + dir + "': " + reason(error));
    }
    return created;
}

void write_temporary(const std::string& temporary, const std::string& path, std::string_view contents) {
    register_pending(temporary);
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        const int error = errno;
        release_pending(temporary);
        throw HostError("cannot write '" + path + "': " + reason(error));
    }
    const bool written = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
    int error = written ? 0 : errno;
    if (std::fclose(f) != 0 && written) error = errno;
    if (!written || error != 0) {
        discard_temporary(temporary);
        throw HostError("cannot write '" + path + "': " + (error ? reason(error) : std::string("write failed")));
    }
}

void commit_temporary(const std::string& temporary, const std::string& path) {
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        discard_temporary(temporary);
        throw HostError("cannot write '" + path + "': " + ec.message());
    }
    release_pending(temporary);
}

void discard_temporary(const std::string& temporary) {
    std::error_code ec;
    fs::remove(temporary, ec);
    release_pending(temporary);
}

void write_file_atomically(const std::string& path, std::string_view contents) {
    const std::string tmp = temporary_path_for(path);
    write_temporary(tmp, path, contents);
    commit_temporary(tmp, path);
}

}  // namespace jxhost
