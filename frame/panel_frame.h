// The page cycle every settings panel shares, on the host's panel services
// (plugin_abi.h): create and centre a page, add controls bound to settings,
// write their values, open the page modally, read them back.
//
// A panel binds each control to the setting it edits, so writing before the
// page opens and reading after a confirm walk the same list:
//
//     PanelPage p;
//     panel_page_create(p, services, "Rain Parameters", 320, 300);
//     panel_add_float(p, "Rain intensity: ", &work.rain_intensity);
//     panel_add_slider(p, slider_mini, "Contrast: ", &work.contrast, slider_percent);
//     panel_add_info(p, info_banner_first_six, 0);
//     bool ok = panel_page_run(p);   // write, open, and on OK read back
//     panel_page_destroy(p);
//
// Every operation tolerates a host that fails: a missing page or control is
// skipped, a page that can not be opened counts as cancelled, and a value the
// host does not deliver reads back as it was shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/plugin_abi.h"

namespace jx {

// The two slider kinds differ only in the name passed to add_control.
enum SliderKind : std::int32_t { slider_full, slider_mini };

// Choice lists shared by several panels (item index = stored setting).
extern const char* const panel_axis_items[];     // "X", "Y", "Z"
extern const char* const panel_mapping_items[];  // "Planar", "Cylindrical", "Spherical", "Cubic"
extern const char* const panel_count_items[];    // "1", "2", "3": a number of element types

// How a slider shows a real setting: in whole percent, or through bias with 0.15 so the
// low end is finer.
enum SliderScale : std::int32_t { slider_percent, slider_bias };

// How a choice maps item index to setting: the same, or item 0 meaning 1 (type counts).
enum ChoiceOffset : std::int32_t { choice_index = 0, choice_count = 1 };

// Arrangements of the info line: banner then six blanks, banner then five blanks, or
// the version first.
enum InfoLayout : std::int32_t { info_banner_first_six, info_banner_first_five, info_version_first };

// The slider conversions, exposed for tests.
std::int32_t slider_shown(double value, SliderScale scale);
double slider_stored(std::int32_t position, SliderScale scale);

// Sizes the page and centres it on the display the host reports.
void panel_place_centered(const PanelServices* services, PanelPageHandle page, std::int32_t width,
                          std::int32_t height);

enum class BindingKind : std::uint8_t { none, integer, real, integer3, real3, choice, slider, text };

struct PanelBinding {
    PanelControl* control;
    void* setting;  // the int32, double or triple the control edits
    BindingKind kind;
    std::int32_t option;  // ChoiceOffset or SliderScale
};

// The largest page has 23 controls (the noise panel's second page).
inline constexpr int panel_max_controls = 32;
inline constexpr int panel_info_capacity = 128;

// The bytes of a panel's working copy that confirmed pages read back into, so that the
// copy-back takes exactly what the user confirmed there: no list of fields to keep in
// step with the pages, and nothing that a page edits in the instance itself (type pages,
// a pattern's own fields) is overwritten by the working copy's older value.
inline constexpr int panel_max_edits = 2 * panel_max_controls;
struct PanelEditSpan {
    std::uint32_t offset;
    std::uint32_t length;
};
struct PanelEdits {
    const unsigned char* work;
    std::size_t size;
    PanelEditSpan spans[panel_max_edits];
    std::int32_t count;
};

// One page while it exists. Controls past panel_max_controls are still added but not
// bound, so a page never writes beyond this record.
struct PanelPage {
    const PanelServices* services;
    PanelPageHandle handle;
    PanelEdits* edits;  // set by panel_page_track; null: nothing recorded
    PanelBinding bindings[panel_max_controls];
    std::int32_t count;
    ControlDescription description;  // one record reused for every control of the page
    char info_text[panel_info_capacity];
};

// The services of the host, or null when it has none.
const PanelServices* panel_lookup(HostGlobal global);

// Creates the page and places it centred; the page record starts empty. False when the
// host made no page (every later operation on it does nothing).
bool panel_page_create(PanelPage& page, const PanelServices* services, const char* title, std::int32_t width,
                       std::int32_t height);
void panel_page_destroy(PanelPage& page);

// Adding controls: each returns the control (null when the host gave none) and binds it
// to the setting it edits.
PanelControl* panel_add_bool(PanelPage& page, const char* label, std::int32_t* setting);
PanelControl* panel_add_num(PanelPage& page, const char* label, std::int32_t* setting);
PanelControl* panel_add_float(PanelPage& page, const char* label, double* setting);
PanelControl* panel_add_rgb(PanelPage& page, const char* label, std::int32_t* setting3);
PanelControl* panel_add_fvec(PanelPage& page, const char* label, double* setting3);
PanelControl* panel_add_choice(PanelPage& page, const char* label, const char* const* items, std::int32_t layout,
                               std::int32_t* setting, ChoiceOffset offset = choice_index);
// 100 wide, range 0 to 100.
PanelControl* panel_add_slider(PanelPage& page, SliderKind kind, const char* label, double* setting,
                               SliderScale scale);
// The info line of the first page: banner text and version 2.minor, empty label.
PanelControl* panel_add_info(PanelPage& page, InfoLayout layout, std::int32_t minor);

// Attributes of a control as the host reports them (0 for a missing control).
std::int32_t panel_control_x(PanelControl* control);
std::int32_t panel_control_y(PanelControl* control);
std::int32_t panel_control_width(PanelControl* control);
// Sets x, then y.
void panel_move(PanelControl* control, std::int32_t x, std::int32_t y);
// At R.x + R.width + gap, on R's y.
void panel_place_beside(PanelControl* control, PanelControl* reference, std::int32_t gap);
// At x, keeping the control's own y.
void panel_place_at_x(PanelControl* control, std::int32_t x);

// Writes every bound control from its setting.
void panel_write_values(PanelPage& page);
// Reads every bound control back into its setting.
void panel_read_values(PanelPage& page);
// Opens the page modally; true when the user confirmed it.
bool panel_open(PanelPage& page);
// The cycle of one page after its controls exist: write, open, and read back on OK.
bool panel_page_run(PanelPage& page);

// Records from now on what the page reads back into `edits`' working copy when confirmed.
void panel_page_track(PanelPage& page, PanelEdits& edits);
// Starts an empty record over the working copy `work` of `size` bytes.
void panel_edits_begin(PanelEdits& edits, const void* work, std::size_t size);
// Copies every recorded span of the working copy over the same bytes of `instance`, a
// record of the same type.
void panel_edits_apply(const PanelEdits& edits, void* instance);

// Types 2 and 3 of the brick, scale and shingle shaders: each a fraction, an alternate
// color and optional noise coloring, kept in the shader's own record.
struct ElementTypePage {
    const char* fraction_label;
    const char* noise_size_label;
    double* type_fraction;
    std::int32_t* alt_color;  // three components
    std::int32_t* use_noise_coloring;
    double* noise_size;
    std::int32_t* noise_color;  // three components
};
// Adds the five controls of one type page, in their fixed order, then runs the page.
bool panel_element_type_page_run(PanelPage& page, const ElementTypePage& type);
// A type page of its own, "<shader_word> Type <t> Parameters", 410 by 310: looks the
// services up again (a host that has lost them by now gets the page as cancelled),
// creates, runs and destroys it. True when confirmed.
bool panel_element_type_page(HostGlobal global, const char* shader_word, int t, const ElementTypePage& type);

// Every "ShaderInterface" activation: rejects versions other than 1 and 2, answers 2
// when the host has no panel services, else runs the panel on the instance and answers
// 0 whether the user confirmed or cancelled.
using PanelFunction = void (*)(const PanelServices* services, HostGlobal global, void* instance);
std::int32_t panel_activate(std::int32_t version, HostGlobal global, void* instance, PanelFunction panel);

}  // namespace jx
