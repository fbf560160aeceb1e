// Output files are written under a temporary name and renamed when complete,
// so a failed or interrupted command never leaves a half-written file behind,
// and an older file of the same name survives the failure untouched.
//
//     jxhost::check_output_file("out/x.png");   // before the work: fails fast, names the reason
//     ...render...
//     jxhost::write_file_atomically("out/x.png", bytes);
#pragma once

#include <string>
#include <string_view>

namespace jxhost {

// Throws HostError naming `path` and the reason (no such directory, a directory
// itself, permission denied...) unless a file can be created beside it now.
void check_output_file(const std::string& path);

// Makes `dir` (and its parents) when missing and checks files can be created in it;
// throws HostError naming it and the reason. True when the call created `dir`.
bool prepare_output_directory(const std::string& dir);

// Throws HostError naming the path when it can not be written.
void write_file_atomically(const std::string& path, std::string_view contents);

// The temporary name beside `path` that a writer fills before the rename.
std::string temporary_path_for(const std::string& path);

// Fills `temporary`, the temporary of `path`; until it is committed or discarded it is
// removed should the process be stopped by SIGINT, SIGTERM or SIGHUP. Throws HostError
// naming `path`, with nothing left behind, on failure.
void write_temporary(const std::string& temporary, const std::string& path, std::string_view contents);

// Renames a finished temporary file over `path`; removes it and throws on failure.
void commit_temporary(const std::string& temporary, const std::string& path);

// Removes a temporary that is not to be committed.
void discard_temporary(const std::string& temporary);

}  // namespace jxhost
