// Shared test helpers.
#include "tests/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace jxtest {

const jxhost::Module& module() {
    static jxhost::Module m = jxhost::Module::open(JX_MODULE_PATH);
    return m;
}

std::string temp_dir(const std::string& tag) {
    static int counter = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("jx-test-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

CommandResult run_command(const std::string& command, const std::string& input) {
    std::string dir = temp_dir("cmd");
    std::string in = dir + "/in", out = dir + "/out", err = dir + "/err";
    std::ofstream(in) << input;
    std::string full = command + " <" + in + " >" + out + " 2>" + err;
    int raw = std::system(full.c_str());
    CommandResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::stringstream o, e;
    o << std::ifstream(out).rdbuf();
    e << std::ifstream(err).rdbuf();
    r.out = o.str();
    r.err = e.str();
    std::filesystem::remove_all(dir);
    return r;
}

}  // namespace jxtest
