// `jx studio`: the shaders, their panels and a live preview in a web browser, served on
// the loopback address to the one person holding the token printed at start.
#include <httplib.h>
#include <pthread.h>
#include <spawn.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <random>

#include "frame/plugin_abi.h"
#include "host/bounded_input.h"
#include "host/commands.h"
#include "host/image_metadata.h"
#include "host/output_file.h"
#include "host/settings_store.h"
#include "host/studio/preview.h"
#include "host/studio/session.h"
#include "host/studio/web_assets.h"

// Serves an editing session and its preview over HTTP to a browser. Studio holds the current
// Session, the view and the Preview; the routes turn requests into calls on them, and a change
// inside the session comes back through on_change to Studio::refresh, which hands a new copy of
// the instance to the preview. A request must pass admitted() before its route runs. run_studio
// blocks the stop signals before it creates the Studio and the server, binds the port, prints the
// address with its token and serves until a signal arrives. Handler threads share the Studio,
// whose mutex guards the session pointer and the view.
extern char** environ;

namespace jxhost {

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

struct StudioOptions {
    std::string shader;
    std::optional<std::string> settings_file;
    std::optional<std::string> out;
    int port = 0;
    bool open = false;
};

// Request bodies are small JSON records; anything larger is refused unread.
constexpr std::size_t max_body = 64 * 1024;
// Must stay well below Session::browser_timeout (45 s): a browser that does nothing but poll is
// then heard from often enough to keep its open page.
constexpr auto long_poll = 20s;

// Joins four 32-bit words of eight hex digits each into 32 characters. Digits are taken from the
// low end, so a word 0x1234abcd is appended as "dcba4321"; the order does not matter for a random
// value.
std::string random_token() {
    std::random_device device;
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = device();
        for (int k = 0; k < 8; ++k, word >>= 4) token += hex[word & 15];
    }
    return token;
}

// Handlers take a shared_ptr from session() and work on that, so a session replaced by open() in
// the middle of a request lives until the request lets go of it. mutex_ is held only to read or
// swap members, not during calls into a Session.
class Studio {
public:
    Studio(const Module& module, const StudioOptions& options) : module_(module), options_(options) {
        shaders_ = module.servers(jx::class_shader_handler);
        if (shaders_.empty()) throw HostError("the module offers no shader");
        if (options.settings_file) {
            // A settings file that does not exist yet is accepted: the shader then starts without
            // settings text, and Save can create the file. The error_code overload keeps a failed
            // lookup from throwing here.
            std::error_code ec;
            if (std::filesystem::exists(*options.settings_file, ec)) {
                start_text_ = read_settings_file(*options.settings_file);
            }
        }
        const std::string first = options.shader.empty() ? shaders_.front() : options.shader;
        open(first, start_text_ ? &*start_text_ : nullptr);
        print_warnings("studio", session()->state()["warnings"].get<std::vector<std::string>>());
    }

    // --out wins over --settings; with neither there is nowhere to save, and save() refuses.
    std::optional<std::string> save_path() const {
        if (options_.out) return options_.out;
        return options_.settings_file;
    }

    std::shared_ptr<studio::Session> session() const {
        std::lock_guard lock(mutex_);
        return session_;
    }

    // The new session is built before anything is swapped, so if its constructor throws, the old
    // one stays in use. text may be null, which opens the shader without settings.
    void open(const std::string& shader, const std::string* text) {
        auto fresh = std::make_shared<studio::Session>(module_, shader, text, options_.settings_file.value_or(""));
        fresh->on_change([this] { refresh(); });
        std::shared_ptr<studio::Session> old;
        {
            std::lock_guard lock(mutex_);
            old = session_;
            session_ = fresh;
        }
        // Called without mutex_, because close() joins the panel thread and that thread may be
        // inside refresh(), which needs mutex_; holding it here would deadlock. The refresh comes
        // after, so the last preview asked for shows the new session.
        if (old) old->close();  // cancels its open page and waits for that panel to unwind
        refresh();
    }

    ~Studio() {
        std::shared_ptr<studio::Session> last;
        {
            std::lock_guard lock(mutex_);
            // Moving the pointer out leaves session_ null, so a refresh() from a panel still
            // unwinding finds no session and does nothing. As in open(), the close happens outside
            // the lock.
            last = std::move(session_);
        }
        if (last) last->close();
    }

    void set_view(const studio::View& v) {
        {
            std::lock_guard lock(mutex_);
            view_ = v;
        }
        refresh();
    }

    studio::View view() const {
        std::lock_guard lock(mutex_);
        return view_;
    }

    // Runs on handler threads and, through on_change, on the panel thread. It locks mutex_ and
    // then the session's own mutex, one after the other, so a caller must hold neither.
    void refresh() {
        std::shared_ptr<studio::Session> s = session();
        if (s) preview_.request(s->preview_copy(), view());
    }

    json shaders_json() const {
        std::shared_ptr<studio::Session> s = session();
        const std::optional<std::string> path = save_path();
        return {{"shaders", shaders_},
                {"shader", s->shader()},
                {"save_path", path ? json(*path) : json(nullptr)},
                {"save_shader", options_.shader},
                {"view", studio::view_json(view())},
                {"animated", studio::responds_to_time(*s->preview_copy())}};
    }

    json save() {
        std::shared_ptr<studio::Session> s = session();
        const std::optional<std::string> path = save_path();
        if (!path) throw HostError("no settings file to save to: start the studio with --settings FILE or --out FILE");
        // Compares full server names; run_studio has already resolved a short name given on the
        // command line. This keeps the settings of a shader opened later from overwriting the file
        // of the one named at start.
        if (s->shader() != options_.shader) {
            throw HostError("the settings file belongs to " + options_.shader + "; use the download for " + s->shader());
        }
        // Throws while a panel is open, so a half-edited instance does not reach the file.
        const std::vector<std::string> warnings = s->save(*path);
        print_warnings("studio", warnings);
        return {{"saved", *path}, {"warnings", warnings}};
    }

    studio::Preview& preview() { return preview_; }
    const std::vector<std::string>& shaders() const { return shaders_; }
    const std::optional<std::string>& start_text() const { return start_text_; }
    const StudioOptions& options() const { return options_; }

private:
    // Only a reference: the module must outlive the Studio and the sessions made from it.
    const Module& module_;
    StudioOptions options_;
    std::vector<std::string> shaders_;
    // Set in the constructor and not changed afterwards, like shaders_ and options_, which is why
    // handlers read these without mutex_.
    std::optional<std::string> start_text_;
    mutable std::mutex mutex_;
    std::shared_ptr<studio::Session> session_;
    studio::View view_;
    studio::Preview preview_;  // last: stopped first, before the sessions it reads from
};

void send_json(httplib::Response& res, const json& j, int status = 200) {
    res.status = status;
    res.set_content(j.dump(), "application/json");
}

void send_error(httplib::Response& res, const std::string& message, int status = 400) {
    send_json(res, {{"error", message}}, status);
}

// Turns a parse failure into a HostError that says it concerns the request body; guarded() then
// answers it with status 400.
json body_json(const httplib::Request& req) {
    try {
        return parse_json_bounded(req.body, max_body);
    } catch (const JsonInputError& e) {
        throw HostError(std::string("the request body is ") + e.what());
    }
}

// An absent parameter counts as 0, which the polling routes take as "answer at once". The whole
// value must be digits that fit 64 bits: "12" gives 12, while "12x", "-1", an empty value and an
// overflowing one are refused.
std::uint64_t query_number(const httplib::Request& req, const char* name) {
    if (!req.has_param(name)) return 0;
    const std::string v = req.get_param_value(name);
    std::uint64_t n = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    if (r.ec != std::errc{} || r.ptr != v.data() + v.size()) throw HostError(std::string("'") + name + "' must be a number");
    return n;
}

// The handlers answer a HostError with its message and status 400.
httplib::Server::Handler guarded(std::function<void(const httplib::Request&, httplib::Response&)> fn) {
    // Catches every std::exception, not just HostError, so a JSON type error inside a handler is
    // also answered as a 400 with its text.
    return [fn = std::move(fn)](const httplib::Request& req, httplib::Response& res) {
        try {
            fn(req, res);
        } catch (const std::exception& e) {
            send_error(res, e.what());
        }
    };
}

// Names the preview request that shows the state answered, so the page can tell when it is on screen.
json with_preview(Studio& studio, json j) {
    // Read after the caller has built j. Since a session asks for its preview before it publishes
    // an edit or a page, this number is not older than the state it is sent with.
    j["preview_request"] = studio.preview().requested();
    return j;
}

// The handlers outlive this function: they capture the studio only.
void add_routes(httplib::Server& server, Studio& studio, const std::string& token) {
    server.Get("/", [token](const httplib::Request&, httplib::Response& res) {
        std::string page(studio_web::index_html);
        // Nine is the length of the {{TOKEN}} marker. The loop ends because the token is made of
        // hex digits only, so a replacement cannot form a new marker.
        for (std::size_t at; (at = page.find("{{TOKEN}}")) != std::string::npos;) page.replace(at, 9, token);
        res.set_content(page, "text/html; charset=utf-8");
    });
    server.Get("/studio.js", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(studio_web::studio_js), "text/javascript; charset=utf-8");
    });
    server.Get("/studio.css", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(studio_web::studio_css), "text/css; charset=utf-8");
    });
    server.Get("/api/shaders", guarded([&studio](const httplib::Request&, httplib::Response& res) {
                   send_json(res, studio.shaders_json());
               }));
    server.Post("/api/open", guarded([&studio](const httplib::Request& req, httplib::Response& res) {
                    const json j = body_json(req);
                    if (!j.is_object() || !j.contains("shader") || !j["shader"].is_string()) {
                        throw HostError("open wants {\"shader\": NAME}");
                    }
                    const std::string name = j["shader"].get<std::string>();
                    // Only an exact server name from the module's list is accepted; the short
                    // names allowed on the command line are not resolved here.
                    if (std::find(studio.shaders().begin(), studio.shaders().end(), name) == studio.shaders().end()) {
                        throw HostError("the module offers no shader '" + name + "'");
                    }
                    // The settings file belongs to the shader named on the command line.
                    const bool own = name == studio.options().shader && studio.start_text();
                    studio.open(name, own ? &*studio.start_text() : nullptr);
                    send_json(res, with_preview(studio, studio.session()->state()));
                }));
    server.Get("/api/state", guarded([&studio](const httplib::Request& req, httplib::Response& res) {
                   const std::uint64_t after = query_number(req, "after");
                   // Revisions start at 1, so after=0 cannot stand for a state already seen and
                   // returns immediately. Any other value waits up to long_poll for a newer
                   // revision, and the current state is sent either way.
                   send_json(res, with_preview(studio, studio.session()->wait_state(after, after ? long_poll : 0s)));
               }));
    server.Post("/api/edit", guarded([&studio](const httplib::Request&, httplib::Response& res) {
                    std::shared_ptr<studio::Session> s = studio.session();
                    s->start_panel();
                    // The first page, or the panel's end when it opens none.
                    const std::uint64_t revision = s->state()["revision"];
                    json state = s->wait_state(revision, 5s);
                    send_json(res, with_preview(studio, state));
                }));
    server.Post("/api/set", guarded([&studio](const httplib::Request& req, httplib::Response& res) {
                    std::shared_ptr<studio::Session> s = studio.session();
                    std::vector<std::string> advice;
                    // Blocks until the panel thread has taken the value and replayed the panel. A
                    // fault is sent as the error; the page is then being cancelled, and the
                    // browser learns that from its next state.
                    const std::string fault = s->set(body_json(req), advice);
                    if (!fault.empty()) return send_error(res, fault);
                    json state = with_preview(studio, s->state());
                    state["advice"] = advice;
                    send_json(res, state);
                }));
    server.Post("/api/answer", guarded([&studio](const httplib::Request& req, httplib::Response& res) {
                    const json j = body_json(req);
                    // The key is tested before it is read, since j is const and reading a missing
                    // key from it is undefined. Anything but the two exact words is refused, so a
                    // misspelt answer does not count as a cancel.
                    if (!j.is_object() || !j.contains("answer") || (j["answer"] != "ok" && j["answer"] != "cancel")) {
                        throw HostError("answer wants {\"answer\": \"ok\"} or {\"answer\": \"cancel\"}");
                    }
                    std::shared_ptr<studio::Session> s = studio.session();
                    // By the time this returns true, the next page is normally open or the panel
                    // has ended, so the state sent below already shows the outcome.
                    if (!s->answer(j["answer"] == "ok")) throw HostError("no page is open");
                    send_json(res, with_preview(studio, s->state()));
                }));
    // The page went away (closed or reloaded) with a page open.
    server.Post("/api/leave", [&studio](const httplib::Request&, httplib::Response& res) {
        studio.session()->cancel_page("the browser left the page; it was cancelled");
        send_json(res, json::object());
    });
    server.Post("/api/view", guarded([&studio](const httplib::Request& req, httplib::Response& res) {
                    studio.set_view(studio::parse_view(body_json(req)));
                    send_json(res, with_preview(studio, studio::view_json(studio.view())));
                }));
    server.Get("/api/preview", guarded([&studio](const httplib::Request& req, httplib::Response& res) {
                   const std::uint64_t after = query_number(req, "after");
                   send_json(res, studio.preview().wait(after, after ? long_poll : 0s));
               }));
    server.Get("/api/preview.png", [&studio](const httplib::Request& req, httplib::Response& res) {
        const std::string png = studio.preview().png();
        if (png.empty()) return send_error(res, "no preview yet", 404);
        if (req.has_param("download")) res.set_header("Content-Disposition", "attachment; filename=\"preview.png\"");
        // The same address yields a different image after each edit, so a cached copy would show
        // an old preview.
        res.set_header("Cache-Control", "no-store");
        res.set_content(png, "image/png");
    });
    server.Get("/api/settings.txt", guarded([&studio](const httplib::Request&, httplib::Response& res) {
                   std::shared_ptr<studio::Session> s = studio.session();
                   res.set_header("Content-Disposition", "attachment; filename=\"" + s->shader() + ".txt\"");
                   res.set_content(s->settings_text() + "\n", "text/plain; charset=utf-8");
               }));
    server.Get("/api/maps", guarded([&studio](const httplib::Request&, httplib::Response& res) {
                   std::unique_ptr<ShaderInstance> copy = studio.session()->preview_copy();
                   json files = json::array();
                   // The list follows the instance as the preview shows it, so edits on an open
                   // page can change which maps are offered.
                   for (const std::string& name : map_names(copy->flags())) files.push_back(name + ".png");
                   send_json(res, {{"maps", files}});
               }));
    server.Get("/api/map", guarded([&studio](const httplib::Request& req, httplib::Response& res) {
                   // A private copy of the view with the scene replaced by the requested map, so
                   // the view on screen stays as it is. A missing parameter reads as an empty
                   // string and fails the test below.
                   studio::View v = studio.view();
                   v.scene = req.get_param_value("file");
                   if (!v.scene.ends_with(".png")) throw HostError("'file' must name a map such as color.png");
                   std::unique_ptr<ShaderInstance> copy = studio.session()->preview_copy();
                   // Works on its own copy of the instance, which preview_copy() hands out
                   // uninitialised; it has to be prepared for this view before the map is baked.
                   studio::prepare(*copy, v);
                   // As `jx bake` writes it, settings and all.
                   const ImageMetadata metadata{copy->server_name(), copy->save_text(), tool_version()};
                   const MapFile file = encode_map(studio::baked_map(*copy, v, v.size), MapFormat::png, metadata);
                   res.set_header("Content-Disposition", "attachment; filename=\"" + file.file + "\"");
                   res.set_content(file.bytes, "image/png");
               }));
    server.Post("/api/save", guarded([&studio](const httplib::Request&, httplib::Response& res) {
                    send_json(res, studio.save());
                }));
}

// Refuses a request without the token, or whose Host or Origin is not the served address:
// another site in the same browser can neither read nor drive the studio.
bool admitted(const httplib::Request& req, const std::string& token, int port) {
    const std::string host = req.get_header_value("Host");
    const std::string served[] = {"127.0.0.1:" + std::to_string(port), "localhost:" + std::to_string(port)};
    if (host != served[0] && host != served[1]) return false;
    if (req.has_header("Origin")) {
        const std::string origin = req.get_header_value("Origin");
        if (origin != "http://" + served[0] && origin != "http://" + served[1]) return false;
    }
    const std::string given = req.has_header("X-Studio-Token") ? req.get_header_value("X-Studio-Token")
                                                                : req.get_param_value("token");
    return given == token;
}

void open_browser(const std::string& url) {
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid = 0;
    // Starts the program directly, without a shell, so the characters of the address need no
    // quoting. The cast is there because the call takes char* const*, and the list must end in a
    // null pointer. Failure is only a warning, since the address has already been printed.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        std::cerr << "jx studio: warning: could not start xdg-open; open the address by hand\n";
    }
}

void run_studio(const CommonOptions& common, const StudioOptions& options) {
    // Checked before the module is loaded, so an unusable output path is reported at once and not
    // at the first Save. With --out given, the settings file is only read and needs no such check.
    if (options.out) check_output_file(*options.out);
    if (options.settings_file && !options.out) check_output_file(*options.settings_file);
    Module module = Module::open(common.module_path);
    StudioOptions resolved = options;
    if (!options.shader.empty()) resolved.shader = resolve_shader_name(module, options.shader);

    // Signals are taken by one thread of their own, so that Ctrl-C stops the server from
    // outside any handler: requests under way (a save) finish, the open page is cancelled.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, s);
    // Has to precede the Studio and the server: new threads inherit the mask, and a thread with
    // these signals unblocked could receive one and end the process in the middle of a request.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // Declared after the module and before the server, so it is destroyed between them: the
    // server's handlers refer to the studio, and the studio refers to the module.
    Studio studio(module, resolved);
    httplib::Server server;
    server.set_payload_max_length(max_body);
    // Small answers go out at once instead of waiting for the browser's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    const std::string token = random_token();
    // For port 0 the system picks a free port and the call returns its number; otherwise the
    // requested port is bound in the test below. Either way port is the real number, which
    // admitted() and the printed address depend on.
    const int port = options.port == 0 ? server.bind_to_any_port("127.0.0.1") : options.port;
    if (options.port != 0 && !server.bind_to_port("127.0.0.1", options.port)) {
        throw HostError("cannot listen on 127.0.0.1 port " + std::to_string(options.port));
    }
    if (port <= 0) throw HostError("cannot listen on the loopback address");
    // Runs ahead of the routes, scripts and styles included. Only an admitted request reaches
    // seen(), so refused ones do not keep an abandoned page open.
    server.set_pre_routing_handler([&studio, token, port](const httplib::Request& req, httplib::Response& res) {
        if (!admitted(req, token, port)) {
            send_error(res, "refused: this request lacks the studio's token or comes from another address", 403);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (std::shared_ptr<studio::Session> s = studio.session()) s->seen();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    add_routes(server, studio, token);

    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/?token=" + token;
    // Flushed now because the next step blocks for as long as the server runs, and a buffered line
    // would not be seen when output goes to a pipe.
    std::cout << "jx studio: open " << url << "\n" << std::flush;
    if (options.open) open_browser(url);

    // sigwait takes the blocked signal as a plain return value, so stop() is called from ordinary
    // thread code and not under the limits of a signal handler.
    std::thread stopper([&] {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        server.stop();
    });
    server.listen_after_bind();
    if (stopper.joinable()) {
        // listen only returns once stopped, unless it failed; then wake the stopper ourselves.
        if (server.is_running()) server.stop();
        // Sent to that thread alone, where SIGTERM is blocked, so it ends the sigwait without
        // ending the process. Without it, a failed listen would leave the join below waiting for a
        // Ctrl-C.
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    std::cerr << "jx studio: stopped\n";
}

}  // namespace

// The callback runs during parsing, after this function has returned, so it shares ownership of
// the options. common and status are held by reference and must outlive the parse.
void add_studio_command(CLI::App& app, CommonOptions& common, int& status) {
    auto options = std::make_shared<StudioOptions>();
    CLI::App* cmd = app.add_subcommand("studio", "Tune the shaders in a web browser: their panels and a live preview");
    CLI::Option* shader = cmd->add_option("--shader", options->shader, "Shader to open first: server name or short name")
                              ->type_name("NAME");
    cmd->add_option("--settings", options->settings_file,
                    "Settings file (text form) of that shader: read at start when it exists, written by Save")
        ->type_name("FILE")
        ->needs(shader);
    cmd->add_option("-o,--out", options->out, "Save writes here instead of --settings")->type_name("FILE")->needs(shader);
    cmd->add_option("--port", options->port, "Port on 127.0.0.1 (0: any free port)")
        ->check(whole_number_in(0, 65535))
        ->type_name("N")
        ->capture_default_str();
    cmd->add_flag("--open", options->open, "Open the address in the desktop's browser");
    add_common_options(cmd, common);
    cmd->callback([&status, &common, options] {
        run_studio(common, *options);
        // Reached only when the server stopped normally; an exception from run_studio passes
        // through and leaves status as it was.
        status = 0;
    });
}

}  // namespace jxhost
