// The page cycle shared by every settings panel, over the host's panel services.
#include "frame/panel_frame.h"

#include <cstdio>
#include <cstring>

#include "frame/module.h"
#include "noise/math_helpers.h"

namespace jx {

// The null at the end marks where a list stops, since panel_add_choice is given no item count.
// Settings refer to items by position, so reordering a list changes the meaning of existing
// values.
const char* const panel_axis_items[] = {"X", "Y", "Z", nullptr};
const char* const panel_mapping_items[] = {"Planar", "Cylindrical", "Spherical", "Cubic", nullptr};
const char* const panel_count_items[] = {"1", "2", "3", nullptr};

namespace {

// The panels' value records: one per tag, module-wide, tag preset. Two panels must
// therefore never run at once.
ControlValue string_record = {value_string};
ControlValue integer_record = {value_integer};
ControlValue real_record = {value_real};
ControlValue integer3_record = {value_integer3};
ControlValue real3_record = {value_real3};

// slider_shown and slider_stored must use the same parameter, or a bias slider would read back a
// different value from the one it showed.
constexpr double slider_bias_parameter = 0.15;

// Payloads are read and written as bytes at the host's offsets, whatever member the
// host's code last wrote through.
template <typename T>
void put_payload(ControlValue& v, std::size_t offset, const T* values, std::size_t n) {
    // Nothing here checks the size: offset plus n values must stay inside the record. The largest
    // payload passed in this file is three doubles.
    std::memcpy(reinterpret_cast<unsigned char*>(&v) + offset, values, n * sizeof(T));
}
template <typename T>
void take_payload(const ControlValue& v, std::size_t offset, T* values, std::size_t n) {
    std::memcpy(values, reinterpret_cast<const unsigned char*>(&v) + offset, n * sizeof(T));
}

// A missing control, or one without a set function, is passed over. This lets callers hand on the
// null that a failed add returned.
void control_set(PanelControl* c, std::int32_t attribute, ControlValue& v) {
    if (c && c->set) c->set(c, attribute, &v);
}
void control_get(PanelControl* c, std::int32_t attribute, ControlValue& v) {
    if (c && c->get) c->get(c, attribute, &v);
}

// n is 1 or 3. The tag is written again on each call because the host gets a mutable pointer to
// the shared record. The triple's offset serves the single integer too: in the 32-bit layout both
// payloads start at byte 4.
void set_integers(PanelControl* c, std::int32_t attribute, const std::int32_t* values, std::size_t n) {
    ControlValue& v = n == 1 ? integer_record : integer3_record;
    v.tag = n == 1 ? value_integer : value_integer3;
    put_payload(v, offsetof(ControlInteger3, value), values, n);
    control_set(c, attribute, v);
}
// `values` holds the fallback on entry: what a host that delivers nothing leaves.
void get_integers(PanelControl* c, std::int32_t attribute, std::int32_t* values, std::size_t n) {
    ControlValue& v = n == 1 ? integer_record : integer3_record;
    v.tag = n == 1 ? value_integer : value_integer3;
    // Loading the fallback into the record first is what makes it work as one. Otherwise the
    // record would still hold the value of the control handled before, and a host that delivers
    // nothing would pass that on to this setting.
    put_payload(v, offsetof(ControlInteger3, value), values, n);
    control_get(c, attribute, v);
    take_payload(v, offsetof(ControlInteger3, value), values, n);
}
// Works like set_integers, but for doubles and always on attribute_value; positions and sizes are
// integers and do not come through here.
void set_reals(PanelControl* c, const double* values, std::size_t n) {
    ControlValue& v = n == 1 ? real_record : real3_record;
    v.tag = n == 1 ? value_real : value_real3;
    put_payload(v, offsetof(ControlReal3, value), values, n);
    control_set(c, attribute_value, v);
}
void get_reals(PanelControl* c, double* values, std::size_t n) {
    ControlValue& v = n == 1 ? real_record : real3_record;
    v.tag = n == 1 ? value_real : value_real3;
    put_payload(v, offsetof(ControlReal3, value), values, n);
    control_get(c, attribute_value, v);
    take_payload(v, offsetof(ControlReal3, value), values, n);
}

std::int32_t get_integer(PanelControl* c, std::int32_t attribute, std::int32_t fallback) {
    get_integers(c, attribute, &fallback, 1);
    return fallback;
}

// Must run before a control's own description fields are filled in. The page reuses one
// description, so without the clearing a slider added after a choice would still carry bytes of
// the item list.
void clear_description(PanelPage& page, std::int32_t kind) {
    std::memset(&page.description, 0, sizeof page.description);
    page.description.kind = kind;
}

// Asks the host for a control and ties it to its setting. The description must be complete by now,
// since the host receives it in this call. On a page that was never created this returns null and
// binds nothing.
PanelControl* add_bound(PanelPage& page, const char* kind_name, const char* label, BindingKind binding,
                        void* setting, std::int32_t option) {
    if (!page.handle || !page.services || !page.services->add_control) return nullptr;
    PanelControl* c = page.services->add_control(page.handle, kind_name, &page.description, label);
    // Bindings are kept in the order of adding, which is also the order of writing and reading
    // values. The control is returned even when there is no room to bind it, so that it can still
    // be positioned.
    if (c && page.count >= 0 && page.count < panel_max_controls) {
        page.bindings[page.count++] = PanelBinding{c, setting, binding, option};
    }
    return c;
}

}  // namespace

std::int32_t slider_shown(double value, SliderScale scale) {
    if (scale == slider_bias) return trunc_to_int(100 * bias_inverse(slider_bias_parameter, value) + 0.5);
    return trunc_to_int(100 * value + 0.5);
}

// The way back from slider_shown, in steps of one hundredth: position 38 on a percent slider
// stores 0.38. The fraction lost in rounding does not come back.
double slider_stored(std::int32_t position, SliderScale scale) {
    if (scale == slider_bias) return bias(slider_bias_parameter, position * 0.01);
    return position * 0.01;
}

void panel_place_centered(const PanelServices* services, PanelPageHandle page, std::int32_t width,
                          std::int32_t height) {
    if (!services || !page || !services->set_page_attribute) return;
    // Without display metrics the page is taken to fill the screen: it lands at 0, 0.
    std::int32_t screen_width = width;
    std::int32_t screen_height = height;
    const PanelDrawing* drawing = services->drawing;
    if (drawing && drawing->display_metrics) {
        // The host may offer the function and still return null. The screen size then keeps the
        // page's own size from above.
        if (const DisplayMetrics* m = drawing->display_metrics()) {
            screen_width = m->width;
            screen_height = m->height;
        }
    }
    // In 64 bits, so no screen size the host reports can overflow; truncated toward zero.
    auto x = static_cast<std::int32_t>((std::int64_t{screen_width} - width) / 2);
    // A page 310 high on a display 768 high lands at 229. On a display 201 high the result is -54:
    // the page is not clamped and hangs over both edges.
    auto y = static_cast<std::int32_t>((std::int64_t{screen_height} - height) / 2);
    // Page attributes are passed as pointers to plain integers, unlike control attributes, which
    // travel in a tagged ControlValue.
    services->set_page_attribute(page, attribute_width, &width);
    services->set_page_attribute(page, attribute_height, &height);
    services->set_page_attribute(page, attribute_x, &x);
    services->set_page_attribute(page, attribute_y, &y);
}

// A missing lookup function and a missing service both come out as null, so callers need a single
// test. The cast is unchecked: the service name alone stands for the record's type.
const PanelServices* panel_lookup(HostGlobal global) {
    if (!global) return nullptr;
    return static_cast<const PanelServices*>(global(panel_services_name, 0));
}

bool panel_page_create(PanelPage& page, const PanelServices* services, const char* title, std::int32_t width,
                       std::int32_t height) {
    // The record may be uninitialized on entry. Clearing it before the first return leaves a
    // failed page with a null handle and no bindings, which the later calls accept. It also clears
    // the edits pointer, so panel_page_track has to come after this call.
    std::memset(&page, 0, sizeof page);
    page.services = services;
    if (!services || !services->create_page) return false;
    page.handle = services->create_page(title, services);
    if (!page.handle) return false;
    panel_place_centered(services, page.handle, width, height);
    return true;
}

// Clearing the handle makes a second call harmless, and resetting the count keeps later walks away
// from bindings whose controls belonged to the destroyed page.
void panel_page_destroy(PanelPage& page) {
    if (page.handle && page.services && page.services->destroy_page) page.services->destroy_page(page.handle);
    page.handle = nullptr;
    page.count = 0;
}

PanelControl* panel_add_bool(PanelPage& page, const char* label, std::int32_t* setting) {
    clear_description(page, control_bool);
    return add_bound(page, "BoolControl", label, BindingKind::integer, setting, 0);
}

// Uses the same int32 binding as the bool control; what differs is the kind and the name given to
// the host.
PanelControl* panel_add_num(PanelPage& page, const char* label, std::int32_t* setting) {
    clear_description(page, control_num);
    return add_bound(page, "NumControl", label, BindingKind::integer, setting, 0);
}

PanelControl* panel_add_float(PanelPage& page, const char* label, double* setting) {
    clear_description(page, control_float);
    return add_bound(page, "FloatControl", label, BindingKind::real, setting, 0);
}

PanelControl* panel_add_rgb(PanelPage& page, const char* label, std::int32_t* setting3) {
    clear_description(page, control_rgb);
    return add_bound(page, "RGBControl", label, BindingKind::integer3, setting3, 0);
}

PanelControl* panel_add_fvec(PanelPage& page, const char* label, double* setting3) {
    clear_description(page, control_fvec);
    return add_bound(page, "FVecControl", label, BindingKind::real3, setting3, 0);
}

PanelControl* panel_add_choice(PanelPage& page, const char* label, const char* const* items, std::int32_t layout,
                               std::int32_t* setting, ChoiceOffset offset) {
    clear_description(page, control_choice);
    page.description.choice.items = items;
    page.description.choice.layout = layout;
    // The offset is kept as the binding's option, and panel_write_values and panel_read_values use
    // it to shift between setting and item index.
    return add_bound(page, "ChoiceControl", label, BindingKind::choice, setting, offset);
}

PanelControl* panel_add_slider(PanelPage& page, SliderKind kind, const char* label, double* setting,
                               SliderScale scale) {
    // The range of 0 to 100 matches the whole positions that slider_shown produces. The host sees
    // an integer, while the bound setting stays a double.
    clear_description(page, control_slider);
    page.description.slider.width = 100;
    page.description.slider.minimum = 0;
    page.description.slider.maximum = 100;
    return add_bound(page, kind == slider_mini ? "MiniSliderControl" : "SliderControl", label, BindingKind::slider,
                     setting, scale);
}

PanelControl* panel_add_info(PanelPage& page, InfoLayout layout, std::int32_t minor) {
    // The text is built inside the page record and the binding points at it, so the page must stay
    // where it is, and not be copied or moved, while the control is in use.
    char* text = page.info_text;
    const auto size = sizeof page.info_text;
    int n = 0;
    switch (layout) {
        case info_banner_first_five: n = std::snprintf(text, size, "%s     Version %d.%02d", module_banner, 2, minor); break;
        case info_version_first: n = std::snprintf(text, size, "Version %d.%02d      %s", 2, minor, module_banner); break;
        case info_banner_first_six:
        default: n = std::snprintf(text, size, "%s      Version %d.%02d", module_banner, 2, minor); break;
    }
    if (n < 0) text[0] = '\0';
    clear_description(page, control_info);
    // The length is measured from the buffer instead of taken from n, because snprintf returns the
    // untruncated length when the text does not fit.
    page.description.info.text_length = static_cast<std::int32_t>(std::strlen(text));
    return add_bound(page, "InfoControl", "", BindingKind::text, text, 0);
}

std::int32_t panel_control_x(PanelControl* control) { return get_integer(control, attribute_x, 0); }
std::int32_t panel_control_y(PanelControl* control) { return get_integer(control, attribute_y, 0); }
std::int32_t panel_control_width(PanelControl* control) { return get_integer(control, attribute_width, 0); }

void panel_move(PanelControl* control, std::int32_t x, std::int32_t y) {
    if (!control) return;
    set_integers(control, attribute_x, &x, 1);
    set_integers(control, attribute_y, &y, 1);
}

void panel_place_beside(PanelControl* control, PanelControl* reference, std::int32_t gap) {
    if (!control) return;
    // A missing reference reads as 0 for all three attributes, which puts the control at x = gap,
    // y = 0. With a reference at x 20 that is 100 wide, a gap of 8 gives x 128.
    const std::int32_t y = panel_control_y(reference);
    const std::int32_t width = panel_control_width(reference);
    const std::int32_t x = panel_control_x(reference);
    panel_move(control, wrap_add(wrap_add(x, width), gap), y);
}

void panel_place_at_x(PanelControl* control, std::int32_t x) {
    if (!control) return;
    panel_move(control, x, panel_control_y(control));
}

// Sends settings to the host in the form each control shows. The settings themselves are not
// changed, so a cancelled page leaves them as they were.
void panel_write_values(PanelPage& page) {
    for (std::int32_t i = 0; i < page.count && i < panel_max_controls; ++i) {
        const PanelBinding& b = page.bindings[i];
        switch (b.kind) {
            case BindingKind::integer: set_integers(b.control, attribute_value, static_cast<std::int32_t*>(b.setting), 1); break;
            case BindingKind::integer3: set_integers(b.control, attribute_value, static_cast<std::int32_t*>(b.setting), 3); break;
            case BindingKind::real: set_reals(b.control, static_cast<double*>(b.setting), 1); break;
            case BindingKind::real3: set_reals(b.control, static_cast<double*>(b.setting), 3); break;
            case BindingKind::choice: {
                // A type count of 2 with choice_count shows item index 1, the item "2"; with
                // choice_index the setting is the index itself.
                const std::int32_t shown = wrap_add(*static_cast<std::int32_t*>(b.setting), -b.option);
                set_integers(b.control, attribute_value, &shown, 1);
                break;
            }
            case BindingKind::slider: {
                const std::int32_t shown = slider_shown(*static_cast<double*>(b.setting), static_cast<SliderScale>(b.option));
                set_integers(b.control, attribute_value, &shown, 1);
                break;
            }
            case BindingKind::text: {
                ControlValue& v = string_record;
                v.string.tag = value_string;
                // The host is given a pointer to the page's own text, not a copy made here, so
                // that buffer has to stay valid while the control can use it.
                v.string.text = static_cast<const char*>(b.setting);
                v.string.length = static_cast<std::int32_t>(std::strlen(v.string.text));
                control_set(b.control, attribute_value, v);
                break;
            }
            case BindingKind::none: break;
        }
    }
}

// The mirror of panel_write_values: each case must undo the conversion made there. It overwrites
// settings in place, so panel_page_run calls it only after a confirm.
void panel_read_values(PanelPage& page) {
    for (std::int32_t i = 0; i < page.count && i < panel_max_controls; ++i) {
        const PanelBinding& b = page.bindings[i];
        switch (b.kind) {
            case BindingKind::integer: get_integers(b.control, attribute_value, static_cast<std::int32_t*>(b.setting), 1); break;
            case BindingKind::integer3: get_integers(b.control, attribute_value, static_cast<std::int32_t*>(b.setting), 3); break;
            case BindingKind::real: get_reals(b.control, static_cast<double*>(b.setting), 1); break;
            case BindingKind::real3: get_reals(b.control, static_cast<double*>(b.setting), 3); break;
            case BindingKind::choice: {
                auto* setting = static_cast<std::int32_t*>(b.setting);
                // The fallback is the index that was shown, so an undelivered value survives the
                // shift both ways: setting 2 with offset 1 falls back to index 1 and is stored as
                // 2 again.
                const std::int32_t index = get_integer(b.control, attribute_value, wrap_add(*setting, -b.option));
                *setting = wrap_add(index, b.option);
                break;
            }
            case BindingKind::slider: {
                auto* setting = static_cast<double*>(b.setting);
                const auto scale = static_cast<SliderScale>(b.option);
                // The fallback is the rounded position, not the setting. A percent slider holding
                // 0.376 therefore stores 0.38 after a confirm, even if nobody moved it.
                const std::int32_t position = get_integer(b.control, attribute_value, slider_shown(*setting, scale));
                *setting = slider_stored(position, scale);
                break;
            }
            case BindingKind::text:  // the info line is shown, never read
            case BindingKind::none: break;
        }
    }
}

bool panel_open(PanelPage& page) {
    if (!page.handle || !page.services || !page.services->open_page) return false;
    return page.services->open_page(page.handle, panel_open_flags) != 0;
}

namespace {

// Lengths are those of the setting in memory, not of the value the control exchanges: a slider
// trades an int32 with the host but edits an 8-byte double. Zero means there is nothing to record.
std::uint32_t binding_length(BindingKind kind) {
    switch (kind) {
        case BindingKind::integer:
        case BindingKind::choice: return 4;
        case BindingKind::real:
        case BindingKind::slider: return 8;
        case BindingKind::integer3: return 12;
        case BindingKind::real3: return 24;
        case BindingKind::text:  // shown, never read back
        case BindingKind::none: return 0;
    }
    return 0;
}

void record_edits(const PanelPage& page) {
    PanelEdits& e = *page.edits;
    // Addresses are compared as integers because a setting may lie in a different object from the
    // working copy, and ordering unrelated pointers has no defined result.
    const auto start = reinterpret_cast<std::uintptr_t>(e.work);
    for (std::int32_t i = 0; i < page.count && i < panel_max_controls; ++i) {
        const PanelBinding& b = page.bindings[i];
        const std::uint32_t length = binding_length(b.kind);
        // With a working copy at 1000 of 64 bytes, a double at 1016 is recorded as offset 16,
        // length 8. One at 1060 is skipped, since only 4 bytes remain. Testing the lower bound
        // first keeps the unsigned subtractions from wrapping.
        const auto at = reinterpret_cast<std::uintptr_t>(b.setting);
        // Settings outside the working copy belong to the instance and are already in place.
        if (length == 0 || at < start || at - start > e.size || e.size - (at - start) < length) continue;
        // Spans from several tracked pages add up in one record. It holds two full pages of bound
        // controls, and settings after that are not recorded.
        if (e.count >= panel_max_edits) return;
        e.spans[e.count++] = {static_cast<std::uint32_t>(at - start), length};
    }
}

}  // namespace

// Stores a pointer, so the edits record must outlive the page's run. Call panel_edits_begin on it
// before the page runs, as recording needs its start address, size and count.
void panel_page_track(PanelPage& page, PanelEdits& edits) { page.edits = &edits; }

void panel_edits_begin(PanelEdits& edits, const void* work, std::size_t size) {
    edits.work = static_cast<const unsigned char*>(work);
    edits.size = size;
    edits.count = 0;
}

// Bytes are taken from the working copy now, not from the moment of the confirm, so the copy must
// still exist and later changes to a recorded span are carried along. A setting recorded twice is
// just copied twice.
void panel_edits_apply(const PanelEdits& edits, void* instance) {
    auto* to = static_cast<unsigned char*>(instance);
    for (std::int32_t i = 0; i < edits.count && i < panel_max_edits; ++i) {
        const PanelEditSpan& s = edits.spans[i];
        std::memcpy(to + s.offset, edits.work + s.offset, s.length);
    }
}

bool panel_page_run(PanelPage& page) {
    panel_write_values(page);
    // A cancelled or unopened page returns before anything is read or recorded, so neither the
    // settings nor the edits change.
    if (!panel_open(page)) return false;
    panel_read_values(page);
    if (page.edits) record_edits(page);
    return true;
}

std::int32_t panel_activate(std::int32_t version, HostGlobal global, void* instance, PanelFunction panel) {
    // The version is tested before the host's lookup function is called, so an unsupported host
    // gets its answer without any further exchange.
    if (version < 1 || version > 2) return activate_bad_version;
    const PanelServices* services = panel_lookup(global);
    if (!services) return activate_no_service;
    // A null instance or panel is not an error: nothing is run and the host still gets
    // activate_ok.
    if (instance && panel) panel(services, global, instance);
    return activate_ok;
}

// The page must already have been created, but it need not have succeeded: without a handle the
// adds bind nothing and the run returns false, the same as a cancel.
bool panel_element_type_page_run(PanelPage& page, const ElementTypePage& type) {
    panel_add_float(page, type.fraction_label, type.type_fraction);
    panel_add_rgb(page, "Alternate Color: ", type.alt_color);
    panel_add_bool(page, "Use Noise Coloring", type.use_noise_coloring);
    panel_add_float(page, type.noise_size_label, type.noise_size);
    panel_add_rgb(page, "Noise Color: ", type.noise_color);
    return panel_page_run(page);
}

bool panel_element_type_page(HostGlobal global, const char* shader_word, int t, const ElementTypePage& type) {
    const PanelServices* services = panel_lookup(global);
    if (!services) return false;
    char title[64];
    std::snprintf(title, sizeof title, "%s Type %d Parameters", shader_word, t);
    PanelPage page;
    // The result can go untested because the calls that follow accept a page without a handle. No
    // edits are tracked here: a confirm writes straight through the pointers in type.
    panel_page_create(page, services, title, 410, 310);
    const bool confirmed = panel_element_type_page_run(page, type);
    panel_page_destroy(page);
    return confirmed;
}

}  // namespace jx
