// Output files are written under a temporary name and renamed when complete,
// so a failed or interrupted command never leaves a half-written file behind,
// and an older file of the same name survives the failure untouched.
//
//     jxhost::check_output_file("out/x.png");   // before the work: fails fast, names the reason
//     ...render...
//     jxhost::write_file_atomically("out/x.png", bytes);
//
// What a write may touch:
//   - a symbolic link is written through to the file it names (as image tools do); the
//     temporary is made in that file's directory, so the rename stays on one file system;
//   - an existing target must be a regular file: devices, FIFOs, sockets and directories
//     are refused, never opened;
//   - a read-only target is refused unless `force` is given; a replaced file keeps its
//     permission bits (and its owner, where the process may set it);
//   - temporaries are created exclusively (O_EXCL, O_NOFOLLOW) under unpredictable names,
//     so nothing planted beside the target is followed or truncated.
// Until a temporary is committed, SIGINT, SIGTERM, SIGHUP and SIGXFSZ remove it (and any
// directory the run made and left empty) before the signal ends the process as usual.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jxhost {

struct WriteOptions {
    bool force = false;  // replace a read-only file
};

// The file a write of `path` replaces: `path` itself, or where its chain of symbolic
// links ends (relative links taken from the link's directory). Throws HostError for a
// chain that loops.
std::string output_target(const std::string& path);

// Throws HostError naming `path` and the reason (no such directory, not a regular file,
// read-only, permission denied...) unless it could be written now.
void check_output_file(const std::string& path, const WriteOptions& options = {});

// Makes `dir` (and its parents) when missing and checks files can be created in it;
// throws HostError naming it and the reason. True when the call created `dir`; the
// directories it made are taken away again by an interrupting signal while empty.
bool prepare_output_directory(const std::string& dir);

// After a failure: removes `dir` and the parents prepare_output_directory made for it,
// as far as they are empty.
void remove_created_directories(const std::string& dir);

// Throws HostError naming the path when it can not be written.
void write_file_atomically(const std::string& path, std::string_view contents, const WriteOptions& options = {});

// A complete file waiting under its temporary name.
struct StagedFile {
    std::string path;       // as the caller named it (for messages)
    std::string target;     // what the rename replaces (output_target of path)
    std::string temporary;  // beside target
};

// Checks `path` as check_output_file does and fills a fresh temporary beside its target.
// Throws HostError naming `path`, with nothing left behind, on failure.
StagedFile stage_file(const std::string& path, std::string_view contents, const WriteOptions& options = {});

// Renames a staged file over its target; removes the temporary and throws on failure.
void commit_staged(const StagedFile& file);

// Removes a temporary that is not to be committed.
void discard_staged(const StagedFile& file);

// Commits every file, or none of them should staging any one fail: interrupting signals
// are held back while the renames run, so a set is never left half replaced by one.
void commit_all(const std::vector<StagedFile>& files);

// Whether `path` ends in `extension` (such as ".png"), ignoring case.
bool has_extension(const std::string& path, const std::string& extension);

// Throws HostError unless `path` names a file of the given extension ("-" always passes).
void check_extension(const std::string& path, const std::string& extension, const std::string& what);

// Installs the handlers that take pending temporaries away on a signal; called by the
// writers, and by a command before long work so a signal never finds them missing.
void install_interrupt_cleanup();

}  // namespace jxhost
