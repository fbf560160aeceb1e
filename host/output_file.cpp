// Writing output files through a temporary name and a rename.
#include "host/output_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "host/module_loader.h"

namespace jxhost {

std::string temporary_path_for(const std::string& path) {
#if defined(_WIN32)
    long pid = 0;
#else
    long pid = static_cast<long>(getpid());
#endif
    return path + ".tmp-" + std::to_string(pid);
}

void commit_temporary(const std::string& temporary, const std::string& path) {
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        throw HostError("cannot write '" + path + "': " + ec.message());
    }
}

void write_file_atomically(const std::string& path, std::string_view contents) {
    const std::string tmp = temporary_path_for(path);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw HostError("cannot write '" + path + "': cannot create a file there");
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            throw HostError("cannot write '" + path + "': write failed");
        }
    }
    commit_temporary(tmp, path);
}

}  // namespace jxhost
