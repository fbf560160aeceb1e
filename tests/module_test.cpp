// The descriptor, the export table and the handler activation, seen from a loading host.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "frame/module.h"
#include "host/host_services.h"
#include "tests/test_support.h"

namespace {

// These tests reach the shared module through its descriptor, as a host does, and follow it from
// fixed header words to the server table and on to each handler's activate function. The table has
// no stored length, so every walk stops at the entry whose class name is null. Activation fills a
// table of function pointers supplied by the caller, and the requested version decides whether it
// is filled at all and whether the description slot is written.
TEST(Module, DescriptorAndStartup) {
    const jx::ModuleInfo& info = jxtest::module().info();
    EXPECT_EQ(info.sync_word, 0x04121994u);
    EXPECT_EQ(info.descriptor_version, 2u);
    EXPECT_EQ(info.machine_word, 0x300u);
    EXPECT_EQ(info.startup(), 4);
    info.shutdown(4);  // does nothing, must not fail
}

TEST(Module, ExportsOnlyTheDescriptor) {
    // nm prints the dynamic symbols the library defines, one per line as address, kind and name.
    // The kind D is global initialized data.
    auto r = jxtest::run_command("nm -D --defined-only " + jxtest::module_path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    std::istringstream lines(r.out);
    std::string addr, kind, name;
    while (lines >> addr >> kind >> name) names.insert(kind + " " + name);
    // Comparing whole sets makes an additional exported symbol fail just as a missing descriptor
    // does.
    EXPECT_EQ(names, (std::set<std::string>{"D _mod_descrip"}));
}

TEST(Module, ServerTableEndsWithZeroEntryAndPairsNames) {
    const jx::ServerEntry* e = jxtest::module().info().servers;
    int count = 0;
    // The loop leaves e on the closing entry, which the checks after it then inspect.
    for (; e->class_name; ++e, ++count) {
        ASSERT_NE(e->server_name, nullptr);
        ASSERT_NE(e->activate, nullptr);
        EXPECT_TRUE(std::strcmp(e->class_name, "ShaderHandler") == 0 ||
                    std::strcmp(e->class_name, "ShaderInterface") == 0);
        EXPECT_EQ(std::strncmp(e->server_name, "JX_", 3), 0);
    }
    EXPECT_EQ(e->server_name, nullptr);
    EXPECT_EQ(e->activate, nullptr);
    EXPECT_GE(count, 1);
    // Eight shaders with at most a handler and a panel each give the limit of 16.
    EXPECT_LE(count, 16);
}

TEST(Module, ServerOrderFollowsTheShaderList) {
    static const char* const order[] = {"JX_Brick2Shader", "JX_BumpyShader",  "JX_CellsShader", "JX_Noise2Shader",
                                        "JX_RainShader",   "JX_RivetsShader", "JX_Scale2Shader", "JX_Shingle2Shader"};
    // An unknown name gets -1, which is also the starting value of last, so the range check in the
    // loop must come before the comparison.
    auto rank = [](const char* name) {
        for (int i = 0; i < 8; ++i)
            if (std::strcmp(order[i], name) == 0) return i;
        return -1;
    };
    // Ranks may skip shaders but never go back. An equal rank is accepted once, directly after a
    // handler; a third entry would find last_was_handler false and fail.
    int last = -1;
    bool last_was_handler = false;
    for (const jx::ServerEntry* e = jxtest::module().info().servers; e->class_name; ++e) {
        int r = rank(e->server_name);
        ASSERT_GE(r, 0) << e->server_name;
        bool handler = std::strcmp(e->class_name, "ShaderHandler") == 0;
        if (r == last) {
            // The same shader twice: handler first, then its panel.
            EXPECT_TRUE(last_was_handler && !handler) << e->server_name;
        } else {
            EXPECT_GT(r, last) << e->server_name;
        }
        last = r;
        last_was_handler = handler;
    }
}

TEST(Module, HandlerActivationChecksVersionAndDescriptionSlot) {
    for (const std::string& name : jxtest::module().servers(jx::class_shader_handler)) {
        SCOPED_TRACE(name);
        const jx::ServerEntry* e = jxtest::module().find(jx::class_shader_handler, name);
        // The marker is only compared, never called or dereferenced.
        void* const marker = reinterpret_cast<void*>(0x1234);
        for (int version : {0, 3, -1}) {
            jx::ShaderHandlerTable t;
            // A non-zero fill pattern also reveals a refused activation that merely cleared the
            // table.
            std::memset(&t, 0x5a, sizeof t);
            jx::ShaderHandlerTable before = t;
            EXPECT_EQ(e->activate(version, jxhost::host_global, &t, nullptr), 1);
            EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
        }
        jx::ShaderHandlerTable t{};
        t.description = reinterpret_cast<const char* (*)()>(marker);
        // Version 1 fills the other slots but must leave description as the caller set it; version
        // 2 below fills that one too.
        EXPECT_EQ(e->activate(1, jxhost::host_global, &t, nullptr), 0);
        EXPECT_EQ(reinterpret_cast<void*>(t.description), marker);
        EXPECT_NE(t.create, nullptr);
        EXPECT_NE(t.flags, nullptr);
        jx::ShaderHandlerTable t2{};
        EXPECT_EQ(e->activate(2, jxhost::host_global, &t2, nullptr), 0);
        // Viewing the zeroed table as an array of pointers lets a slot left empty be reported by
        // its position.
        void* const* slots = reinterpret_cast<void* const*>(&t2);
        for (int i = 0; i < 11; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
    }
}

}  // namespace
