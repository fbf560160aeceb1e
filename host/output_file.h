// Output files are written under a temporary name and renamed when complete,
// so a failed command never leaves a half-written file behind.
#pragma once

#include <string>
#include <string_view>

namespace jxhost {

// Throws HostError naming the path when it can not be written.
void write_file_atomically(const std::string& path, std::string_view contents);

// The temporary name beside `path` that a writer fills before the rename.
std::string temporary_path_for(const std::string& path);

// Renames a finished temporary file over `path`; removes it and throws on failure.
void commit_temporary(const std::string& temporary, const std::string& path);

}  // namespace jxhost
