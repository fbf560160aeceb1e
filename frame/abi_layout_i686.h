// Byte layouts of the host's 32-bit x86 interface, checked where they are real.
//
// On the 64-bit native build the pointer slots are 8 bytes wide and these sizes do not
// apply; the Windows DLL must match the host's records byte for byte, so every record
// the host and the module share is pinned down here. Included at the end of module.h,
// so the descriptor's own translation unit checks it in every i686 build.
#pragma once

#include "frame/module.h"
#include "frame/panel_frame.h"
#include "frame/settings_stream.h"
#include "frame/shader_handler.h"

#if defined(_WIN32) && !defined(_WIN64)

#include <cstddef>

namespace jx::abi_i686 {

static_assert(sizeof(void*) == 4 && sizeof(void (*)()) == 4, "i686 pointers are 32-bit slots");

static_assert(sizeof(ModuleInfo) == 24);
static_assert(offsetof(ModuleInfo, sync_word) == 0);
static_assert(offsetof(ModuleInfo, descriptor_version) == 4);
static_assert(offsetof(ModuleInfo, machine_word) == 8);
static_assert(offsetof(ModuleInfo, startup) == 12);
static_assert(offsetof(ModuleInfo, shutdown) == 16);
static_assert(offsetof(ModuleInfo, servers) == 20);

static_assert(sizeof(ServerEntry) == 12);
static_assert(offsetof(ServerEntry, class_name) == 0);
static_assert(offsetof(ServerEntry, server_name) == 4);
static_assert(offsetof(ServerEntry, activate) == 8);

static_assert(sizeof(SaveState) == 12);
static_assert(offsetof(SaveState, text_mode) == 0);
static_assert(offsetof(SaveState, stream_handle) == 4);
static_assert(offsetof(SaveState, write_bytes) == 8);
static_assert(sizeof(LoadState) == 12);
static_assert(offsetof(LoadState, text_mode) == 0);
static_assert(offsetof(LoadState, stream_handle) == 4);
static_assert(offsetof(LoadState, read_bytes) == 8);

// Eleven 4-byte slots in the host's order; a version-1 host's table ends before description.
static_assert(sizeof(ShaderHandlerTable) == 44);
static_assert(offsetof(ShaderHandlerTable, create) == 0);
static_assert(offsetof(ShaderHandlerTable, destroy) == 4);
static_assert(offsetof(ShaderHandlerTable, copy) == 8);
static_assert(offsetof(ShaderHandlerTable, load) == 12);
static_assert(offsetof(ShaderHandlerTable, save) == 16);
static_assert(offsetof(ShaderHandlerTable, init) == 20);
static_assert(offsetof(ShaderHandlerTable, cleanup) == 24);
static_assert(offsetof(ShaderHandlerTable, new_time) == 28);
static_assert(offsetof(ShaderHandlerTable, evaluate) == 32);
static_assert(offsetof(ShaderHandlerTable, flags) == 36);
static_assert(offsetof(ShaderHandlerTable, description) == 40);

// ShadeSample's offsets are asserted beside its definition for both targets; on i686 the
// doubles must also sit on 8-byte boundaries as the host's compiler lays them out.
static_assert(alignof(ShadeSample) == 8);

// The panels' value record: tag at 0; text 4, length 8; integer 4; real 8; integer
// triple 4, 8, 12; real triple 8, 16, 24; 40 bytes in all.
static_assert(sizeof(ControlValue) == 40);
static_assert(offsetof(ControlValue, tag) == 0);
static_assert(offsetof(ControlValue, string) == 0 && offsetof(ControlString, text) == 4 &&
              offsetof(ControlString, length) == 8);
static_assert(offsetof(ControlValue, integer) == 0 && offsetof(ControlInteger, value) == 4);
static_assert(offsetof(ControlValue, real) == 0 && offsetof(ControlReal, value) == 8);
static_assert(offsetof(ControlValue, integer3) == 0 && offsetof(ControlInteger3, value) == 4 &&
              sizeof(ControlInteger3::value) == 12);
static_assert(offsetof(ControlValue, real3) == 0 && offsetof(ControlReal3, value) == 8 &&
              sizeof(ControlReal3::value) == 24);

}  // namespace jx::abi_i686

#endif
