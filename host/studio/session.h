// One shader instance tuned from the browser. Its settings panel runs on a thread of
// its own, each page the module opens waiting for the browser's edits and answer; after
// every edit the same panel is replayed on a copy of the instance as it was when the
// panel started, with the pages so far confirmed as they now stand, so the preview shows
// what the instance would hold. The replay runs on the panel's thread, inside the open
// page, so the panel services are never used by two threads.
//
//     jxhost::studio::Session s(module, "JX_Noise2Shader", nullptr);
//     s.start_panel();
//     s.set({{"index", 5}, {"value", 99}});   // "" or the fault; a fault cancels the page
//     s.answer(true);
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host/module_loader.h"
#include "host/panel_host.h"
#include "host/shader_instance.h"

namespace jxhost::studio {

class Session {
public:
    // Loads `settings_text` (read from `source`) when given; its warnings are kept for state().
    Session(const Module& module, const std::string& shader, const std::string* settings_text,
            const std::string& source = "the settings");
    ~Session();  // closes
    // Cancels an open page and waits for the panel to unwind; later edits are refused.
    void close();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& shader() const { return shader_; }

    // Throws HostError when a panel already runs or the shader has none.
    void start_panel();
    // A browser edit {"index": N, "value": V} for the open page; answers the fault, empty when
    // the value was taken (then `advice` holds what the label advises against). A fault
    // cancels the page, so the module unwinds.
    std::string set(const nlohmann::json& edit, std::vector<std::string>& advice);
    // Answers the open page; false when none is open.
    bool answer(bool confirm);
    // Cancels the open page, if any, with `why` as the message.
    void cancel_page(const std::string& why);

    // {"revision", "shader", "editing", "page" (the open page, values now shown, or null),
    //  "page_number", "message", "warnings"}
    nlohmann::json state() const;
    // Waits up to `timeout` for a revision after `after`; the current state either way.
    nlohmann::json wait_state(std::uint64_t after, std::chrono::milliseconds timeout);
    // A copy of the instance as the preview shows it (not yet initialised).
    std::unique_ptr<ShaderInstance> preview_copy() const;
    // The settings in text form; HostError while a page is open.
    std::string settings_text() const;
    // Writes them to `path` as `jx edit` does and answers its warnings; HostError while a page is open.
    std::vector<std::string> save(const std::string& path) const;

    // Called (without the session's lock) whenever what the preview shows changes.
    void on_change(std::function<void()> fn);
    // A request from the browser: a page left without one for `browser_timeout` is cancelled.
    void seen();
    static constexpr std::chrono::seconds browser_timeout{45};

private:
    struct Command {
        enum Kind { set_value, confirm, cancel } kind;
        nlohmann::json edit;
        std::uint64_t id;
    };

    void run_panel();
    bool respond(OpenPage& page);
    std::unique_ptr<ShaderInstance> replay(const std::vector<PanelScriptPage>& pages) const;
    void changed(std::unique_lock<std::mutex>& lock);

    std::string shader_;
    jx::ActivateFunction panel_ = nullptr;
    std::unique_ptr<ShaderInstance> live_;   // the instance being edited
    std::unique_ptr<ShaderInstance> start_;  // as it was when the panel started
    std::shared_ptr<const ShaderInstance> shown_;
    std::vector<std::string> warnings_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool editing_ = false;
    bool page_open_ = false;
    bool stopping_ = false;
    bool faulted_ = false;
    int page_number_ = 0;
    nlohmann::json page_;  // the open page as it now stands
    std::string message_;
    std::deque<Command> commands_;
    std::uint64_t next_command_ = 1, done_command_ = 0;
    std::string command_result_;
    std::vector<std::string> command_advice_;
    std::uint64_t revision_ = 1;
    std::chrono::steady_clock::time_point last_seen_ = std::chrono::steady_clock::now();
    std::function<void()> on_change_;

    // Owned by the panel thread while it runs.
    std::vector<PanelScriptPage> answered_;
    PanelScriptPage current_;
};

}  // namespace jxhost::studio
