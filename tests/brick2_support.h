// Small helpers shared by the brick shader's tests: an owned, initialised
// instance and one evaluated sample.
#pragma once

#include <memory>

#include "host/shade_sample.h"
#include "shaders/brick2/brick2.h"
#include "tests/test_support.h"

namespace brick2_test {

struct Release {
    void operator()(jx::Brick2Instance* p) const { jx::handler_destroy(p); }
};
using Owned = std::unique_ptr<jx::Brick2Instance, Release>;

inline Owned make_brick() {
    jx::error_text err = nullptr;
    Owned inst(static_cast<jx::Brick2Instance*>(jxtest::handler(jx::brick2_handler_activate).create(&err)));
    return inst;
}

// The plain wall the layout examples are drawn on: defaults, no chipping.
inline Owned plain_wall() {
    Owned inst = make_brick();
    inst->use_chipping = 0;
    jx::brick2_init(inst.get());
    return inst;
}

inline jx::ShadeSample sample_at(double x, double y, double z = 0) {
    jx::ShadeSample s = jxhost::default_sample();
    s.object_position[0] = x;
    s.object_position[1] = y;
    s.object_position[2] = z;
    return s;
}

inline jx::ShadeSample shade(jx::Brick2Instance& inst, jx::ShadeSample s) {
    jx::brick2_evaluate(&inst, &s);
    return s;
}

}  // namespace brick2_test
