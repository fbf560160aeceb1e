// The scripted panel host: default placement, script faults, strictness, and `jx edit`.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frame/panel_frame.h"
#include "host/module_loader.h"
#include "host/settings_store.h"
#include "host/shader_instance.h"
#include "panel_test_support.h"
#include "shaders/noise2/noise2.h"
#include "tests/test_support.h"

namespace {

using namespace panel_test;

// Runs the noise panel with `script` and returns the host's complaint ("" when none).
std::string noise_fault(const json& script) {
    // A fresh instance with default settings for each call, so no case sees the edits of an
    // earlier one.
    jx::Noise2Instance inst{};
    jx::shader_defaults(jx::noise2_parts, inst);
    try {
        // Parsing happens inside the try as well, so a script refused before the panel starts is
        // reported in the same way as a fault on a page.
        jxhost::PanelHost host(jxhost::parse_panel_script(script));
        host.run(jx::noise2_panel_activate, &inst);
    } catch (const jxhost::HostError& e) {
        return e.what();
    }
    return "";
}

TEST(PanelHost, ScriptFaultsNameThePageAndTheControl) {
    struct Case {
        json script;
        std::string message;
    };
    // A "set" is either an object from label to value or an array of index and value pairs, the
    // latter for controls whose label is empty or shared. An empty object as the first page
    // confirms it unchanged, which is how a case reaches page 2. In the last case the cancel on
    // page 1 keeps page 2 from opening, so one script page is left over.
    const Case cases[] = {
        {{{"pages", {{{"set", {{"Seed: ", 1}}}}}}},
         "script page 1 (\"JXNoise Parameters (Page 1)\"): no control labelled \"Seed: \""},
        {{{"pages", {{{"set", {{"Minimum Threshold: ", "high"}}}}}}},
         "script page 1 (\"JXNoise Parameters (Page 1)\"): control 6 \"Minimum Threshold: \" (FloatControl) takes a "
         "finite number, not \"high\""},
        {{{"pages", {json::object(), {{"set", {{"to:", 1.0}}}}}}},
         "script page 2 (\"JXNoise Parameters (Page 2)\"): the label \"to:\" names 4 controls; give the control's "
         "index instead"},
        {{{"pages", {json::object(), {{"set", json::array({{{"index", 40}, {"value", 1}}})}}}}},
         "script page 2 (\"JXNoise Parameters (Page 2)\"): no control 40 (the page has 22)"},
        {{{"pages", {{{"set", {{"Noise Types: ", "Perlin"}}}}}}}, "(ChoiceControl) has no item \"Perlin\""},
        {{{"pages", {{{"set", {{"Noise Types: ", 9}}}}}}}, "(ChoiceControl) takes an item text or an index"},
        {{{"pages", {{{"set", {{"Random Seed: ", 1.5}}}}}}}, "(NumControl) takes a 32-bit integer, not 1.5"},
        {{{"pages", {{{"set", json::array({{{"index", 10}, {"value", "x"}}})}}}}},
         "control 10 \"\" (InfoControl) shows text and can not be set"},
        {{{"pages", {json::object(), {{"set", {{"Color: ", {0, 0, 256}}}}}}}}, "takes three integers from 0 to 255"},
        {{{"pages", {json::object(), {{"set", {{"Transparency", 2}}}}}}}, "takes true, false, 0 or 1, not 2"},
        {{{"pages", {{{"title", "Noise"}}}}}, "the script expects the page \"Noise\""},
        {{{"pages", {{{"answer", "cancel"}}, json::object()}}}, "the script has 2 pages but the panel opened 1"},
    };
    for (const Case& c : cases) {
        const std::string got = noise_fault(c.script);
        // The expected text may be just a part of the message. An empty result, meaning no fault
        // at all, fails here too, since no expected text is empty.
        EXPECT_NE(got.find(c.message), std::string::npos) << "got: " << got;
    }
    // The counterpart of the title case above: with the right title the same key raises no
    // complaint.
    EXPECT_EQ(noise_fault({{"pages", {{{"title", "JXNoise Parameters (Page 1)"}}}}}), "");
}

TEST(PanelHost, MalformedScriptsAreRefused) {
    // Each text is well-formed JSON, so json::parse accepts it and the refusal comes from
    // parse_panel_script, before any panel runs. The flaws are one per text: a top level that is
    // no object, a key "page", an answer "yes", an entry without a value, a "set" that is a
    // number, an index of 0 where controls count from 1, and a display of width 0.
    for (const char* text : {R"([])", R"({"page": []})", R"({"pages": [{"answer": "yes"}]})",
                             R"({"pages": [{"set": [{"label": "a"}]}]})", R"({"pages": [{"set": 3}]})",
                             R"({"pages": [{"set": [{"index": 0, "value": 1}]}]})",
                             R"({"display": {"width": 0, "height": 5}})"}) {
        EXPECT_THROW(jxhost::parse_panel_script(json::parse(text)), jxhost::HostError) << text;
    }
}

TEST(PanelHost, DefaultPlacementAndDisplay) {
    jx::Noise2Instance inst{};
    jx::shader_defaults(jx::noise2_parts, inst);
    json t = run_panel(jx::noise2_panel_activate, &inst, {{"display", {{"width", 800}, {"height", 600}}}});
    const json& p = t["pages"][0];
    // Centring on 800 by 600 gives 150 and 60 for a page of 500 by 480: (800 - 500) / 2 and (600 -
    // 480) / 2.
    EXPECT_EQ(p["x"], 150);
    EXPECT_EQ(p["y"], 60);
    // Controls the panel does not move sit at x 10, each one row below the one before.
    for (int i : {2, 3, 4, 5, 6, 8, 10}) {
        const json& c = control(p, i);
        const json& prev = control(p, i - 1);
        EXPECT_EQ(c["x"], 10) << i;
        // The row follows from the control created just before, even if that one was moved, as
        // with 7 before 8 and 9 before 10. A control at y 50 with height 20 puts the next one at
        // 50 + 20 + 4 = 74.
        EXPECT_EQ(c["y"].get<int>(), prev["y"].get<int>() + prev["height"].get<int>() + 4) << i;
    }
}

// Panels that misuse the services, for the host's strictness.
namespace misuse {
const jx::PanelServices* services(jx::HostGlobal g) { return jx::panel_lookup(g); }

// The page is created and destroyed properly, so the second opening is the one fault the host can
// report.
std::int32_t open_twice(std::int32_t, jx::HostGlobal g, void*, void*) {
    auto* s = services(g);
    void* page = s->create_page("Twice", s);
    s->open_page(page, 3);
    s->open_page(page, 3);
    s->destroy_page(page);
    return 0;
}
// No single call here is wrong. The fault shows only once the panel has returned with its page
// still alive.
std::int32_t left_open(std::int32_t, jx::HostGlobal g, void*, void*) {
    auto* s = services(g);
    s->create_page("Kept", s);
    return 0;
}
std::int32_t wrong_tag(std::int32_t, jx::HostGlobal g, void*, void*) {
    auto* s = services(g);
    void* page = s->create_page("Tags", s);
    jx::ControlDescription d{};
    d.kind = jx::control_num;
    jx::PanelControl* c = s->add_control(page, "NumControl", &d, "N: ");
    jx::ControlValue v{};
    // The control is a NumControl but the record is tagged as a real. The host is expected to name
    // both sides of the mismatch rather than convert 1.5.
    v.real = {jx::value_real, 0, 1.5};
    c->set(c, jx::attribute_value, &v);
    s->destroy_page(page);
    return 0;
}
// An activation is a plain function and these panels run with a null instance, so nested finds its
// host here. The test must set this before the run, and it points to a local of that test.
jxhost::PanelHost* running_host = nullptr;
std::int32_t nested(std::int32_t, jx::HostGlobal, void*, void*) {
    running_host->run(open_twice, nullptr);
    return 0;
}
// The handle is used after its page is gone. The expected message still names "Gone", so the host
// has to remember a page's title beyond its destruction.
std::int32_t after_destroy(std::int32_t, jx::HostGlobal g, void*, void*) {
    auto* s = services(g);
    void* page = s->create_page("Gone", s);
    s->destroy_page(page);
    s->open_page(page, 3);
    return 0;
}
}  // namespace misuse

TEST(PanelHost, MisuseIsReported) {
    struct Case {
        jx::ActivateFunction panel;
        const char* message;
    };
    const Case cases[] = {
        {misuse::open_twice, "page \"Twice\" was opened twice"},
        {misuse::left_open, "page \"Kept\" was never destroyed"},
        {misuse::wrong_tag, "set of control 1 \"N: \" (NumControl) from a real record"},
        {misuse::after_destroy, "open page on page \"Gone\" after it was destroyed"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each host is gone before the next one is made: two can
        // not exist at once, as the check after the loop shows.
        jxhost::PanelHost host;
        try {
            host.run(c.panel, nullptr);
            ADD_FAILURE() << "no fault for " << c.message;
        } catch (const jxhost::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    jxhost::PanelHost first;
    EXPECT_THROW(jxhost::PanelHost second, jxhost::HostError);
    misuse::running_host = &first;
    try {
        // The message must be the one about a running panel, not "opened twice": the inner panel
        // is refused before its own fault can arise.
        first.run(misuse::nested, nullptr);
        ADD_FAILURE() << "a panel inside a panel went unnoticed";
    } catch (const jxhost::HostError& e) {
        EXPECT_STREQ(e.what(), "a panel was started while another panel is running");
    }
    // The host is usable again afterwards.
    jx::Noise2Instance inst{};
    jx::shader_defaults(jx::noise2_parts, inst);
    EXPECT_EQ(first.run(jx::noise2_panel_activate, &inst), 0);
}

std::string edit(const std::string& args) {
    return jxtest::tool() + " edit --module " + jxtest::module_path() + " --shader JX_Noise2Shader " + args;
}

TEST(JxEdit, EditsStoredSettingsThroughTheScript) {
    const std::string dir = jxtest::temp_dir("edit");
    // The temporary stream closes at the end of this statement, so the script is completely
    // written before the tool reads it.
    std::ofstream(dir + "/script.json") << R"({"pages": [
        {"set": {"Random Seed: ": 99, "Noise Types: ": "Turbulence"}},
        {"set": {"fBm Octaves (1 to 12): ": 4.0, "Adjust Color ": false}}]})";
    auto r = jxtest::run_command(edit("--script " + dir + "/script.json --transcript " + dir + "/t.json --out " + dir +
                                      "/out.txt"));
    ASSERT_EQ(r.status, 0) << r.err;

    // The expected file is built without the panel: the same four values are set directly on a
    // default instance and saved as text. Comparing the whole text therefore also proves that no
    // other setting changed on the way through the pages.
    jxhost::ShaderInstance expected(jxtest::module(), "JX_Noise2Shader");
    auto* inst = static_cast<jx::Noise2Instance*>(expected.get());
    inst->noise.seed = 99;
    inst->noise_type = jx::noise2_turbulence;
    inst->noise.octaves = 4.0;
    inst->surface.adjust_color = 0;
    EXPECT_EQ(jxhost::read_settings_file(dir + "/out.txt"), expected.save_text() + "\n");

    std::ifstream in(dir + "/t.json");
    json t = json::parse(in);
    ASSERT_EQ(t["pages"].size(), 2u);
    EXPECT_EQ(t["pages"][0]["answer"], "ok");
    EXPECT_EQ(control(t["pages"][0], 5)["value"], 4444);  // as shown, before the script's edit

    // Feeding the result back with no script confirms every page unchanged.
    r = jxtest::run_command(edit("--settings " + dir + "/out.txt --out " + dir + "/again.txt"));
    ASSERT_EQ(r.status, 0) << r.err;
    // Comparing text with text shows that showing and confirming the values neither rounds nor
    // shifts them.
    EXPECT_EQ(jxhost::read_settings_file(dir + "/again.txt"), jxhost::read_settings_file(dir + "/out.txt"));
    std::filesystem::remove_all(dir);
}

// The text form keeps six decimals: a saved value it can not hold is named, and a value
// of more than 49 characters comes back whole.
TEST(JxEdit, SavingSaysWhichValuesTheTextFormLoses) {
    const std::string dir = jxtest::temp_dir("edit-lossy");
    jxhost::ShaderInstance shader(jxtest::module(), "JX_Noise2Shader");
    // The default settings must all survive the text form, so any warning further down is caused
    // by the values set next.
    EXPECT_TRUE(jxhost::save_settings_file(shader, dir + "/defaults.txt").empty());
    auto* inst = static_cast<jx::Noise2Instance*>(shader.get());
    // With six decimals 1e100 takes 101 digits, a point and 6 more, 108 characters, and -5e48
    // takes 57 with its sign. Both pass the 49 characters that the comment above speaks of.
    inst->noise_size[0] = 1e100;
    inst->noise_size[1] = -5e48;
    inst->min_threshold = 1e-7;
    // Saved as 0.987654, which is off by 0.000000321, about a third of a millionth of the value.
    inst->max_threshold = 0.987654321;  // kept to one part in a million: no warning
    const auto warnings = jxhost::save_settings_file(shader, dir + "/out.txt");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "settings file '" + dir + "/out.txt': value 17 (min_threshold = 1e-07) is saved as 0.000000, which loads "
                           "back as 0 (the text form keeps six decimals)");

    jxhost::ShaderInstance back(jxtest::module(), "JX_Noise2Shader");
    jxhost::load_settings_file(back, dir + "/out.txt");
    const auto* loaded = static_cast<const jx::Noise2Instance*>(back.get());
    // Doubles of this size are whole numbers, so the six decimals lose nothing and exact equality
    // can be asked for.
    EXPECT_EQ(loaded->noise_size[0], 1e100);
    EXPECT_EQ(loaded->noise_size[1], -5e48);
    EXPECT_EQ(loaded->min_threshold, 0.0);
    std::filesystem::remove_all(dir);
}

TEST(JxEdit, BadScriptFailsWithoutOutputButWithItsTranscript) {
    const std::string dir = jxtest::temp_dir("edit-bad");
    std::ofstream(dir + "/script.json") << R"({"pages": [{"set": {"Colour: ": 1}}]})";
    auto r = jxtest::run_command(
        edit("--script " + dir + "/script.json --transcript " + dir + "/t.json --out " + dir + "/out.txt"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("jx edit: script page 1 (\"JXNoise Parameters (Page 1)\"): no control labelled \"Colour: \""),
              std::string::npos)
        << r.err;
    // A failed edit must not leave a settings file that could be taken for a result.
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.txt"));
    // The transcript shows the page the script was wrong about, to mend it by.
    std::ifstream in(dir + "/t.json");
    ASSERT_TRUE(in) << "no transcript";
    json t = json::parse(in);
    // Stops the test here if there is no page, since the next line reads the first one.
    ASSERT_GE(t["pages"].size(), 1u);
    EXPECT_EQ(t["pages"][0]["title"], "JXNoise Parameters (Page 1)");
    std::filesystem::remove_all(dir);
}

}  // namespace
