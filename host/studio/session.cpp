// The studio's edit session: the panel thread, the browser's commands, the replay.
#include "host/studio/session.h"

#include "frame/plugin_abi.h"
#include "host/settings_store.h"

namespace jxhost::studio {

using nlohmann::json;

namespace {

// Bounds how long an HTTP request waits for the panel thread to take its command.
constexpr std::chrono::seconds command_timeout{20};

}  // namespace

// Without settings text the instance keeps the state it was created with and warnings_ stays
// empty. A shader without a panel entry leaves panel_ null, which start_panel refuses. shown_ is a
// separate copy, so there is something to preview before a panel has run.
Session::Session(const Module& module, const std::string& shader, const std::string* settings_text,
                 const std::string& source)
    : shader_(shader), live_(std::make_unique<ShaderInstance>(module, shader)) {
    if (settings_text) {
        const TextLoadReport report = live_->load_text(*settings_text);
        warnings_ = settings_warnings(source, report, shader);
    }
    if (const jx::ServerEntry* panel = module.find(jx::class_shader_interface, shader)) panel_ = panel->activate;
    shown_ = std::make_shared<const ShaderInstance>(*live_);
}

Session::~Session() { close(); }

// Raises stopping_ under the lock but joins without it, because the panel thread needs mutex_ to
// see the flag and leave respond(). Clearing on_change_ keeps changed() from picking the callback
// up again while the panel unwinds. A second call finds nothing left to join.
void Session::close() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        on_change_ = nullptr;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Session::start_panel() {
    std::lock_guard lock(mutex_);
    if (stopping_) throw HostError("the session of '" + shader_ + "' was closed");
    if (!panel_) throw HostError("shader '" + shader_ + "' has no settings panel");
    if (editing_) throw HostError("the panel of '" + shader_ + "' is already open");
    // Joining under the lock cannot deadlock: editing_ is false, and run_panel clears it in its
    // last locked section, after which it does not ask for mutex_ again.
    if (thread_.joinable()) thread_.join();  // the last panel, already ended
    start_ = std::make_unique<ShaderInstance>(*live_);
    editing_ = true;
    faulted_ = false;
    page_number_ = 0;
    message_.clear();
    answered_.clear();
    last_seen_ = std::chrono::steady_clock::now();
    ++revision_;
    thread_ = std::thread([this] { run_panel(); });
}

// The module edits live_ on this thread without holding mutex_; it is editing_ being true that
// keeps settings_text(), save() and start_panel() away from it meanwhile. An exception leaving a
// thread function would end the process, so it becomes the fault text here.
void Session::run_panel() {
    std::string fault;
    std::int32_t result = 0;
    try {
        PanelHost host([this](OpenPage& page) { return respond(page); });
        result = host.run(panel_, live_->get());
    } catch (const std::exception& e) {
        fault = e.what();
    }
    if (fault.empty() && result != jx::activate_ok) {
        fault = "the panel of '" + shader_ + "' answered " + std::to_string(result);
    }
    std::unique_lock lock(mutex_);
    if (!fault.empty()) {
        // As with a failing script: the edits of this panel are dropped.
        live_ = std::make_unique<ShaderInstance>(*start_);
        message_ = fault;
    }
    page_open_ = false;
    page_ = nullptr;
    shown_ = std::make_shared<const ShaderInstance>(*live_);
    // changed() releases the lock for a while, so editing_ stays true until it returns: no new
    // panel can start, and no caller sees this one ended, before the final preview was asked for.
    changed(lock);
    editing_ = false;
    ++revision_;
    wake_.notify_all();
}

bool Session::respond(OpenPage& page) {
    std::unique_lock lock(mutex_);
    // After a fault or a close, each further page the module opens in this run is declined at
    // once, so the panel unwinds without waiting for the browser.
    if (faulted_ || stopping_) return false;
    current_ = PanelScriptPage{};
    // The preview shows this page confirmed as it opened.
    lock.unlock();
    std::shared_ptr<const ShaderInstance> preview;
    std::string fault;
    try {
        std::vector<PanelScriptPage> pages = answered_;
        pages.push_back(current_);
        preview = replay(pages);
    } catch (const std::exception& e) {
        fault = e.what();
    }
    const json opened = page.record();
    lock.lock();
    if (preview) shown_ = preview;
    changed(lock);
    // Shown only now, open and with its preview asked for, so whoever sees it may edit it.
    ++page_number_;
    page_ = opened;
    page_open_ = true;
    ++revision_;
    wake_.notify_all();

    bool confirm = false;
    for (;;) {
        // Tested at the top of the round, so a fault caused by an edit is first published to the
        // waiting set() below and cancels the page only on the next pass.
        if (!fault.empty()) {
            message_ = fault;
            faulted_ = true;
            break;
        }
        if (stopping_) break;
        if (std::chrono::steady_clock::now() - last_seen_ > browser_timeout) {
            message_ = "the browser went away; the page was cancelled";
            break;
        }
        if (commands_.empty()) {
            // Waking each second lets the browser_timeout test above run even when nothing
            // notifies.
            wake_.wait_for(lock, std::chrono::seconds(1));
            continue;
        }
        Command c = std::move(commands_.front());
        commands_.pop_front();
        if (c.kind != Command::set_value) {
            confirm = c.kind == Command::confirm;
            done_command_ = c.id;
            command_result_.clear();
            current_.confirm = confirm;
            answered_.push_back(current_);
            break;
        }
        // The index fits an int because Session::set admits only 1 to 100000. The lock is dropped
        // next so that state() can still answer while the module and the replay work.
        PanelScriptEdit edit{"", c.edit["index"].get<int>(), c.edit["value"]};
        lock.unlock();
        std::vector<std::string> advice;
        std::string result = page.set(edit, advice);
        if (result.empty()) {
            // A later value for the same control replaces the earlier one.
            std::erase_if(current_.edits, [&](const PanelScriptEdit& e) { return e.index == edit.index; });
            // The newest edit goes last: 5=99, 6=1 and then 5=50 are replayed as 6=1, 5=50.
            current_.edits.push_back(edit);
            try {
                std::vector<PanelScriptPage> pages = answered_;
                pages.push_back(current_);
                preview = replay(pages);
            } catch (const std::exception& e) {
                result = e.what();
            }
        }
        const json record = page.record();
        lock.lock();
        page_ = record;
        if (!result.empty()) {
            fault = result;
        } else {
            shown_ = preview;
            changed(lock);
        }
        // Published after the preview was asked for, so the answer to the edit can name it.
        done_command_ = c.id;
        command_result_ = result;
        command_advice_ = std::move(advice);
        wake_.notify_all();
    }
    // Cleared in the same locked stretch that took the answer, so no further command can be queued
    // for this page and answer() cannot mistake it for the next one.
    page_open_ = false;
    page_ = nullptr;
    ++revision_;
    wake_.notify_all();
    return confirm && !faulted_;
}

// Begins from start_ each time, not from the last preview, so a value that was replaced leaves no
// trace in the result. A panel that does not end with activate_ok throws, which respond() turns
// into the page's fault.
std::unique_ptr<ShaderInstance> Session::replay(const std::vector<PanelScriptPage>& pages) const {
    auto copy = std::make_unique<ShaderInstance>(*start_);
    PanelScript script;
    script.pages = pages;
    PanelHost host(std::move(script));
    const std::int32_t result = host.run(panel_, copy->get());
    if (result != jx::activate_ok) throw HostError("the panel answered " + std::to_string(result) + " on a replay");
    return copy;
}

void Session::changed(std::unique_lock<std::mutex>& lock) {
    ++revision_;
    wake_.notify_all();
    // Copied and called unlocked, because the callback may come back for preview_copy(), which
    // locks mutex_. Guarded state can have changed by the time this returns.
    std::function<void()> fn = on_change_;
    lock.unlock();
    if (fn) fn();
    lock.lock();
}

std::string Session::set(const json& edit, std::vector<std::string>& advice) {
    // The tests run left to right, so a missing key is not read from the const object and a
    // non-integer index is not converted. An index of 0 or a third key is refused.
    if (!edit.is_object() || edit.size() != 2 || !edit.contains("index") || !edit["index"].is_number_integer() ||
        edit["index"].get<std::int64_t>() < 1 || edit["index"].get<std::int64_t>() > 100000 || !edit.contains("value")) {
        return "an edit is {\"index\": N, \"value\": V} with N the control's place from 1, not " + edit.dump();
    }
    std::unique_lock lock(mutex_);
    if (!page_open_) return "no page is open";
    const std::uint64_t id = next_command_++;
    commands_.push_back({Command::set_value, edit, id});
    wake_.notify_all();
    // The id ties the wait to this very command; !editing_ ends it when the panel finished without
    // taking the command.
    if (!wake_.wait_for(lock, command_timeout, [&] { return done_command_ >= id || !editing_; })) {
        return "the panel did not take the value in time";
    }
    if (done_command_ < id) return message_.empty() ? "the page was closed" : message_;
    advice = command_advice_;
    return command_result_;
}

bool Session::answer(bool confirm) {
    std::unique_lock lock(mutex_);
    if (!page_open_) return false;
    const std::uint64_t id = next_command_++;
    commands_.push_back({confirm ? Command::confirm : Command::cancel, nullptr, id});
    wake_.notify_all();
    // Waits for the module's next page or its end, so the state the answer returns is current.
    const std::uint64_t seen = revision_;
    // page_open_ went false when the answer was taken, so finding it true with the command done
    // means the next page is up. A timeout is not reported: the result only says whether a page
    // was open.
    wake_.wait_for(lock, command_timeout, [&] { return done_command_ >= id && (!editing_ || (page_open_ && revision_ != seen)); });
    return true;
}

// Only queues the cancel and returns; unlike answer(), it does not wait for the panel.
void Session::cancel_page(const std::string& why) {
    std::unique_lock lock(mutex_);
    if (!page_open_) return;
    message_ = why;
    commands_.push_back({Command::cancel, nullptr, next_command_++});
    wake_.notify_all();
}

json Session::state() const {
    std::lock_guard lock(mutex_);
    return {{"revision", revision_}, {"shader", shader_},         {"editing", editing_},  {"has_panel", panel_ != nullptr},
            {"page", page_},         {"page_number", page_number_}, {"message", message_}, {"warnings", warnings_}};
}

json Session::wait_state(std::uint64_t after, std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        last_seen_ = std::chrono::steady_clock::now();
        // stopping_ releases a waiting poll when the session closes. last_seen_ is renewed on both
        // sides so that the wait itself does not count as absence, and the lock ends before
        // state(), which takes the same non-recursive mutex.
        wake_.wait_for(lock, timeout, [&] { return revision_ > after || stopping_; });
        last_seen_ = std::chrono::steady_clock::now();
    }
    return state();
}

std::unique_ptr<ShaderInstance> Session::preview_copy() const {
    std::lock_guard lock(mutex_);
    // Copies shown_ and not live_, which the module may be changing on the panel thread.
    return std::make_unique<ShaderInstance>(*shown_);
}

std::string Session::settings_text() const {
    std::lock_guard lock(mutex_);
    if (editing_) throw HostError("the panel is open: answer its page first");
    return live_->save_text();
}

std::vector<std::string> Session::save(const std::string& path) const {
    std::lock_guard lock(mutex_);
    if (editing_) throw HostError("the panel is open: answer its page first");
    return save_settings_file(*live_, path);
}

void Session::on_change(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    on_change_ = std::move(fn);
}

void Session::seen() {
    std::lock_guard lock(mutex_);
    last_seen_ = std::chrono::steady_clock::now();
}

}  // namespace jxhost::studio
