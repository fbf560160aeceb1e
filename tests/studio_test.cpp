// The studio's parts below the browser: a panel answered page by page, the replay inside
// an open page, the edit session over the real module, and the preview worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/image_metadata.h"
#include "host/module_loader.h"
#include "host/panel_host.h"
#include "host/renderer.h"
#include "host/shader_instance.h"
#include "host/studio/preview.h"
#include "host/studio/session.h"
#include "tests/test_support.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Runs shader panels, the edit session and the preview worker against one module, opened on first
// use and shared by the tests here. Settings are compared as saved text and pictures as encoded
// PNG bytes, so a check covers the whole result and not a single field. The text a scripted run
// gives is the reference: the same edits made through a page responder or through a session must
// end in the same string. Session tests go through a fixed cycle of starting the panel, waiting
// for a page, setting values and answering, with a wait after each answer because the panel moves
// on by itself.
const jxhost::Module& module() {
    static const jxhost::Module m = jxhost::Module::open(jxtest::module_path());
    return m;
}

jx::ActivateFunction noise_panel() {
    return module().find(jx::class_shader_interface, "JX_Noise2Shader")->activate;
}

// What `jx edit` makes of the defaults with `script`.
std::string scripted(const std::string& shader, const json& script) {
    jxhost::ShaderInstance s(module(), shader);
    // The host lives only as long as this call, so it is gone before the caller installs its own.
    jxhost::PanelHost host(jxhost::parse_panel_script(script));
    EXPECT_EQ(host.run(module().find(jx::class_shader_interface, shader)->activate, s.get()), 0);
    return s.save_text();
}

// Two pages of edits shared by the responder and session tests. Indices count from 1 within a
// page, so index 1 is the record's controls[0].
const json noise_edits = {{"pages", {{{"set", json::array({{{"index", 1}, {"value", 7}}, {{"index", 5}, {"value", 99}}})}},
                                     {{"set", json::array({{{"index", 22}, {"value", 4.0}}})}}}}};

TEST(PanelResponder, AnswersPagesAsAScriptWouldAndMayReplayInside) {
    const std::string expected = scripted("JX_Noise2Shader", noise_edits);
    jxhost::ShaderInstance live(module(), "JX_Noise2Shader");
    // Copied before the run, because the open page edits the live instance and each replay has to
    // begin from unedited settings.
    const jxhost::ShaderInstance start(live);
    std::vector<std::string> titles, replayed;
    jxhost::PanelHost host([&](jxhost::OpenPage& page) {
        const json record = page.record();
        titles.push_back(record["title"]);
        // The title was pushed just above, so size() - 1 is the number of this page from 0: the
        // first call takes pages[0], the second pages[1].
        const json& edits = noise_edits["pages"][titles.size() - 1]["set"];
        std::vector<std::string> advice;
        for (const json& e : edits) EXPECT_EQ(page.set({"", e["index"], e["value"]}, advice), "");
        // Reading the record again shows that the edit is already visible while the page is open:
        // on page one, controls[0] must now hold 7.
        EXPECT_EQ(page.record()["controls"][edits[0]["index"].get<int>() - 1]["value"], edits[0]["value"]);
        // The same panel on a copy, from inside this page: what confirming it now would give.
        jxhost::ShaderInstance copy(start);
        // The replay script holds the pages answered so far, this one included: one page on the
        // first call, two on the second. A script that ends early must still let the panel finish
        // with 0.
        jxhost::PanelScript script = jxhost::parse_panel_script(
            {{"pages", json(noise_edits["pages"].begin(), noise_edits["pages"].begin() + static_cast<long>(titles.size()))}});
        jxhost::PanelHost nested(std::move(script));
        EXPECT_EQ(nested.run(noise_panel(), copy.get()), 0);
        replayed.push_back(copy.save_text());
        return true;
    });
    EXPECT_EQ(host.run(noise_panel(), live.get()), 0);
    EXPECT_EQ(titles, (std::vector<std::string>{"JXNoise Parameters (Page 1)", "JXNoise Parameters (Page 2)"}));
    EXPECT_EQ(live.save_text(), expected);
    ASSERT_EQ(replayed.size(), 2u);
    // Only the second replay has both pages' edits, so it matches the finished run. The first
    // lacks the value 4.0 of page two and must differ.
    EXPECT_EQ(replayed[1], live.save_text());
    EXPECT_NE(replayed[0], replayed[1]);
}

TEST(PanelResponder, StaysStrictOutsideItsPage) {
    jxhost::ShaderInstance live(module(), "JX_Noise2Shader");
    std::string from_other_thread;
    std::string fault;
    jxhost::PanelHost host([&](jxhost::OpenPage& page) {
        // A host built inside an open page is accepted on the page's own thread, as the nested
        // replay shows, but from another thread it must be refused. The exception is caught inside
        // the thread, since one that escaped would end the process.
        std::thread other([&] {
            try {
                jxhost::PanelHost second;
            } catch (const jxhost::HostError& e) {
                from_other_thread = e.what();
            }
        });
        // Joined before going on, so from_other_thread is written before anyone reads it.
        other.join();
        std::vector<std::string> advice;
        // The refusal shows up twice: as the text returned here, and as a HostError out of run()
        // that names the control. The live settings must then equal those of a new instance.
        fault = page.set({"", 5, "many"}, advice);
        return true;  // a fault cancels all the same
    });
    try {
        host.run(noise_panel(), live.get());
        ADD_FAILURE() << "a refused value is an error of the run";
    } catch (const jxhost::HostError& e) {
        EXPECT_NE(std::string(e.what()).find("Random Seed"), std::string::npos) << e.what();
    }
    EXPECT_EQ(from_other_thread, "a panel host is already installed");
    EXPECT_NE(fault.find("takes a 32-bit integer"), std::string::npos) << fault;
    EXPECT_EQ(live.save_text(), jxhost::ShaderInstance(module(), "JX_Noise2Shader").save_text());
}

// Waits for the session's open page (or the panel's end) and answers its state.
json next_state(jxhost::studio::Session& s, std::uint64_t after) {
    // Up to 100 waits of 100 ms, about ten seconds in all. Each round passes on the revision just
    // seen, so a state with no page yet is not examined again and again. An ended panel also
    // returns, which is why callers check either the page or the editing flag.
    for (int i = 0; i < 100; ++i) {
        json st = s.wait_state(after, 100ms);
        if (!st["page"].is_null() || !st["editing"].get<bool>()) return st;
        after = st["revision"];
    }
    ADD_FAILURE() << "no page opened";
    return s.state();
}

TEST(StudioSession, EditsCancelsAndRefusesAsThePageIsAnswered) {
    const std::string defaults = jxhost::ShaderInstance(module(), "JX_Noise2Shader").save_text();
    const std::string expected = scripted("JX_Noise2Shader", noise_edits);
    jxhost::studio::Session s(module(), "JX_Noise2Shader", nullptr);
    std::vector<std::string> advice;

    // Cancelled: nothing changes, though the preview followed the page.
    s.start_panel();
    json st = next_state(s, 0);
    EXPECT_EQ(st["page"]["title"], "JXNoise Parameters (Page 1)");
    EXPECT_EQ(s.set({{"index", 5}, {"value", 123}}, advice), "");
    // The preview copy carries the open page's edit at once, while the settings text is refused
    // until the panel has ended.
    EXPECT_NE(s.preview_copy()->save_text(), defaults);
    EXPECT_THROW(s.settings_text(), jxhost::HostError);
    EXPECT_TRUE(s.answer(false));
    EXPECT_EQ(next_state(s, s.state()["revision"])["editing"], false);
    EXPECT_EQ(s.settings_text(), defaults);
    EXPECT_EQ(s.preview_copy()->save_text(), defaults);

    // Confirmed through both pages: what the script gives.
    s.start_panel();
    next_state(s, s.state()["revision"]);
    for (const json& e : noise_edits["pages"][0]["set"]) EXPECT_EQ(s.set(e, advice), "");
    EXPECT_TRUE(s.answer(true));
    // Waiting from revision 0 accepts whatever state is current, so this relies on answer() having
    // retired page one before it returns. Otherwise the title below would still be that of page
    // one.
    st = next_state(s, 0);
    EXPECT_EQ(st["page"]["title"], "JXNoise Parameters (Page 2)");
    EXPECT_EQ(s.set(noise_edits["pages"][1]["set"][0], advice), "");
    EXPECT_EQ(s.preview_copy()->save_text(), expected);
    EXPECT_TRUE(s.answer(true));
    EXPECT_EQ(next_state(s, 0)["editing"], false);
    const std::string edited = s.settings_text();
    EXPECT_EQ(edited, expected);

    // What a browser may send: the page says why and cancels, the settings stay.
    const json bad[] = {{{"index", 5}, {"value", "many"}}, {{"index", 400}, {"value", 1}}, {{"value", 1}},
                        {{"index", 6}, {"value", nullptr}}, json::array()};
    // In turn: a wrong type, an index beyond the page, no index, a null value, and something that
    // is not an object. The comparison is with the confirmed text from above and not the defaults,
    // so a refusal that reset the settings would be caught too.
    for (const json& b : bad) {
        s.start_panel();
        next_state(s, s.state()["revision"]);
        EXPECT_NE(s.set(b, advice), "") << b;
        st = next_state(s, 0);
        if (st["editing"].get<bool>()) s.answer(false);  // malformed: refused before the page saw it
        EXPECT_EQ(next_state(s, 0)["editing"], false);
        EXPECT_EQ(s.settings_text(), edited) << b;
    }
    EXPECT_FALSE(s.answer(true)) << "no page is open";
}

TEST(StudioSession, ClosingWithAPageOpenUnwindsThePanel) {
    auto s = std::make_unique<jxhost::studio::Session>(module(), "JX_Brick2Shader", nullptr);
    s->start_panel();
    EXPECT_EQ(next_state(*s, 0)["page"]["title"], "Brick Parameters");
    // The panel is still waiting for an answer here. The destructor has to release it, or this
    // line would never return.
    s.reset();  // returns only once the module has unwound
}

TEST(StudioPreview, RendersTheNewestRequestCoarseThenFull) {
    jxhost::ShaderInstance shader(module(), "JX_CellsShader");
    jxhost::studio::View view;
    view.size = 32;
    view.scene = "cube";
    jxhost::studio::Preview p;
    // The worker gets its own copy, so the shader here stays unprepared and can be used again for
    // the reference picture and the second request.
    p.request(std::make_unique<jxhost::ShaderInstance>(shader), view);
    // Passing the last sequence number asks for something newer, so the loop steps over the coarse
    // result until the full one arrives.
    json r = p.wait(0, 10s);
    while (r["stage"] != "full") r = p.wait(r["seq"], 10s);
    EXPECT_EQ(r["message"], "");
    EXPECT_EQ(r["width"], 32);

    jxhost::ShaderInstance prepared(shader);
    // The reference follows the worker's steps by hand. The PNG holds the settings text as well as
    // the pixels, so both must agree for the bytes to match, and the view's untouched sample count
    // must amount to the 1 set below.
    jxhost::studio::prepare(prepared, view);
    jxhost::RenderOptions o;
    o.shape = jxhost::Shape::cube;
    o.size = 32;
    o.samples = 1;
    jxhost::Picture expected = jxhost::render(prepared, o);
    expected.text = jxhost::metadata_entries({"JX_CellsShader", prepared.save_text(), jxhost::tool_version()});
    EXPECT_EQ(p.png(), jxhost::encode_png(expected));

    view.scene = "colour.png";
    // A scene this shader cannot supply comes back as a message in the result, not as an exception
    // in the caller.
    p.request(std::make_unique<jxhost::ShaderInstance>(shader), view);
    r = p.wait(r["seq"], 10s);
    EXPECT_NE(r["message"].get<std::string>().find("writes no map colour.png"), std::string::npos) << r;
}

TEST(StudioPreview, AnAbandonedRenderStopsBetweenRows) {
    jxhost::ShaderInstance shader(module(), "JX_Noise2Shader");
    shader.init();
    jxhost::RenderOptions o;
    // Raised before rendering starts, so the outcome does not depend on timing between threads.
    std::atomic<bool> abandon{true};
    o.abandon = &abandon;
    EXPECT_THROW(jxhost::render(shader, o), jxhost::RenderAbandoned);
}

TEST(StudioPreview, ViewsOutOfBoundsAreRefused) {
    // Not an object, sizes too small and too large, a fractional count, a time that is not a
    // number, an unknown scene and an unknown key.
    for (const char* text : {R"([])", R"({"size": 0})", R"({"size": 100000})", R"({"samples": 1.5})",
                             R"({"time": "now"})", R"({"scene": "teapot"})", R"({"zoom": 2})"}) {
        EXPECT_THROW(jxhost::studio::parse_view(json::parse(text)), jxhost::HostError) << text;
    }
    const jxhost::studio::View v = jxhost::studio::parse_view(json::parse(R"({"scene": "flat", "size": 64, "time": 1.5})"));
    EXPECT_EQ(v.scene, "flat");
    EXPECT_EQ(v.size, 64);
    EXPECT_EQ(v.time, 1.5);
}

}  // namespace
