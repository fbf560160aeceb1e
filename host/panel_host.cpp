// Scripted panel services: pages, controls, placement, values and the transcript.
#include "host/panel_host.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <thread>

#include "frame/plugin_abi.h"
#include "host/bounded_input.h"
#include "host/host_services.h"
#include "host/module_loader.h"
#include "host/panel_values.h"

namespace jxhost {

using nlohmann::json;

namespace {

// These feed the layout in add_control: the first control sits at y 10 and each later one starts
// row_gap below the bottom of the one before, so two plain rows of height 20 land at y 10 and 34.
constexpr std::int32_t margin = 10;
constexpr std::int32_t row_gap = 4;
constexpr std::int32_t row_height = 20;
constexpr std::int32_t char_width = 8;
// A choice list longer than this is taken for a list without its null end.
constexpr std::size_t max_choice_items = 64;
// Bounds the scan for the null end of titles, labels and choice items. Longer ones are cut here
// without a fault, while control_set refuses a text whose stated length exceeds it.
constexpr std::size_t max_text_length = 4096;

// Ties together the three ways the module refers to a kind: the name it passes to add_control, the
// code its description must carry, and the value tag that control_get and control_set demand.
struct KindInfo {
    const char* name;
    std::int32_t code;
    std::int32_t tag;
};

// The name is the key, because SliderControl and MiniSliderControl share one code. Tags are shared
// too: bool, choice and slider values all travel as a single integer.
constexpr KindInfo kinds[] = {
    {"InfoControl", jx::control_info, jx::value_string},     {"NumControl", jx::control_num, jx::value_integer},
    {"FloatControl", jx::control_float, jx::value_real},     {"RGBControl", jx::control_rgb, jx::value_integer3},
    {"FVecControl", jx::control_fvec, jx::value_real3},      {"BoolControl", jx::control_bool, jx::value_integer},
    {"ChoiceControl", jx::control_choice, jx::value_integer}, {"SliderControl", jx::control_slider, jx::value_integer},
    {"MiniSliderControl", jx::control_slider, jx::value_integer},
};

const char* tag_name(std::int32_t tag) {
    switch (tag) {
        case jx::value_string: return "string";
        case jx::value_integer: return "integer";
        case jx::value_real: return "real";
        case jx::value_integer3: return "integer triple";
        case jx::value_real3: return "real triple";
        default: return "unknown";
    }
}

// The count is capped before the narrowing cast, so the result is at most 1000 * 8 = 8000 and
// neither the cast nor the product can overflow.
std::int32_t text_width(std::size_t chars) {
    return static_cast<std::int32_t>(std::min<std::size_t>(chars, 1000)) * char_width;
}

// Dumping as a JSON string escapes quotes and control characters, so a title or label stays
// readable on one line of a message.
std::string in_quotes(const std::string& s) { return json(s).dump(); }

}  // namespace

// The service table holds plain functions without a context argument, so everything they share
// lives here and is reached through `installed`.
struct PanelHost::State {
    struct Page;

    // Each control is allocated on its own because the module holds the address of `record`, which
    // must not move when the page's vector grows.
    struct Control {
        jx::PanelControl record{};  // the handle the module holds
        Page* page = nullptr;
        int index = 0;
        const KindInfo* kind = nullptr;
        std::string label;
        std::int32_t x = 0, y = 0, width = 0, height = row_height;
        // Which of these holds the value follows from kind->tag. Single integers and reals use
        // slot 0, triples use all three slots, and the string tag uses `text`.
        std::int32_t ints[3] = {0, 0, 0};
        double reals[3] = {0, 0, 0};
        std::string text;
        std::vector<std::string> items;
        std::int32_t layout = 0;
        std::int32_t info_length = 0;
        std::int32_t slider_min = 0, slider_max = 0;

        // Compares names rather than codes, since a code cannot tell the two slider kinds apart.
        // `kind` must be set before this is called.
        bool is(const char* name) const { return std::strcmp(kind->name, name) == 0; }
        std::string name() const { return "control " + std::to_string(index) + " " + in_quotes(label); }
    };

    struct Page {
        std::string title;
        std::int32_t x = 0, y = 0, width = 0, height = 0;
        std::vector<std::unique_ptr<Control>> controls;
        // Both flags go from false to true once and stay there, so a page can be opened at most
        // one time.
        bool opened = false;
        bool destroyed = false;
    };

    PanelScript script;
    PageResponder responder;
    std::thread::id answering;  // the thread inside the responder, while it answers
    State* outer = nullptr;     // the host this one is nested in
    void* outer_table = nullptr;
    jx::PanelServices services{};
    jx::PanelDrawing drawing{};
    jx::DisplayMetrics metrics{};
    std::vector<std::unique_ptr<Page>> pages;  // kept after destroy, so stale handles are recognised
    // Numbers the pages in the order they are opened, not created; answer() uses it to pick the
    // script page.
    int pages_opened = 0;
    bool running = false;
    std::string error;  // the first fault seen during a run
    std::vector<std::string> warnings;  // script values kept that their labels advise against
    json transcript = json::object();

    // The host whose callbacks are live. A nested host puts itself here and its destructor puts
    // the outer one back.
    static State* installed;

    // Records instead of throwing, so a callback can return to the module in the ordinary way;
    // run() throws the message once activate has returned. Later faults are dropped in favour of
    // the first.
    void fault(const std::string& message) {
        if (error.empty()) error = message;
    }

    // The handle is compared with the known addresses and not dereferenced, so a stale or foreign
    // pointer ends as a fault and a null result.
    Page* find_page(jx::PanelPageHandle handle, const char* operation) {
        for (auto& p : pages) {
            if (p.get() == handle) {
                if (p->destroyed) {
                    fault(std::string(operation) + " on page " + in_quotes(p->title) + " after it was destroyed");
                    return nullptr;
                }
                return p.get();
            }
        }
        fault(std::string(operation) + " on a page handle the host never gave out");
        return nullptr;
    }

    // Searches by the address of `record`, again without reading through the handle. Controls of
    // destroyed pages are still in the lists, which is what lets the message name them.
    Control* find_control(jx::PanelControl* handle, const char* operation) {
        for (auto& p : pages) {
            for (auto& c : p->controls) {
                if (&c->record == handle) {
                    if (p->destroyed) {
                        fault(std::string(operation) + " on " + c->name() + " of destroyed page " + in_quotes(p->title));
                        return nullptr;
                    }
                    return c.get();
                }
            }
        }
        fault(std::string(operation) + " on a control handle the host never gave out");
        return nullptr;
    }

    void event(const std::string& what, const Page& p) { transcript["events"].push_back(what + " " + in_quotes(p.title)); }

    // ---- the service table ----

    static jx::PanelPageHandle create_page(const char* title, const jx::PanelServices* services) {
        State* s = installed;
        if (!s) return nullptr;
        // This fault does not stop the creation: the module still gets a page, and the recorded
        // fault later makes open_page answer cancel.
        if (services != &s->services) s->fault("create page was not handed the service table itself");
        if (!title) {
            s->fault("create page without a title");
            return nullptr;
        }
        // The handle is the raw address of this allocation, so it stays the same while `pages`
        // grows.
        auto page = std::make_unique<Page>();
        page->title.assign(title, strnlen(title, max_text_length));
        s->event("create", *page);
        s->pages.push_back(std::move(page));
        return s->pages.back().get();
    }

    static void destroy_page(jx::PanelPageHandle handle) {
        State* s = installed;
        if (!s) return;
        Page* p = s->find_page(handle, "destroy page");
        if (!p) return;
        // The page is only marked. Its memory stays until the next run clears the list, or the
        // host goes away.
        p->destroyed = true;
        s->event("destroy", *p);
    }

    static std::int32_t open_page(jx::PanelPageHandle handle, std::int32_t flags) {
        State* s = installed;
        if (!s) return 0;
        Page* p = s->find_page(handle, "open page");
        if (!p) return 0;
        // Wrong flags do not keep the page from being answered, but answer() sees the fault and
        // turns the result into cancel.
        if (flags != jx::panel_open_flags) s->fault("open page " + in_quotes(p->title) + " with flags " + std::to_string(flags));
        // A second opening is refused before answer() runs, so it does not use up a script page.
        if (p->opened) {
            s->fault("page " + in_quotes(p->title) + " was opened twice");
            return 0;
        }
        p->opened = true;
        s->event("open", *p);
        // The answer is complete before this returns: 1 confirms and 0 cancels, and any edited
        // values are already in the controls for control_get to read.
        return s->answer(*p) ? 1 : 0;
    }

    // The values are kept for page_record. The transcript takes its record when the page opens, so
    // an attribute set after that does not appear in it.
    static void set_page_attribute(jx::PanelPageHandle handle, std::int32_t attribute, const std::int32_t* value) {
        State* s = installed;
        if (!s) return;
        Page* p = s->find_page(handle, "set page attribute");
        if (!p) return;
        if (!value) {
            s->fault("set page attribute on " + in_quotes(p->title) + " without a value");
            return;
        }
        switch (attribute) {
            case jx::attribute_x: p->x = *value; break;
            case jx::attribute_y: p->y = *value; break;
            case jx::attribute_width: p->width = *value; break;
            case jx::attribute_height: p->height = *value; break;
            default: s->fault("set page attribute " + std::to_string(attribute) + " on " + in_quotes(p->title));
        }
    }

    static jx::PanelControl* add_control(jx::PanelPageHandle handle, const char* kind_name,
                                         jx::ControlDescription* description, const char* label) {
        State* s = installed;
        if (!s) return nullptr;
        Page* p = s->find_page(handle, "add control");
        if (!p) return nullptr;
        if (!kind_name || !description || !label) {
            s->fault("add control on " + in_quotes(p->title) + " without a kind, description or label");
            return nullptr;
        }
        const KindInfo* kind = nullptr;
        for (const KindInfo& k : kinds) {
            if (std::strcmp(k.name, kind_name) == 0) kind = &k;
        }
        auto c = std::make_unique<Control>();
        c->page = p;
        c->index = static_cast<int>(p->controls.size()) + 1;
        c->label.assign(label, strnlen(label, max_text_length));
        // `c` is still local here, so an unknown kind leaves the page unchanged and uses up no
        // index.
        if (!kind) {
            s->fault("add control of unknown kind " + in_quotes(kind_name) + " on " + in_quotes(p->title));
            return nullptr;
        }
        c->kind = kind;
        // After a mismatch the control is still added. The name, not the code, decides which part
        // of the description is read below.
        if (description->kind != kind->code) {
            s->fault(c->name() + " on " + in_quotes(p->title) + ": " + kind->name + " described with code " +
                     std::to_string(description->kind));
        }
        // Estimated width of the part beside the label; the label's own width is added once the
        // kind has been handled.
        std::int32_t field = 0;
        if (c->is("InfoControl")) {
            c->info_length = description->info.text_length;
            // A negative length is raised to 0 first. Cast directly, -1 would become a huge count
            // and come out as the full 8000 wide.
            field = text_width(static_cast<std::size_t>(std::max(0, c->info_length)));
        } else if (c->is("NumControl")) {
            field = 64;
        } else if (c->is("FloatControl")) {
            field = 80;
        } else if (c->is("RGBControl")) {
            field = 120;
        } else if (c->is("FVecControl")) {
            field = 240;
        } else if (c->is("BoolControl")) {
            field = 20;
        } else if (c->is("ChoiceControl")) {
            c->layout = description->choice.layout;
            const char* const* items = description->choice.items;
            if (!items) s->fault(c->name() + " on " + in_quotes(p->title) + ": choice without items");
            // Stops at the null end or after max_choice_items entries. Exactly 64 items followed
            // by a null pass; a 65th entry is a fault, and the first 64 are kept.
            for (std::size_t i = 0; items && items[i]; ++i) {
                if (i == max_choice_items) {
                    s->fault(c->name() + " on " + in_quotes(p->title) + ": item list without its null end");
                    break;
                }
                c->items.emplace_back(items[i], strnlen(items[i], max_text_length));
            }
            for (const std::string& item : c->items) {
                // Layout 1 stacks the items, so the widest counts; other layouts put them side by
                // side, so widths add up. "On" and "Off" need 2 * 8 + 16 = 32 and 3 * 8 + 16 = 40,
                // giving a field of 40 when stacked and 72 in a row.
                const std::int32_t w = text_width(item.size()) + 16;
                field = c->layout == 1 ? std::max(field, w) : field + w;
            }
            // A stacked list takes one row per item, so two items make a height of 40. An empty
            // list still takes one row.
            if (c->layout == 1) c->height = row_height * std::max<std::int32_t>(1, static_cast<std::int32_t>(c->items.size()));
        } else {  // the sliders
            c->slider_min = description->slider.minimum;
            c->slider_max = description->slider.maximum;
            // The module's width is clamped before 40 is added, so an extreme value cannot
            // overflow the sum.
            field = std::clamp(description->slider.width, 0, 10000) + 40;
        }
        c->width = text_width(c->label.size()) + field;
        c->x = margin;
        // Uses the previous control's present position and height, so if the module has moved or
        // resized it through control_set, the next control follows it.
        c->y = p->controls.empty() ? margin : p->controls.back()->y + p->controls.back()->height + row_gap;
        c->record.host_data = c.get();
        c->record.get = &State::control_get;
        c->record.set = &State::control_set;
        p->controls.push_back(std::move(c));
        // `c` is empty after the move, so the address is taken from the stored control.
        return &p->controls.back()->record;
    }

    static const jx::DisplayMetrics* display_metrics() { return installed ? &installed->metrics : nullptr; }

    // ---- controls ----

    static void control_get(jx::PanelControl* handle, std::int32_t attribute, jx::ControlValue* value) {
        State* s = installed;
        if (!s) return;
        Control* c = s->find_control(handle, "get");
        if (!c) return;
        if (!value) {
            s->fault("get on " + c->name() + " without a value record");
            return;
        }
        // The attribute doubles as the index into the four-entry array below, so this depends on
        // x, y, width and height being numbered 0 to 3 in that order; attribute 2, for instance,
        // reads the width. control_set depends on the same numbering.
        if (attribute >= jx::attribute_x && attribute <= jx::attribute_height) {
            // The caller fills in the tag before the call to say which kind of record it passed.
            // It is checked before writing, so a mismatch leaves the record untouched.
            if (value->tag != jx::value_integer) {
                s->fault("get of a position or size of " + c->name() + " into a " + tag_name(value->tag) + " record");
                return;
            }
            const std::int32_t v[4] = {c->x, c->y, c->width, c->height};
            value->integer.value = v[attribute];
            return;
        }
        if (attribute != jx::attribute_value) {
            s->fault("get of attribute " + std::to_string(attribute) + " on " + c->name());
            return;
        }
        // The record must match the control's kind exactly, with no conversion: a FloatControl
        // read into an integer record is a fault, not a rounded value.
        if (value->tag != c->kind->tag) {
            s->fault("get of " + c->name() + " (" + c->kind->name + ") into a " + tag_name(value->tag) + " record");
            return;
        }
        switch (value->tag) {
            case jx::value_integer: value->integer.value = c->ints[0]; break;
            case jx::value_integer3:
                for (int k = 0; k < 3; ++k) value->integer3.value[k] = c->ints[k];
                break;
            case jx::value_real: value->real.value = c->reals[0]; break;
            case jx::value_real3:
                for (int k = 0; k < 3; ++k) value->real3.value[k] = c->reals[k];
                break;
            case jx::value_string:
                // Hands out a pointer into the control's own text, not a copy. It holds until the
                // text is set again or the next run clears the pages.
                value->string.text = c->text.c_str();
                value->string.length = static_cast<std::int32_t>(c->text.size());
                break;
            default: break;
        }
    }

    static void control_set(jx::PanelControl* handle, std::int32_t attribute, const jx::ControlValue* value) {
        State* s = installed;
        if (!s) return;
        Control* c = s->find_control(handle, "set");
        if (!c) return;
        if (!value) {
            s->fault("set on " + c->name() + " without a value record");
            return;
        }
        if (attribute >= jx::attribute_x && attribute <= jx::attribute_height) {
            if (value->tag != jx::value_integer) {
                s->fault("set of a position or size of " + c->name() + " from a " + tag_name(value->tag) + " record");
                return;
            }
            // Pointers to the live fields, indexed by the attribute as in control_get, so the
            // assignment below moves or resizes the control itself.
            std::int32_t* v[4] = {&c->x, &c->y, &c->width, &c->height};
            *v[attribute] = value->integer.value;
            return;
        }
        if (attribute != jx::attribute_value) {
            s->fault("set of attribute " + std::to_string(attribute) + " on " + c->name());
            return;
        }
        if (value->tag != c->kind->tag) {
            s->fault("set of " + c->name() + " (" + c->kind->name + ") from a " + tag_name(value->tag) + " record");
            return;
        }
        // Values from the module are stored as given, without the range and choice checks that
        // apply() asks for on script edits.
        switch (value->tag) {
            case jx::value_integer: c->ints[0] = value->integer.value; break;
            case jx::value_integer3:
                for (int k = 0; k < 3; ++k) c->ints[k] = value->integer3.value[k];
                break;
            case jx::value_real: c->reals[0] = value->real.value; break;
            case jx::value_real3:
                for (int k = 0; k < 3; ++k) c->reals[k] = value->real3.value[k];
                break;
            case jx::value_string: {
                const std::int32_t n = value->string.length;
                // The length is checked before the text is read. On a fault the old text stays.
                if (!value->string.text || n < 0 || static_cast<std::size_t>(n) > max_text_length) {
                    s->fault("set of " + c->name() + " with a text of length " + std::to_string(n));
                    return;
                }
                // An earlier null ends the text, so a stated length of 10 over "abc" stores 3
                // characters.
                c->text.assign(value->string.text, strnlen(value->string.text, static_cast<std::size_t>(n)));
                break;
            }
            default: break;
        }
    }

    // ---- the script's answer ----

    json shown_value(const Control& c) const {
        switch (c.kind->tag) {
            case jx::value_string: return c.text;
            case jx::value_integer: return c.ints[0];
            case jx::value_real: return c.reals[0];
            case jx::value_integer3: return json::array({c.ints[0], c.ints[1], c.ints[2]});
            case jx::value_real3: return json::array({c.reals[0], c.reals[1], c.reals[2]});
            default: return nullptr;
        }
    }

    json page_record(const Page& p) const {
        json controls = json::array();
        for (const auto& c : p.controls) {
            json r = {{"index", c->index}, {"kind", c->kind->name}, {"label", c->label}, {"x", c->x},
                      {"y", c->y},         {"width", c->width},     {"height", c->height}, {"value", shown_value(*c)}};
            if (c->is("ChoiceControl")) {
                r["items"] = c->items;
                r["layout"] = c->layout;
            }
            if (c->is("InfoControl")) r["length"] = c->info_length;
            // Tested by code so that both slider kinds get a range; the tests above go by name.
            if (c->kind->code == jx::control_slider) r["range"] = json::array({c->slider_min, c->slider_max});
            controls.push_back(std::move(r));
        }
        return {{"title", p.title}, {"x", p.x},   {"y", p.y}, {"width", p.width}, {"height", p.height},
                {"controls", std::move(controls)}};
    }

    // Gives the responder access to one open page. It holds references to the host and the page
    // and exists only while answer() calls the responder.
    struct Interactive final : OpenPage {
        State& s;
        Page& p;
        std::string where;
        Interactive(State& state, Page& page, std::string w) : s(state), p(page), where(std::move(w)) {}
        // Built afresh on each call, so it shows edits already made through set().
        json record() const override { return s.page_record(p); }
        std::string set(const PanelScriptEdit& edit, std::vector<std::string>& advice) override {
            // Warnings collect over the whole run, so the count beforehand marks where this edit's
            // own begin. `advice` is replaced with just those.
            const std::size_t before = s.warnings.size();
            s.apply(p, edit, where);
            advice.assign(s.warnings.begin() + static_cast<std::ptrdiff_t>(before), s.warnings.end());
            // This is the run's first fault, so once anything has gone wrong it is returned for
            // later edits too, even those that were applied.
            return s.error;
        }
    };

    // Applies the script's page to `p` (or lets the responder answer it) and gives its
    // answer; a fault answers cancel, so the panel unwinds before run() reports it.
    bool answer(Page& p) {
        const int number = ++pages_opened;
        // Taken before any edit, so the transcript shows the values the module put on the page,
        // not those the script gave it.
        json record = page_record(p);
        // The default for pages beyond the end of the script: they are confirmed with the module's
        // own values, so an empty script confirms every page that opens without a fault.
        bool confirm = true;
        if (responder) {
            Interactive page(*this, p, "page " + std::to_string(number) + " (" + in_quotes(p.title) + ")");
            // Lets the constructor recognise a host created inside the responder on this thread
            // and nest it instead of refusing it.
            answering = std::this_thread::get_id();
            try {
                confirm = responder(page);
            } catch (const std::exception& e) {
                // Turned into a fault so that it does not unwind through the module, which is
                // still inside open_page at this point.
                fault(e.what());
            }
            // A default id matches no running thread, so nesting is refused again from here on.
            answering = {};
        } else if (static_cast<std::size_t>(number) <= script.pages.size()) {
            const PanelScriptPage& sp = script.pages[static_cast<std::size_t>(number) - 1];
            const std::string where = "script page " + std::to_string(number) + " (" + in_quotes(p.title) + ")";
            // A wrong title does not skip the edits, but the fault makes the answer cancel.
            if (sp.title && *sp.title != p.title) fault(where + ": the script expects the page " + in_quotes(*sp.title));
            for (const PanelScriptEdit& e : sp.edits) apply(p, e, where);
            confirm = sp.confirm;
        }
        if (!error.empty()) confirm = false;
        record["answer"] = confirm ? "ok" : "cancel";
        transcript["pages"].push_back(std::move(record));
        return confirm;
    }

    void apply(Page& p, const PanelScriptEdit& e, const std::string& where) {
        Control* c = nullptr;
        // A positive index wins; 0 means the edit names its control by label. Indices are those of
        // add_control, counting from 1 on this page.
        if (e.index > 0) {
            if (static_cast<std::size_t>(e.index) > p.controls.size()) {
                fault(where + ": no control " + std::to_string(e.index) + " (the page has " +
                      std::to_string(p.controls.size()) + ")");
                return;
            }
            c = p.controls[static_cast<std::size_t>(e.index) - 1].get();
        } else {
            // Counts every exact match instead of stopping at the first, so a label shared by two
            // controls is refused rather than changing whichever came first.
            int found = 0;
            for (auto& candidate : p.controls) {
                if (candidate->label == e.label) {
                    if (!c) c = candidate.get();
                    ++found;
                }
            }
            if (found == 0) {
                std::vector<std::string> labels;
                for (auto& candidate : p.controls) labels.push_back(candidate->label);
                const std::string hint = nearest_label(e.label, labels);
                fault(where + ": no control labelled " + in_quotes(e.label) +
                      (hint.empty() ? "" : "; did you mean " + in_quotes(hint) + "?"));
                return;
            }
            if (found > 1) {
                fault(where + ": the label " + in_quotes(e.label) + " names " + std::to_string(found) +
                      " controls; give the control's index instead");
                return;
            }
        }
        // The facts come from what the module described, so the value is checked against its own
        // items and slider range.
        ControlFacts facts{c->kind->name, c->label, c->items, c->slider_min, c->slider_max};
        const CheckedValue checked = check_control_value(facts, e.value);
        const std::string named = where + ": " + c->name() + " (" + c->kind->name + ") ";
        // Returns before anything is stored, so a rejected value leaves the control as it was.
        if (!checked.error.empty()) return fault(named + checked.error);
        for (const std::string& w : checked.warnings) warnings.push_back(where + ": " + w);
        // All slots of both arrays are overwritten, whatever the kind; readers pick the ones that
        // belong to the tag. `text` is not touched.
        for (int k = 0; k < 3; ++k) {
            c->ints[k] = checked.ints[k];
            c->reals[k] = checked.reals[k];
        }
    }
};

PanelHost::State* PanelHost::State::installed = nullptr;

PanelScript parse_panel_script(const json& j) {
    if (!j.is_object()) throw HostError("panel script: the script must be a JSON object");
    PanelScript script;
    // Unknown keys are errors here and on each page, so a misspelt key is reported instead of
    // being ignored.
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() != "pages" && it.key() != "display") {
            throw HostError("panel script: unknown key " + in_quotes(it.key()));
        }
    }
    if (j.contains("display")) {
        const json& d = j["display"];
        // The tests run from left to right, so the type is known before the number is read. It is
        // read as 64 bits for the range check because 4294967297 narrowed to 32 bits would pass as
        // 1.
        auto dimension = [&](const char* key) {
            if (!d.is_object() || !d.contains(key) || !d[key].is_number_integer() || d[key].get<std::int64_t>() < 1 ||
                d[key].get<std::int64_t>() > 100000) {
                throw HostError(std::string("panel script: display needs ") + key + " as an integer from 1 to 100000");
            }
            return d[key].get<std::int32_t>();
        };
        script.display_width = dimension("width");
        script.display_height = dimension("height");
    }
    // Without pages the script edits nothing, and answer() confirms whatever opens.
    if (!j.contains("pages")) return script;
    if (!j["pages"].is_array()) throw HostError("panel script: 'pages' must be an array");
    int number = 0;
    for (const json& page : j["pages"]) {
        const std::string where = "panel script: page " + std::to_string(++number);
        if (!page.is_object()) throw HostError(where + " must be an object");
        PanelScriptPage sp;
        for (auto it = page.begin(); it != page.end(); ++it) {
            const std::string& key = it.key();
            if (key == "title") {
                if (!it->is_string()) throw HostError(where + ": 'title' must be a string");
                sp.title = it->get<std::string>();
            } else if (key == "answer") {
                if (*it == "ok") {
                    sp.confirm = true;
                } else if (*it == "cancel") {
                    sp.confirm = false;
                } else {
                    throw HostError(where + ": 'answer' must be \"ok\" or \"cancel\"");
                }
            } else if (key == "set") {
                if (it->is_object()) {
                    // The short form: {"Octaves": 4} becomes an edit by label, with index 0. The
                    // JSON object keeps its keys sorted, so edits run in that order; the array
                    // form keeps the written order and also allows indices.
                    for (auto e = it->begin(); e != it->end(); ++e) sp.edits.push_back({e.key(), 0, e.value()});
                } else if (it->is_array()) {
                    for (const json& e : *it) {
                        PanelScriptEdit edit;
                        const bool by_label = e.is_object() && e.contains("label") && e["label"].is_string();
                        const bool by_index = e.is_object() && e.contains("index") && e["index"].is_number_integer() &&
                                              e["index"].get<std::int64_t>() >= 1 &&
                                              e["index"].get<std::int64_t>() <= 100000;
                        // Equal flags mean neither or both were given. A non-object has both false
                        // and is rejected before its members are looked at. The size test rejects
                        // extras: {"index": 2, "value": 5, "note": "x"} has three keys.
                        if (by_label == by_index || !e.contains("value") || e.size() != 2) {
                            throw HostError(where + ": each entry of 'set' needs a 'label' or an 'index' (from 1) and a "
                                            "'value', not " + e.dump());
                        }
                        if (by_label) edit.label = e["label"].get<std::string>();
                        if (by_index) edit.index = e["index"].get<int>();
                        edit.value = e["value"];
                        sp.edits.push_back(std::move(edit));
                    }
                } else {
                    throw HostError(where + ": 'set' must be an object (label: value) or an array");
                }
            } else {
                throw HostError(where + ": unknown key " + in_quotes(key));
            }
        }
        script.pages.push_back(std::move(sp));
    }
    return script;
}

PanelScript read_panel_script(const std::string& path) {
    const std::string name = "panel script '" + path + "'";
    const std::string text = read_file_bounded(path, script_file_limit, "panel script");
    json j;
    try {
        j = parse_json_bounded(text, script_file_limit);
    } catch (const JsonInputError& e) {
        const std::string what = e.what();
        // Makes both kinds of message read as a sentence: a syntax error follows the file name
        // with "is", other input errors follow a colon.
        throw HostError(name + (what.rfind("not valid JSON", 0) == 0 ? " is " : ": ") + what);
    }
    try {
        return parse_panel_script(j);
    } catch (const HostError& e) {
        std::string what = e.what();
        const std::string tag = "panel script: ";
        // The parser's prefix is removed because `name` already says it: "panel script: page 2
        // must be an object" becomes "panel script 'a.json': page 2 must be an object".
        if (what.rfind(tag, 0) == 0) what.erase(0, tag.size());
        throw HostError(name + ": " + what);
    }
}

// Installs the host with an empty script first and then adds the responder, which takes precedence
// over the script in answer().
PanelHost::PanelHost(PageResponder responder) : PanelHost(PanelScript{}) { state_->responder = std::move(responder); }

PanelHost::PanelHost(PanelScript script) : state_(std::make_unique<State>()) {
    State* outer = State::installed;
    // Nesting is allowed only on the thread that is inside the outer host's responder; another
    // thread, or code outside a responder, gets the error below.
    const bool nested = outer && outer->answering == std::this_thread::get_id();
    // The table is tested as well as `installed`, so a panel table put there by something else is
    // not replaced. Nothing has been changed yet when this throws.
    if (!nested && (State::installed || host_service_switches().panel_table)) {
        throw HostError("a panel host is already installed");
    }
    State& s = *state_;
    if (nested) {
        s.outer = outer;
        // Kept so that the destructor can put back the table that was in use when this host was
        // created.
        s.outer_table = host_service_switches().panel_table;
    }
    s.script = std::move(script);
    s.metrics = {s.script.display_width, s.script.display_height};
    s.drawing.display_metrics = &State::display_metrics;
    s.services.create_page = &State::create_page;
    s.services.destroy_page = &State::destroy_page;
    s.services.open_page = &State::open_page;
    s.services.set_page_attribute = &State::set_page_attribute;
    s.services.add_control = &State::add_control;
    s.services.drawing = &s.drawing;
    // From here on the static callbacks act on this host, so its table is filled in before it is
    // published.
    State::installed = &s;
    host_service_switches().panel_table = &s.services;
}

PanelHost::~PanelHost() {
    // Each of the two globals is restored only if it still points to this host, so a host that is
    // no longer the current one leaves them alone. Nested hosts should therefore go away before
    // their outer one.
    if (State::installed == state_.get()) State::installed = state_->outer;
    if (host_service_switches().panel_table == &state_->services) {
        host_service_switches().panel_table = state_->outer ? state_->outer_table : nullptr;
    }
}

std::int32_t PanelHost::run(jx::ActivateFunction activate, void* instance, std::int32_t version) {
    State& s = *state_;
    // The flag belongs to this host, so a nested host can run its own panel while the outer one
    // waits in its responder.
    if (s.running) throw HostError("a panel was started while another panel is running");
    if (!activate) throw HostError("no panel activation to run");
    s.error.clear();
    s.warnings.clear();
    // Frees the pages of the previous run, so its handles and the strings read from its controls
    // end here.
    s.pages.clear();
    s.pages_opened = 0;
    s.transcript = {{"pages", json::array()}, {"events", json::array()}};
    std::int32_t result = 0;
    {
        // Clears the flag on every way out of the block, including an exception from activate, so
        // the host can run again.
        struct Running {
            bool& flag;
            explicit Running(bool& f) : flag(f) { flag = true; }
            ~Running() { flag = false; }
        } running(s.running);
        result = activate(version, &host_global, instance, nullptr);
    }
    // Stored before the closing checks, so the transcript has the result even when this function
    // throws.
    s.transcript["result"] = result;
    for (const auto& p : s.pages) {
        if (!p->destroyed) s.fault("page " + in_quotes(p->title) + " was never destroyed");
    }
    // Checked only without an earlier fault, since a fault cancels and so can itself leave pages
    // unopened. A script of 3 pages for a panel that opened 2 is an error, even if the script
    // cancelled on the second.
    if (s.error.empty() && s.script.pages.size() > static_cast<std::size_t>(s.pages_opened)) {
        s.fault("the script has " + std::to_string(s.script.pages.size()) + " pages but the panel opened " +
                std::to_string(s.pages_opened));
    }
    // By now the module has returned, so throwing does not pass through its code.
    if (!s.error.empty()) throw HostError(s.error);
    return result;
}

// Refers to the live record, which the next run overwrites; copy it to keep it. The same holds for
// warnings().
const json& PanelHost::transcript() const { return state_->transcript; }

const std::vector<std::string>& PanelHost::warnings() const { return state_->warnings; }

}  // namespace jxhost
