// Shading records built as a renderer builds them.
#pragma once

#include "frame/plugin_abi.h"

namespace jxhost {

// Incoming channels of a plain grey material, identity transforms, the normal +Z,
// spot size 0.001: the defaults of `jx probe`.
jx::ShadeSample default_sample();

void set_identity(double m[9]);

}  // namespace jxhost
