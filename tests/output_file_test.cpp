// What the output writer may touch: links, special files, read-only files, modes, the
// temporaries beside the target, standard output, and what a signal leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "host/module_loader.h"
#include "host/output_file.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the built tool as a child process, or calls the writer directly, and then looks at what is
// left on disk. Each test works in a temporary directory of its own and compares the complete set
// of names in it, so a forgotten temporary or folder fails the test even if the picture is right.
// Refusals are checked by exit status and message, and signals by the wait status of a forked
// child. The directory is removed at the end of a test, so one that stops at a failed assertion
// leaves it behind.
std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Follows links, so it reports the target's mode. The mask keeps the permission, set-id and sticky
// bits and drops the file type; if stat fails, the zeroed struct gives 0.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The first 8 bytes of any PNG file. The hex escape stops at P, which is not a hex digit.
const std::string png_signature("\x89PNG\r\n\x1a\n", 8);

// A tiny picture, 8 by 8 with one sample, keeps each run short. The arguments reach a shell
// unquoted, so paths in them must not contain spaces.
std::string render(const std::string& args) {
    return jxtest::tool() + " render --shader JX_Noise2Shader --size 8 --samples 1 --module " + jxtest::module_path() +
           " " + args;
}

TEST(OutputFile, RefusesWhatIsNotARegularFileAndLeavesItAlone) {
    const std::string dir = jxtest::temp_dir("out-special");
    ASSERT_EQ(::mkfifo((dir + "/fifo.png").c_str(), 0644), 0);
    fs::create_directory(dir + "/folder.png");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = dir + "/sock.png";
    // sun_path is a short fixed array. A longer path would be cut by snprintf, and the socket
    // would be made under another name.
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock_path.c_str());
    // Binding is what creates the socket's name in the directory, and the name outlives the
    // descriptor until it is removed.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fs::create_symlink(dir + "/fifo.png", dir + "/to-fifo.png");
    const struct {
        std::string name, message;
    } cases[] = {
        {"fifo.png", "it is a FIFO"},
        {"folder.png", "it is a directory"},
        {"sock.png", "it is a socket"},
        {"to-fifo.png", "it is a FIFO"},  // through a link, the target decides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A FIFO opened for writing would block: a refusal that still opened it hangs here.
        auto r = jxtest::run_command("timeout 20 " + render("--out " + dir + "/" + c.name));
        // A run that blocks is ended by timeout, which then answers 124, so a hang shows up here
        // as a wrong status.
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("cannot write '" + dir + "/" + c.name + "': " + c.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(fs::is_fifo(dir + "/fifo.png"));
    EXPECT_TRUE(fs::is_directory(dir + "/folder.png"));
    EXPECT_TRUE(fs::is_empty(dir + "/folder.png"));
    EXPECT_TRUE(fs::is_socket(sock_path));
    // The same four names as before the runs: a refusal must not leave a temporary either.
    EXPECT_EQ(listing(dir), (std::set<std::string>{"fifo.png", "folder.png", "sock.png", "to-fifo.png"}));
    ::close(sock);
    // A device is refused before anything is opened (checked in-process: nothing is written).
    try {
        jxhost::check_output_file("/dev/null");
        // Reached only if the check above does not throw.
        ADD_FAILURE() << "a device was accepted";
    } catch (const jxhost::HostError& e) {
        EXPECT_NE(std::string(e.what()).find("it is a character device"), std::string::npos) << e.what();
    }
    fs::remove_all(dir);
}

TEST(OutputFile, WritesThroughLinksAndKeepsWhatItReplaces) {
    const std::string dir = jxtest::temp_dir("out-links");
    fs::create_directory(dir + "/real");
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
    // the mode is changed and the tool runs.
    std::ofstream(dir + "/real/target.png") << "older";
    ::chmod((dir + "/real/target.png").c_str(), 0600);
    fs::create_symlink("real/target.png", dir + "/link.png");  // relative, from the link's directory
    auto r = jxtest::run_command(render("--out " + dir + "/link.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The link must survive as a link: replacing it with a regular file would leave the target
    // with its old content.
    EXPECT_TRUE(fs::is_symlink(dir + "/link.png"));
    EXPECT_EQ(jxtest::file_contents(dir + "/real/target.png").substr(0, 8), png_signature);
    // The owner-only mode of the replaced file carries over to the new one, so the picture does
    // not become readable to others.
    EXPECT_EQ(mode_of(dir + "/real/target.png"), 0600u);
    EXPECT_EQ(listing(dir + "/real"), std::set<std::string>{"target.png"});  // the temporary went beside the target

    // A dangling link makes its target.
    fs::create_symlink("real/new.png", dir + "/dangling.png");
    r = jxtest::run_command(render("--out " + dir + "/dangling.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The link's text is relative, so the new file belongs in the link's directory under real/,
    // not under the directory the tool runs in.
    EXPECT_EQ(jxtest::file_contents(dir + "/real/new.png").substr(0, 8), png_signature);

    // A read-only file is the user's to replace: only with --force, and it stays read-only.
    std::ofstream(dir + "/locked.png") << "older";
    ::chmod((dir + "/locked.png").c_str(), 0444);
    r = jxtest::run_command(render("--out " + dir + "/locked.png"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write '" + dir + "/locked.png': it is read-only (--force replaces it)"), std::string::npos)
        << r.err;
    // The refusal has to come before the file is touched, so the old content is still there in
    // full.
    EXPECT_EQ(jxtest::file_contents(dir + "/locked.png"), "older");
    r = jxtest::run_command(render("--force --out " + dir + "/locked.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(jxtest::file_contents(dir + "/locked.png").substr(0, 8), png_signature);
    EXPECT_EQ(mode_of(dir + "/locked.png"), 0444u);

    // The two links name each other, so following them never reaches a file. A link can be made
    // before its target exists.
    fs::create_symlink("loop-b.png", dir + "/loop-a.png");
    fs::create_symlink("loop-a.png", dir + "/loop-b.png");
    r = jxtest::run_command(render("--out " + dir + "/loop-a.png"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("its symbolic links loop"), std::string::npos) << r.err;
    fs::remove_all(dir);
}

TEST(OutputFile, PlantedTemporariesAreNeverFollowed) {
    const std::string dir = jxtest::temp_dir("out-planted");
    std::ofstream(dir + "/victim") << "precious";
    // Every name the writer once used, and the obvious guesses, lead to the victim.
    for (const std::string& name : {"/x.png.tmp-" + std::to_string(::getpid()), std::string("/x.png.tmp"),
                                    std::string("/.jx-write-check.tmp-") + std::to_string(::getpid())}) {
        // A writer that opened one of these names without insisting on a new file would write
        // through the link into the victim.
        fs::create_symlink(dir + "/victim", dir + name);
    }
    // Called in this process and not through the tool, so that getpid() in the planted names is
    // also the writer's process id.
    jxhost::check_output_file(dir + "/x.png");
    jxhost::write_file_atomically(dir + "/x.png", "a picture");
    EXPECT_EQ(jxtest::file_contents(dir + "/victim"), "precious");
    EXPECT_EQ(jxtest::file_contents(dir + "/x.png"), "a picture");
    EXPECT_EQ(listing(dir).size(), 5u);  // victim, three links, x.png
    fs::remove_all(dir);
}

TEST(OutputFile, NamesAndStandardOutput) {
    const std::string dir = jxtest::temp_dir("out-names");
    // The tool runs inside the empty directory, so a file literally named '-' would appear there
    // and be noticed.
    auto r = jxtest::run_command("cd " + dir + " && " + render("--out -"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 8), png_signature);
    EXPECT_TRUE(fs::is_empty(dir));  // no file named '-'
    const struct {
        std::string args, message;
    } cases[] = {
        {"--out DIR/b.jpg", "cannot write 'DIR/b.jpg': this writes a PNG picture; give a name ending in .png"},
        {"--frames 1..2 --out DIR/f%02d.jpg", "give a name ending in .png"},
        {"--frames 1..2 --out -", "a sequence of frames can not go to standard output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string args = c.args, message = c.message;
        for (std::string* s : {&args, &message}) {
            // Puts the real path in place of DIR, in the arguments and in the expected message.
            // Each search starts from the front again, so the path itself must not contain DIR.
            for (std::size_t at; (at = s->find("DIR")) != std::string::npos;) s->replace(at, 3, dir);
        }
        r = jxtest::run_command(render(args));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(dir));
    }
    r = jxtest::run_command(jxtest::tool() + " bake --shader JX_Noise2Shader --size 4 --out - --module " +
                            jxtest::module_path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("can not go to standard output"), std::string::npos) << r.err;
    fs::remove_all(dir);
}

TEST(OutputFile, AFileSizeLimitEndsTheRunAsASignalDoesWithNothingLeft) {
    const std::string dir = jxtest::temp_dir("out-fsize");
    std::ofstream(dir + "/x.png") << "older";
    // The size limit belongs to a process and survives exec, so it is set in a child and the test
    // process stays unlimited.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{200, 200};  // bytes: far less than the picture
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string out = dir + "/x.png";
        ::execl(JX_TOOL_PATH, "jx", "render", "--shader", "JX_Noise2Shader", "--size", "64", "--samples", "1",
                "--module", JX_MODULE_PATH, "--out", out.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // If exec failed, the child would exit normally with 127, and the message would show that
    // number.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(listing(dir), std::set<std::string>{"x.png"});
    // The limit was met while writing something other than the target, so the older file is whole.
    EXPECT_EQ(jxtest::file_contents(dir + "/x.png"), "older");

    // With the signal ignored the write fails instead: a bake says so and takes away the
    // folders it made.
    const pid_t baker = ::fork();
    ASSERT_GE(baker, 0);
    if (baker == 0) {
        const rlimit limit{200, 200};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // An ignored signal stays ignored across exec, unlike a handler. A write past the limit
        // then returns an error, which the tool can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Neither fresh nor maps exists yet, so the bake has two levels of folders to make and to
        // take away again.
        const std::string out = dir + "/fresh/maps/";
        ::execl(JX_TOOL_PATH, "jx", "bake", "--shader", "JX_Noise2Shader", "--size", "64", "-q", "--module",
                JX_MODULE_PATH, "--out", out.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_EQ(::waitpid(baker, &status, 0), baker);
    ASSERT_TRUE(WIFEXITED(status));
    // A status of 1 is the tool's own failure; 127 would mean that it never started.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // With fresh gone from the listing, maps inside it is gone as well.
    EXPECT_EQ(listing(dir), std::set<std::string>{"x.png"});
    fs::remove_all(dir);
}

// Starts `args` as a child, waits until `ready` exists (the run is under way), then
// sends `sig`; answers the wait status.
int interrupt_when(const std::vector<std::string>& args, const std::string& ready, int sig) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        // exec wants pointers to non-const characters but does not write through them. The strings
        // belong to args, which outlives this array.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(JX_TOOL_PATH, argv.data());
        ::_exit(127);
    }
    int status = 0;
    for (;;) {
        // With an error code, exists reports a failure as false instead of throwing in the middle
        // of the wait.
        std::error_code ec;
        if (fs::exists(ready, ec)) {
            ::kill(child, sig);
            break;
        }
        // Collects a child that ended before the path appeared, so the loop can not wait for ever.
        // The signal is sent only to a child not yet collected, so its process id can not have
        // passed to another process.
        if (::waitpid(child, &status, WNOHANG) == child) return status;  // finished first
        ::usleep(2000);
    }
    ::waitpid(child, &status, 0);
    return status;
}

TEST(OutputFile, AnInterruptedBakeTakesAwayTheFolderItMadeAndKeepsWhatWasThere) {
    const std::string dir = jxtest::temp_dir("out-interrupt");
    std::ofstream(dir + "/keep.txt") << "mine";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        // One of the three rounds writes the folder with a trailing slash, so both spellings are
        // covered.
        const std::string maps = dir + "/new/maps" + (sig == SIGTERM ? "/" : "");
        const int status = interrupt_when({"jx", "bake", "--shader", "JX_CellsShader", "--size", "2048", "--samples", "4", "--yes",
                                           "--module", JX_MODULE_PATH, "--out", maps},
                                          maps, sig);
        // A normal exit here means that the bake finished or failed before the signal reached it;
        // the large size and the four samples make the run long.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(listing(dir), std::set<std::string>{"keep.txt"});  // new/ and new/maps went again
    }
    // Into a folder that was there: it stays, with what it held.
    fs::create_directory(dir + "/old");
    std::ofstream(dir + "/old/color.png") << "older";
    const int status = interrupt_when({"jx", "bake", "--shader", "JX_CellsShader", "--size", "2048", "--samples", "4", "--yes",
                                       "--module", JX_MODULE_PATH, "--out", dir + "/old"},
                                      dir + "/old", SIGINT);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The interrupted bake may leave none of its own maps or temporaries beside the file that was
    // there.
    EXPECT_EQ(listing(dir + "/old"), std::set<std::string>{"color.png"});
    EXPECT_EQ(jxtest::file_contents(dir + "/old/color.png"), "older");
    fs::remove_all(dir);
}

TEST(OutputFile, AnInterruptedSequenceKeepsItsFinishedFramesAndNoTemporary) {
    const std::string dir = jxtest::temp_dir("out-interrupt-frames");
    const std::string seq = dir + "/seq/";
    // The signal waits for the second frame, so there are finished frames to keep, and with 1000
    // asked for the run is far from its end.
    const int status = interrupt_when({"jx", "render", "--shader", "JX_Noise2Shader", "--size", "256", "--samples", "16",
                                       "--frames", "1..1000", "--yes", "--module", JX_MODULE_PATH, "--out", seq},
                                      seq + "frame_0002.png", SIGTERM);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    for (const std::string& name : listing(seq)) {
        // The mark of a temporary name; a frame cut off in mid-write would otherwise be left under
        // such a name.
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
        EXPECT_EQ(jxtest::file_contents(seq + name).substr(0, 8), png_signature) << name;
    }
    // At least frames 1 and 2; more may have been finished before the signal took effect.
    EXPECT_GE(listing(seq).size(), 2u);
    fs::remove_all(dir);
}

}  // namespace
