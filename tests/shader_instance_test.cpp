// The host's instance wrapper refuses a calling order the module can not take.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "host/shade_sample.h"
#include "host/shader_instance.h"
#include "tests/test_support.h"

namespace {

using jxhost::HostError;
using jxhost::ShaderInstance;

// Runs `call` and answers the message of the HostError it throws ("" when none).
template <typename Call>
std::string host_error(Call call) {
    try {
        call();
    } catch (const HostError& e) {
        return e.what();
    }
    return "";
}

TEST(ShaderInstance, EvaluateIsRefusedUntilInitAndAgainAfterALoad) {
    ShaderInstance s(jxtest::module(), "JX_Noise2Shader");
    jx::ShadeSample sample = jxhost::default_sample();
    EXPECT_NE(host_error([&] { s.evaluate(sample); }).find("before init"), std::string::npos);
    s.init();
    EXPECT_EQ(host_error([&] { s.evaluate(sample); }), "");
    s.load_text(s.save_text());
    EXPECT_NE(host_error([&] { s.evaluate(sample); }).find("before init"), std::string::npos);
}

TEST(ShaderInstance, AnInitWhileAnotherRunsIsRefusedOnAnyThreadAndReachesNoModule) {
    ShaderInstance a(jxtest::module(), "JX_CellsShader");
    ShaderInstance b(jxtest::module(), "JX_CellsShader");
    {
        const jxhost::InitInProgress running(a.server_name());
        EXPECT_NE(host_error([&] { a.init(); }).find("while another init is running"), std::string::npos);
        std::string other_thread;
        std::thread t([&] { other_thread = host_error([&] { b.init(); }); });
        t.join();
        EXPECT_NE(other_thread.find("JX_CellsShader called while another init is running"), std::string::npos);
        // A refused init leaves the guard with the init that holds it.
        EXPECT_NE(host_error([&] { b.init(); }), "");
        EXPECT_FALSE(b.initialized());
    }
    EXPECT_EQ(host_error([&] { b.init(); }), "");
    EXPECT_EQ(host_error([&] { a.init(); }), "");
}

}  // namespace
