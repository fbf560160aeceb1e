// docs/cli.md is what the tool does: every example on it runs, in order, in one
// scratch directory, and ends with the exit status the page gives; every command the
// tool offers has its section.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// Pulls the shell examples out of the page's fenced blocks, runs each through the shell and
// compares its exit status with the one noted beside it. Examples share one directory, so a later
// one can use files that an earlier one wrote, and their order on the page matters. A second test
// takes the command names from the message the tool prints when run bare and looks for a heading
// for each.
struct Example {
    std::string command;
    int status = 0;
};

std::vector<Example> examples(const std::string& page) {
    std::vector<Example> found;
    std::ifstream in(page);
    std::string line;
    bool in_block = false;
    // "$ jx foo  # exit 2" gives the command "jx foo" and status 2: the lazy first group stops
    // before the note and trailing blanks. Without a note the second group stays unmatched and the
    // status is 0.
    const std::regex example(R"(^\$ (.*?)(?:\s+# exit (\d+))?\s*$)");
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) {
            in_block = !in_block;
            continue;
        }
        std::smatch m;
        if (in_block && std::regex_match(line, m, example)) {
            found.push_back({m[1].str(), m[2].matched ? std::stoi(m[2].str()) : 0});
        }
    }
    return found;
}

TEST(CliDocs, EveryExampleRunsWithTheStatusThePageGives) {
    const std::string page = std::string(JX_SOURCE_DIR) + "/docs/cli.md";
    const std::vector<Example> all = examples(page);
    // A page that can not be opened gives an empty list, and the loop below would then pass
    // without running anything.
    ASSERT_GT(all.size(), 10u) << "no examples found in " << page;
    const std::string dir = jxtest::temp_dir("cli-docs");
    const std::string path = "PATH=" + fs::path(jxtest::tool()).parent_path().string() + ":$PATH";
    for (const Example& e : all) {
        SCOPED_TRACE(e.command);
        const auto r = jxtest::run_command("(cd " + dir + " && " + path + " && " + e.command + ")");
        EXPECT_EQ(r.status, e.status) << r.err;
        if (e.status != 0) {
            EXPECT_NE(r.err + r.out, "") << "a failure says why";
        }
    }
    fs::remove_all(dir);
}

TEST(CliDocs, EveryCommandHasItsSection) {
    const auto r = jxtest::run_command(jxtest::tool());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(the commands: ([a-z, ]+)\))"))) << r.err;
    std::ifstream in(std::string(JX_SOURCE_DIR) + "/docs/cli.md");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::stringstream names(m[1].str());
    // std::ws drops the blank after each comma, so "a, b" gives "a" and "b".
    for (std::string name; std::getline(names >> std::ws, name, ',');) {
        EXPECT_NE(text.find("## `jx " + name), std::string::npos) << "docs/cli.md has no section for jx " << name;
    }
}

}  // namespace
