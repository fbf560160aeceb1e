// The habits every `jx` subcommand shares: common options, value checks, unknown
// options named with a guess, and the parser's complaints put in the tool's own words.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <regex>

#include "host/commands.h"

namespace jxhost {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char above 127 can be.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Edits (insert, delete, replace, swap of neighbours) from a to b, ignoring case.
std::size_t edit_distance(const std::string& a_in, const std::string& b_in) {
    const std::string a = lower(a_in), b = lower(b_in);
    // d[i][j] is the distance between the first i characters of a and the first j of b. Row 0 and
    // column 0 are the cost of inserting or deleting everything, and the extra row and column make
    // room for the empty prefix.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbours swapped cost one edit instead of two replacements: "--szie" is 1 away
            // from "--size". The tests on i and j keep the indices two back inside the strings.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The candidate nearest to `given`, when it is near enough to be a slip of the keys.
std::string nearest(const std::string& given, const std::vector<std::string>& candidates) {
    std::string best;
    // One more than the largest distance accepted, since the comparison below is strict. A name of
    // 6 characters allows 2 edits and one of 15 allows 5; leading dashes count towards the length.
    std::size_t best_distance = std::max<std::size_t>(2, given.size() / 3) + 1;
    for (const std::string& c : candidates) {
        const std::size_t d = edit_distance(given, c);
        // Strictly less, so on a tie the earlier candidate stays. When nothing is near enough,
        // best stays empty, which callers take as having no guess to offer.
        if (d < best_distance) {
            best = c;
            best_distance = d;
        }
    }
    return best;
}

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

bool looks_like_number(const std::string& arg) {
    // Negative values ("--time -1", "--rotate -30,20,0", "--frames -3..1") are not options.
    return arg.size() > 1 && arg[0] == '-' && (std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.');
}

std::vector<std::string> option_names(const CLI::App& cmd) {
    std::vector<std::string> names;
    for (const CLI::Option* o : cmd.get_options()) {
        for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
        for (const std::string& s : o->get_snames()) names.push_back("-" + s);
    }
    return names;
}

// Names are given with their dashes, as typed. A null result is how callers learn that the option
// is unknown.
const CLI::Option* option_named(const CLI::App& cmd, const std::string& name) {
    for (const CLI::Option* o : cmd.get_options()) {
        if (o->check_name(name)) return o;
    }
    return nullptr;
}

// Names the first option of args[from..] that `cmd` does not know, with its nearest
// known spelling; empty when every option is known. The parser would report a missing
// required option first, which misleads when the option was only misspelt.
std::string unknown_option(const CLI::App& cmd, const std::vector<std::string>& args, std::size_t from) {
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") break;
        // Plain words, a lone "-" and negative numbers are not judged here; they are left to the
        // parser, which knows whether the command takes them.
        if (arg.size() < 2 || arg[0] != '-' || looks_like_number(arg)) continue;
        std::string name = arg;
        bool inline_value = false;
        if (arg.rfind("--", 0) == 0) {
            const std::size_t eq = arg.find('=');
            inline_value = eq != std::string::npos;
            if (inline_value) name = arg.substr(0, eq);
        } else {
            // A short option is its dash and one letter, and whatever follows is attached to it.
            // "-oFILE" is looked up as "-o" with its value inline, so the next argument is not
            // skipped.
            name = arg.substr(0, 2);  // -oFILE
            inline_value = arg.size() > 2;
        }
        const CLI::Option* o = option_named(cmd, name);
        if (!o) {
            const std::string guess = nearest(name, option_names(cmd));
            return "unknown option '" + name + "'" + (guess.empty() ? "" : "; did you mean '" + guess + "'?");
        }
        if (!inline_value && o->get_expected_min() > 0) ++i;  // its value, whatever it looks like
    }
    return {};
}

// CLI11's complaints, in the tool's words. Each names the option at fault.
std::string own_words(const CLI::ParseError& e) {
    // The library reports the details only as text, so the patterns below take its sentences
    // apart. They depend on its exact wording: a sentence that matches none of them is returned
    // unchanged at the end, so a changed wording loses the rephrasing but not the message.
    const std::string what = e.what();
    std::smatch m;
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        static const std::regex at_most(R"(^(\S+): At Most (\d+) required but received (\d+)$)");
        static const std::regex at_least(R"(^(\S+): At least (\d+) required but received (\d+)$)");
        static const std::regex missing(R"(^(\S+): (\d+) required .* missing$)");
        if (std::regex_match(what, m, at_most)) {
            // A limit of one is exceeded by repeating the option, so "--size: At Most 1 required
            // but received 2" becomes "--size is given more than once" rather than a count of
            // values.
            return m[2] == "1" ? m[1].str() + " is given more than once"
                               : m[1].str() + " takes " + m[2].str() + " values, not " + m[3].str();
        }
        if (std::regex_match(what, m, at_least)) return m[1].str() + " takes " + m[2].str() + " values, not " + m[3].str();
        if (std::regex_match(what, m, missing)) return m[1].str() + " needs a value";
    }
    if (dynamic_cast<const CLI::ConversionError*>(&e)) {
        static const std::regex convert(R"(^Could not convert: (\S+) = (.*)$)");
        if (std::regex_match(what, m, convert)) return m[1].str() + ": '" + m[2].str() + "' is not a value it takes";
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&e)) {
        static const std::regex excludes(R"(^(\S+) excludes (\S+)$)");
        if (std::regex_match(what, m, excludes)) return m[1].str() + " does not go with " + m[2].str();
    }
    if (dynamic_cast<const CLI::RequiresError*>(&e)) {
        static const std::regex requires_(R"(^(\S+) requires (\S+)$)");
        if (std::regex_match(what, m, requires_)) return m[1].str() + " requires " + m[2].str();
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        static const std::regex extras(R"(^The following arguments? (?:was|were) not expected: (.*)$)");
        if (std::regex_match(what, m, extras)) return "unexpected argument '" + m[1].str() + "'";
    }
    // run_tool compares its message with exactly this text to add the list of commands, so the two
    // strings must change together.
    if (dynamic_cast<const CLI::RequiredError*>(&e) && what.rfind("A subcommand", 0) == 0) return "give a command";
    return what;
}

}  // namespace

bool parse_number(const std::string& text, double& value) {
    // strtod skips leading white space by itself, so " 5" has to be refused here. The comparison
    // with the end of the text below refuses trailing characters such as those of "5px".
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Words such as "inf" and "nan", and overflowing input such as "1e999", also succeed. Callers
    // that need a finite value must test for it, as the validators below do.
    return end == text.c_str() + text.size();
}

CLI::Validator whole_number_in(long lo, long hi) {
    const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    const std::string shown = "[" + std::to_string(lo) + " - " + std::to_string(hi) + "]";
    return CLI::Validator(
        [lo, hi, range](std::string& text) -> std::string {
            long v = 0;
            const char* end = text.data() + text.size();
            const auto r = std::from_chars(text.data(), end, v);
            // from_chars takes no leading space or plus sign, and it stops at the first character
            // that does not fit, so "1.5" and "12x" fail on the end pointer. Too many digits still
            // consume the whole text and go on to the range message below.
            if (r.ec == std::errc::invalid_argument || r.ptr != end) return "'" + text + "' is not a whole number";
            if (r.ec == std::errc::result_out_of_range || v < lo || v > hi) {
                return text + " is out of range; give " + range;
            }
            return {};
        },
        shown);
}

CLI::Validator finite_number() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double v = 0;
            if (!parse_number(text, v)) return "'" + text + "' is not a number";
            if (!std::isfinite(v)) return "'" + text + "' is not a finite number";
            return {};
        },
        "NUMBER");
}

CLI::Validator positive_number_up_to(double hi) {
    std::ostringstream shown;
    // The default precision of 6 would print 1000000 as "1e+06"; 15 digits keep it readable in the
    // help and in the message.
    shown << std::setprecision(15) << hi;
    const std::string top = shown.str();
    return CLI::Validator(
        [hi, top](std::string& text) -> std::string {
            double v = 0;
            if (!parse_number(text, v)) return "'" + text + "' is not a number";
            // Written as a negated condition so that NaN, for which both comparisons are false, is
            // refused too.
            if (!(v > 0 && v <= hi)) return text + " is out of range; give a number above 0 and up to " + top;
            return {};
        },
        "(0 - " + top + "]");
}

CLI::Validator one_of(std::vector<std::string> names) {
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    return CLI::Validator(
        [names, list](std::string& text) -> std::string {
            if (std::find(names.begin(), names.end(), text) != names.end()) return {};
            // The match above respects case but the distance ignores it, so with "png" in the list
            // "PNG" is refused and "png" is suggested.
            const std::string guess = nearest(text, names);
            return "'" + text + "' is not one of " + list + (guess.empty() ? "" : " (did you mean '" + guess + "'?)");
        },
        "{" + list + "}");
}

// The options are bound to the fields of common by reference and filled when the command line is
// parsed, so common must outlive the parse.
void add_common_options(CLI::App* cmd, CommonOptions& common) {
    cmd->add_option("--module", common.module_path, "Path of the shader module")->type_name("FILE");
    cmd->add_flag("-q,--quiet", common.quiet, "No progress; warnings and errors only");
    cmd->add_flag("-v,--verbose", common.verbose, "Say what the command does, step by step");
}

// Looks at the arguments before the parser does, to find the command and report misspelt names
// with a guess, and only then lets CLI11 parse. A command line that is not accepted gives 2,
// another exception gives 1, and a completed parse gives status.
int run_tool(CLI::App& app, const std::string& tool, int argc, char** argv, const int& status,
             const CommonOptions& common, const VersionPrinter& version) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + std::max(argc, 1));
    const CLI::App& all = app;  // the const overload lists every subcommand defined
    std::vector<std::string> commands;
    for (const CLI::App* sub : all.get_subcommands(std::function<bool(const CLI::App*)>{})) commands.push_back(sub->get_name());
    std::string command_list;
    for (const std::string& c : commands) command_list += (command_list.empty() ? "" : ", ") + c;

    const CLI::App* chosen = nullptr;
    std::string path;  // "render", "settings show"
    std::size_t options_from = 1;
    // A first argument with a dash is no command; it is dealt with further down as --version,
    // --help or an unknown option.
    if (!args.empty() && args[0][0] != '-') {
        if (std::find(commands.begin(), commands.end(), args[0]) == commands.end()) {
            const std::string guess = nearest(args[0], commands);
            std::cerr << tool << ": unknown command '" << args[0] << "'"
                      << (guess.empty() ? "" : "; did you mean '" + guess + "'?") << " (the commands: " << command_list
                      << ")\nRun '" << tool << " --help' for the commands.\n";
            return 2;
        }
        // The name was found in the list above, so this lookup, which throws for an unknown name
        // and stands outside the try block, succeeds.
        chosen = app.get_subcommand(args[0]);
        path = args[0];
        // A command of commands (`settings show`) takes its own command next.
        std::vector<std::string> nested;
        for (const CLI::App* sub : chosen->get_subcommands(std::function<bool(const CLI::App*)>{})) {
            nested.push_back(sub->get_name());
        }
        // Its own command is the first argument that is neither an option of its own nor
        // such an option's value (`jx settings --module M show`).
        std::size_t at = 1;
        bool help = false;
        while (!nested.empty() && at < args.size() && args[at][0] == '-') {
            // Remembered so that `settings --help`, which names no nested command, gets past the
            // "give a command" error and reaches the parser, which prints the help.
            help = help || args[at] == "--help" || args[at] == "-h";
            const std::string name = args[at].substr(0, args[at].find('='));
            const CLI::Option* o = option_named(*chosen, name);
            if (!o) {
                const std::string guess = nearest(name, option_names(*chosen));
                std::cerr << tool << " " << path << ": unknown option '" << name << "'"
                          << (guess.empty() ? "" : "; did you mean '" + guess + "'?") << "\nRun '" << tool << " " << path
                          << " --help' for the options.\n";
                return 2;
            }
            // Steps over the option and a separate value. In `settings --module M show` it goes
            // from 1 to 3, where "show" stands; `--module=M` is a single argument and moves on by
            // 1.
            at += o->get_expected_min() > 0 && args[at].find('=') == std::string::npos ? 2 : 1;
        }
        if (!nested.empty() && at < args.size()) {
            if (std::find(nested.begin(), nested.end(), args[at]) == nested.end()) {
                const std::string guess = nearest(args[at], nested);
                std::cerr << tool << " " << path << ": unknown command '" << args[at] << "'"
                          << (guess.empty() ? "" : "; did you mean '" + guess + "'?") << " (the commands: "
                          << joined(nested) << ")\nRun '" << tool << " " << path << " --help' for the commands.\n";
                return 2;
            }
            chosen = chosen->get_subcommand(args[at]);
            path += " " + args[at];
            // The options before the nested command belong to its parent and were checked in the
            // loop above. Checking them again against the nested command could report them as
            // unknown.
            options_from = at + 1;
        } else if (!nested.empty() && !help) {
            std::cerr << tool << " " << path << ": give a command (the commands: " << joined(nested) << ")\nRun '"
                      << tool << " " << path << " --help' for the commands.\n";
            return 2;
        }
    }
    // Answered before the parser runs, so common.module_path still holds the value it had on entry
    // and --module has to be picked out of the arguments by hand.
    if (!chosen && !args.empty() && args[0] == "--version") {
        std::string module_path = common.module_path;
        if (args.size() == 3 && args[1] == "--module") {
            module_path = args[2];
        } else if (args.size() == 2 && args[1].rfind("--module=", 0) == 0) {
            module_path = args[1].substr(9);
        } else if (args.size() > 1) {
            std::cerr << tool << ": --version takes --module FILE alone, not '" << args[1] << "'\n";
            return 2;
        }
        try {
            version(std::cout, module_path);
        } catch (const std::exception& e) {
            std::cerr << tool << ": " << e.what() << "\n";
            return 1;
        }
        return 0;
    }
    const std::string prefix = tool + (chosen ? " " + path : std::string()) + ": ";
    const std::string usage_hint = "Run '" + tool + (chosen ? " " + path : std::string()) + " --help' for the options.";

    std::string unknown = chosen ? unknown_option(*chosen, args, options_from) : std::string();
    // --version has returned by now, so without a command only the two help spellings are left as
    // valid first arguments.
    if (!chosen && !args.empty() && args[0] != "--help" && args[0] != "-h") {
        const std::string guess = nearest(args[0], {"--help", "--version"});
        unknown = "unknown option '" + args[0] + "'" + (guess.empty() ? "" : "; did you mean '" + guess + "'?");
    }
    if (!unknown.empty()) {
        std::cerr << prefix << unknown << "\n" << usage_hint << "\n";
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 raises its help request as a ParseError with exit code 0. It has to be told apart
        // first, or the help would be reported as a usage error; exit prints it.
        if (e.get_exit_code() == 0) return app.exit(e);  // --help
        std::string message = own_words(e);
        if (message == "give a command") message += " (the commands: " + command_list + ")";
        std::cerr << prefix << message << "\n" << usage_hint << "\n";
        return 2;
    } catch (const UsageError& e) {
        std::cerr << prefix << e.what() << "\n" << usage_hint << "\n";
        return 2;
    } catch (const std::exception& e) {
        // A failure that is not about usage gets no hint to read the help, and status 1 instead of
        // 2.
        std::cerr << prefix << e.what() << "\n";
        return 1;
    }
    // status is a reference, so a value stored in the caller's variable while app.parse ran is
    // what gets returned here.
    return status;
}

}  // namespace jxhost
