/* The plug-in interface: every record the host and this module exchange, in the host's
 * byte layout, and the contract of every slot. A host needs this header alone.
 *
 * The host loads the library, reads the data symbol `_mod_descrip`, checks its sync
 * word and descriptor version, calls startup, walks the server table to its all-zero
 * entry and activates servers by class and name:
 *
 *     const ModuleInfo* m = (const ModuleInfo*)dlsym(library, "_mod_descrip");
 *     if (m->sync_word != JX_MODULE_SYNC_WORD) ... not a module of this host
 *     m->startup();
 *     for (const ServerEntry* e = m->servers; e->class_name; ++e)
 *         if (strcmp(e->class_name, JX_CLASS_SHADER_HANDLER) == 0)
 *             e->activate(2, host_global, &table, NULL);
 *
 * What holds for every slot unless its comment says otherwise:
 * - Ownership. What the module hands out (the descriptor, the server table, every text)
 *   is constant data of the module, valid until the library is unloaded and never freed
 *   by the host. Records the host passes in (tables to fill, samples, stream states,
 *   service tables) stay the host's; the module keeps no pointer into them after the
 *   call returns, and writes only what the slot's comment names.
 * - Failure. A slot that returns error_text answers null for success; the module reports
 *   nothing else and never stops the process. Damaged stored settings and hostile
 *   samples are taken as they come.
 * - Threads. The module starts no threads and takes no locks; each slot says what may
 *   run at the same time as it.
 *
 * Word widths: on the host's 32-bit x86 every integer word and every pointer slot is 4
 * bytes and the sizes checked at the end of this file apply; on a 64-bit build pointers
 * widen and the records keep their order (ShadeSample keeps its byte offsets).
 *
 * Compiles as C (C11 or later) and as C++; in C++ the names are in namespace jx.
 */
#ifndef JX_FRAME_PLUGIN_ABI_H
#define JX_FRAME_PLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define JX_ABI_ENUM(name) enum name : int32_t
#define JX_ABI_CHECK(condition, message) static_assert(condition, message)
#define JX_ABI_ALIGNOF(type) alignof(type)
#else
#define JX_ABI_ENUM(name) enum name
#define JX_ABI_CHECK(condition, message) _Static_assert(condition, message)
#define JX_ABI_ALIGNOF(type) _Alignof(type)
#endif

/* ---- constants --------------------------------------------------------------------- */

#define JX_MODULE_SYNC_WORD 0x04121994u      /* ModuleInfo.sync_word */
#define JX_MODULE_DESCRIPTOR_VERSION 2u      /* ModuleInfo.descriptor_version */
#define JX_MODULE_MACHINE_WORD 0x300u        /* ModuleInfo.machine_word: 32-bit x86 */
#define JX_MODULE_TOKEN 4                    /* what startup returns */
#define JX_CLASS_SHADER_HANDLER "ShaderHandler"
#define JX_CLASS_SHADER_INTERFACE "ShaderInterface"
#define JX_SERVICE_PANELS "LWPanelServices"  /* PanelServices, looked up by every panel */
#define JX_SERVICE_ITEM_INFO "LW Item Info 2" /* asked for by one handler, never called */
#define JX_STREAM_TEXT_READ_LENGTH 400       /* bytes of one text read (see LoadState) */
#define JX_PANEL_OPEN_FLAGS 3                /* the flag word of open_page; the host's */

#ifdef __cplusplus
namespace jx {

inline constexpr uint32_t module_sync_word = JX_MODULE_SYNC_WORD;
inline constexpr uint32_t module_descriptor_version = JX_MODULE_DESCRIPTOR_VERSION;
inline constexpr uint32_t module_machine_word = JX_MODULE_MACHINE_WORD;
inline constexpr int32_t module_token = JX_MODULE_TOKEN;
inline constexpr const char* class_shader_handler = JX_CLASS_SHADER_HANDLER;
inline constexpr const char* class_shader_interface = JX_CLASS_SHADER_INTERFACE;
inline constexpr const char* panel_services_name = JX_SERVICE_PANELS;
inline constexpr const char* item_info_service_name = JX_SERVICE_ITEM_INFO;
inline constexpr int32_t stream_text_read_length = JX_STREAM_TEXT_READ_LENGTH;
inline constexpr int32_t panel_open_flags = JX_PANEL_OPEN_FLAGS;
#endif

/* ---- the descriptor and the server table --------------------------------------------- */

/* Null for success, else a message that is constant data of the module. */
typedef const char* error_text;

/* The host's global lookup, passed to every activation: the service table of that name,
 * owned by the host and valid at least until the activation returns, or null when the
 * host has none. The module passes use = 0 and calls it only while an activation runs,
 * from the activation's thread. */
typedef void* (*HostGlobal)(const char* name, int32_t use);

/* Every activation's answer. */
JX_ABI_ENUM(ActivateResult){
    activate_ok = 0,
    activate_bad_version = 1, /* version is not 1 or 2; nothing was touched */
    activate_no_service = 2,  /* a service the activation needs is missing */
};

/* One shape for every server. Called any number of times, in any order, between startup
 * and shutdown; server_data is never read.
 * - "ShaderHandler": local is the host's ShaderHandlerTable, which the activation fills
 *   (version 1 leaves its description slot as the host gave it). Touches nothing else,
 *   so handler activations may run at the same time as anything. One handler answers
 *   activate_no_service, with its table filled, when the host lacks
 *   JX_SERVICE_ITEM_INFO.
 * - "ShaderInterface": local is an instance that this shader's create returned. Runs
 *   the shader's settings pages modally on it (JX_SERVICE_PANELS) and answers
 *   activate_ok whether the user confirmed or cancelled; activate_no_service, with the
 *   instance unchanged, when the host has no panel services. Confirmed settings reach
 *   evaluate after the next init. The pages share module-wide value records: one panel
 *   activation at a time, and none while any other slot runs on its instance. */
typedef int32_t (*ActivateFunction)(int32_t version, HostGlobal global, void* local, void* server_data);

typedef struct ServerEntry {
    const char* class_name;  /* JX_CLASS_SHADER_HANDLER or JX_CLASS_SHADER_INTERFACE */
    const char* server_name; /* "JX_Brick2Shader", ...: both servers of a shader share it */
    ActivateFunction activate;
} ServerEntry;

/* The record exported as `_mod_descrip`, the module's only symbol. */
typedef struct ModuleInfo {
    uint32_t sync_word;          /* JX_MODULE_SYNC_WORD */
    uint32_t descriptor_version; /* JX_MODULE_DESCRIPTOR_VERSION */
    uint32_t machine_word;       /* JX_MODULE_MACHINE_WORD */
    /* Once, after loading and before any activation: answers JX_MODULE_TOKEN. Allocates
     * nothing and can not fail. */
    int32_t (*startup)(void);
    /* Once, after the last instance is destroyed and before unloading. Does nothing. */
    void (*shutdown)(int32_t module_token);
    /* The servers in the host's listing order, ended by an entry of three nulls. */
    const ServerEntry* servers;
} ModuleInfo;

/* ---- the settings stream --------------------------------------------------------------- */

/* The host's transfer function: moves `length` bytes between the buffer and the stream
 * behind stream_handle. The buffer is the module's and lives only during the call. The
 * result is not used, so a short or failed transfer goes unnoticed. */
typedef int32_t (*StreamTransfer)(void* stream_handle, void* buffer, int32_t length);

/* Handed to save. The module calls write_bytes once per value, in order: the version
 * first, then every setting. Text (text_mode non-zero): the value's text, " %ld" or
 * " %lf", and its NUL, with length counting the NUL. Binary: 4 or 8 bytes, big-endian. */
typedef struct SaveState {
    int32_t text_mode;
    void* stream_handle; /* opaque to the module, handed back on every call */
    StreamTransfer write_bytes;
} SaveState;

/* Handed to load. The module calls read_bytes once per value, in the order save writes
 * them, with a buffer of 4 or 8 bytes (binary, big-endian) or, for text, of
 * JX_STREAM_TEXT_READ_LENGTH bytes, into which the host puts one token; the value is the
 * text up to the first NUL or the end of the buffer. The buffer holds the longest text
 * a save writes (the fixed-point digits of the largest double, 318 characters), so every
 * saved value reads back whole; a value of fewer than 50 characters reads as it always
 * did. A value the host does not deliver, or text that is not a number, loads as 0. */
typedef struct LoadState {
    int32_t text_mode;
    void* stream_handle;
    StreamTransfer read_bytes;
} LoadState;

/* ---- the shading sample ------------------------------------------------------------------ */

/* The host's record of one shading sample; only the fields named are used, at the host's
 * byte offsets. evaluate reads the geometry and the incoming channels and writes only
 * channels its flags name. Matrices are nine doubles, row after row, applied to a row
 * vector. */
typedef struct ShadeSample {
    double reserved_0[1];        /* 0 */
    double object_position[3];   /* 8: the sample in object coordinates */
    double reserved_32[6];       /* 32 */
    double spot_size;            /* 80: size of the shaded spot, object units */
    double reserved_88[5];       /* 88 */
    double object_transform[9];  /* 128: object -> world rotation */
    double world_transform[9];   /* 200: world -> object rotation */
    double reserved_272[1];      /* 272 */
    double world_normal[3];      /* 280: unit length after any bump */
    double color[3];             /* 304: red, green, blue, nominally 0 to 1 */
    double luminous;             /* 328 */
    double diffuse;              /* 336 */
    double specular;             /* 344 */
    double mirror;               /* 352 */
    double transparency;         /* 360 */
    double refraction_index;     /* 368 */
    double roughness;            /* 376 */
} ShadeSample;

/* Bit k of a shader's flags: evaluate may change the k-th channel of ShadeSample. */
JX_ABI_ENUM(ChannelFlag){
    channel_world_normal = 1,
    channel_color = 2,
    channel_luminous = 4,
    channel_diffuse = 8,
    channel_specular = 16,
    channel_mirror = 32,
    channel_transparency = 64,
    channel_refraction_index = 128,
    channel_roughness = 256,
    channel_all = 511,
};

/* ---- the shader handler -------------------------------------------------------------------- */

/* Filled by a "ShaderHandler" activation; the module writes the slots and never reads
 * them. An instance is a flat record that owns nothing but itself: it belongs to the host
 * from create to destroy, and a byte copy of it is a complete, independent instance.
 *
 * Calling order on one instance: create; then any of load, save, copy and panel edits;
 * init; new_time and evaluate for each frame (init again after any change of settings);
 * cleanup; destroy. Nothing in an instance marks whether init has run: evaluate before
 * the first init is outside the contract (its tables are zeros until then).
 *
 * Threads: slots on different instances may run at the same time, except that the
 * table builds of init share module-wide generator state that evaluation reads, so an
 * init may overlap no other init and no evaluate anywhere in the module. On one instance
 * slots run one at a time: most shaders keep the current sample's values in the
 * instance, so even two evaluate calls on it must not overlap (give each thread a copy). */
typedef struct ShaderHandlerTable {
    /* A new instance with every default set. Fails only when memory runs out: answers
     * null and stores the shader's constant message through err, which is left untouched
     * on success. */
    void* (*create)(error_text* err);
    /* Frees the instance; last on it. */
    void (*destroy)(void* instance);
    /* Copies every byte of source over destination, an instance of the same shader:
     * settings, derived values, tables and generator state, so the destination evaluates
     * as the source does without a further init. Answers null. Reads source only. */
    error_text (*copy)(const void* source, void* destination);
    /* Reads the settings from the host's stream (see LoadState). Values are stored as
     * read, unchecked; settings an older stored version lacks keep their values. Answers
     * null. Takes effect at the next init. */
    error_text (*load)(void* instance, const LoadState* state);
    /* Writes the settings (see SaveState). Answers null. Reads the instance only. */
    error_text (*save)(const void* instance, const SaveState* state);
    /* Derives working values from the settings and rebuilds the tables from the seeds.
     * Required before the first evaluate and after any load, copy into the instance or
     * panel edit. Answers null; can not fail. One init at a time in the whole module, and
     * no evaluate anywhere while it runs. */
    error_text (*init)(void* instance);
    /* Before destroy. Does nothing. */
    void (*cleanup)(void* instance);
    /* Before the evaluate calls of each frame, after init: the animated shaders move
     * their pattern to `time`; `frame` is never used. Answers null. Writes the instance. */
    error_text (*new_time)(void* instance, int32_t frame, double time);
    /* Computes the pattern at the sample and writes the channels the flags name (a shader
     * may write fewer); a channel whose result is not finite keeps the value the host
     * gave it. Calls nothing of the host, allocates nothing, and can not fail. Writes
     * working values into most shaders' instances: one call at a time per instance;
     * calls on different instances may overlap. */
    void (*evaluate)(void* instance, ShadeSample* sample);
    /* The constant ChannelFlag mask of the channels evaluate may change. Any time. */
    int32_t (*flags)(void);
    /* The shader's constant description text. Any time. Filled only by version 2. */
    const char* (*description)(void);
} ShaderHandlerTable;

/* ---- the panel services ------------------------------------------------------------------- */

/* Value records of get and set: a 32-bit tag at byte 0, then the payload. */
JX_ABI_ENUM(ControlValueTag){
    value_string = 1,
    value_integer = 2,
    value_real = 3,
    value_integer3 = 5,
    value_real3 = 6,
};

typedef struct ControlString {
    int32_t tag;
    const char* text; /* the module's, valid only during the set call */
    int32_t length;
} ControlString;
typedef struct ControlInteger {
    int32_t tag;
    int32_t value;
} ControlInteger;
typedef struct ControlReal {
    int32_t tag;
    int32_t padding; /* the host keeps the double at byte 8 on every target */
    double value;
} ControlReal;
typedef struct ControlInteger3 {
    int32_t tag;
    int32_t value[3];
} ControlInteger3;
typedef struct ControlReal3 {
    int32_t tag;
    int32_t padding;
    double value[3];
} ControlReal3;

typedef union ControlValue {
    int32_t tag;
    ControlString string;
    ControlInteger integer;
    ControlReal real;
    ControlInteger3 integer3;
    ControlReal3 real3;
    unsigned char bytes[40]; /* the host may fill the whole record */
} ControlValue;

/* Kind codes of add_control; the slider and the mini slider share one code. */
JX_ABI_ENUM(ControlKind){
    control_info = 1,
    control_num = 2,
    control_float = 3,
    control_rgb = 5,
    control_fvec = 6,
    control_bool = 8,
    control_choice = 9,
    control_slider = 15, /* also the code of "MiniSliderControl" */
};

/* The description passed to add_control: the kind code first, then the kind's words.
 * The module reuses one record for every control of a page and writes only the words
 * the kind needs. */
typedef struct ControlDescriptionInfo {
    int32_t kind;
    int32_t text_length; /* characters of the info text */
} ControlDescriptionInfo;
typedef struct ControlDescriptionChoice {
    int32_t kind;
    const char* const* items; /* constant data of the module, ended by a null pointer */
    int32_t layout;           /* 0, or 1 for the long noise-type lists */
} ControlDescriptionChoice;
typedef struct ControlDescriptionSlider {
    int32_t kind;
    int32_t width;
    int32_t minimum;
    int32_t maximum;
} ControlDescriptionSlider;
typedef union ControlDescription {
    int32_t kind;
    ControlDescriptionInfo info;
    ControlDescriptionChoice choice;
    ControlDescriptionSlider slider;
} ControlDescription;

/* Attribute codes of get, set and set_page_attribute. Height is used for pages only,
 * value for controls only. */
JX_ABI_ENUM(PanelAttribute){
    attribute_x = 0,
    attribute_y = 1,
    attribute_width = 2,
    attribute_height = 3,
    attribute_value = 4,
};

/* A control, owned by the host and valid until its page is destroyed; the module calls
 * two of its slots, only while the page exists and from the activation's thread. */
typedef struct PanelControl PanelControl;
struct PanelControl {
    void* host_data; /* slot 0: the host's own */
    /* Copies the control's attribute into *value, the module's record (positions and
     * sizes as integers). A value the host does not deliver reads back as it was shown. */
    void (*get)(PanelControl* control, int32_t attribute, ControlValue* value);
    /* Takes the attribute from *value, which is the module's and lives only during the
     * call; values are set before the page opens. */
    void (*set)(PanelControl* control, int32_t attribute, const ControlValue* value);
};

typedef void* PanelPageHandle;

/* Screen size in pixels: the first two words of the host's display metrics. */
typedef struct DisplayMetrics {
    int32_t width;
    int32_t height;
} DisplayMetrics;

/* The host's drawing table; the module calls slot 8 only. */
typedef struct PanelDrawing {
    void* reserved[8];
    /* The host's metrics record, valid while the panel runs. */
    const DisplayMetrics* (*display_metrics)(void);
} PanelDrawing;

/* The table behind JX_SERVICE_PANELS, slots numbered from 0, owned by the host. The
 * module calls it only while a panel activation runs, from the activation's thread, and
 * copes with a host that fails: a missing page or control is skipped and a page that
 * can not be opened counts as cancelled. */
typedef struct PanelServices PanelServices;
struct PanelServices {
    /* Slot 0: a new, empty page titled with the module's constant text; null when the
     * host can make none. The module destroys every page it creates before the
     * activation returns. */
    PanelPageHandle (*create_page)(const char* title, const PanelServices* services);
    /* Slot 1: the page and its controls are gone. */
    void (*destroy_page)(PanelPageHandle page);
    /* Slot 2: blocks until the user closes the page (flags: JX_PANEL_OPEN_FLAGS);
     * non-zero when confirmed, zero when cancelled. One page open at a time. */
    int32_t (*open_page)(PanelPageHandle page, int32_t flags);
    void* reserved_3[4];
    /* Slot 7: x, y, width or height of the page from the module's 32-bit integer. */
    void (*set_page_attribute)(PanelPageHandle page, int32_t attribute, const int32_t* value);
    /* Slot 8: a control of the named kind, placed where the host puts a new control;
     * null when the host gives none. The description and label are the module's, read
     * only during the call. */
    PanelControl* (*add_control)(PanelPageHandle page, const char* kind_name, ControlDescription* description,
                                 const char* label);
    void* reserved_9;
    /* Slot 10: data, not a function. */
    const PanelDrawing* drawing;
};

#ifdef __cplusplus
}  // namespace jx
#endif

/* ---- layouts --------------------------------------------------------------------------- */

#ifdef __cplusplus
#define JX_ABI_TYPE(name) jx::name
#else
#define JX_ABI_TYPE(name) name
#endif
#define JX_ABI_OFFSET(record, member, at) \
    JX_ABI_CHECK(offsetof(JX_ABI_TYPE(record), member) == (at), #record "." #member " at byte " #at)
#define JX_ABI_SLOT(record, member, slot) \
    JX_ABI_CHECK(offsetof(JX_ABI_TYPE(record), member) == (slot) * sizeof(void*), #record "." #member " in slot " #slot)

/* On every target. */
JX_ABI_OFFSET(ShadeSample, object_position, 8);
JX_ABI_OFFSET(ShadeSample, spot_size, 80);
JX_ABI_OFFSET(ShadeSample, object_transform, 128);
JX_ABI_OFFSET(ShadeSample, world_transform, 200);
JX_ABI_OFFSET(ShadeSample, world_normal, 280);
JX_ABI_OFFSET(ShadeSample, color, 304);
JX_ABI_OFFSET(ShadeSample, luminous, 328);
JX_ABI_OFFSET(ShadeSample, diffuse, 336);
JX_ABI_OFFSET(ShadeSample, specular, 344);
JX_ABI_OFFSET(ShadeSample, mirror, 352);
JX_ABI_OFFSET(ShadeSample, transparency, 360);
JX_ABI_OFFSET(ShadeSample, refraction_index, 368);
JX_ABI_OFFSET(ShadeSample, roughness, 376);
JX_ABI_CHECK(sizeof(JX_ABI_TYPE(ShadeSample)) == 384, "ShadeSample is 384 bytes");

JX_ABI_CHECK(sizeof(JX_ABI_TYPE(ControlValue)) == 40, "ControlValue is 40 bytes");
JX_ABI_OFFSET(ControlInteger, value, 4);
JX_ABI_OFFSET(ControlInteger3, value, 4);
JX_ABI_OFFSET(ControlReal, value, 8);
JX_ABI_OFFSET(ControlReal3, value, 8);

JX_ABI_SLOT(PanelServices, destroy_page, 1);
JX_ABI_SLOT(PanelServices, open_page, 2);
JX_ABI_SLOT(PanelServices, set_page_attribute, 7);
JX_ABI_SLOT(PanelServices, add_control, 8);
JX_ABI_SLOT(PanelServices, drawing, 10);
JX_ABI_SLOT(PanelDrawing, display_metrics, 8);
JX_ABI_SLOT(PanelControl, get, 1);
JX_ABI_SLOT(PanelControl, set, 2);
JX_ABI_SLOT(ShaderHandlerTable, description, 10);

/* On the host's 32-bit x86, byte for byte. */
#if defined(_WIN32) && !defined(_WIN64)
JX_ABI_CHECK(sizeof(void*) == 4 && sizeof(void (*)(void)) == 4, "i686 pointers are 32-bit slots");
JX_ABI_CHECK(sizeof(JX_ABI_TYPE(ModuleInfo)) == 24, "ModuleInfo is six words");
JX_ABI_OFFSET(ModuleInfo, startup, 12);
JX_ABI_OFFSET(ModuleInfo, shutdown, 16);
JX_ABI_OFFSET(ModuleInfo, servers, 20);
JX_ABI_CHECK(sizeof(JX_ABI_TYPE(ServerEntry)) == 12, "ServerEntry is three words");
JX_ABI_OFFSET(ServerEntry, activate, 8);
JX_ABI_CHECK(sizeof(JX_ABI_TYPE(SaveState)) == 12, "SaveState is three words");
JX_ABI_OFFSET(SaveState, write_bytes, 8);
JX_ABI_CHECK(sizeof(JX_ABI_TYPE(LoadState)) == 12, "LoadState is three words");
JX_ABI_OFFSET(LoadState, read_bytes, 8);
/* Eleven slots; a version-1 host's table ends before description. */
JX_ABI_CHECK(sizeof(JX_ABI_TYPE(ShaderHandlerTable)) == 44, "ShaderHandlerTable is eleven slots");
JX_ABI_CHECK(JX_ABI_ALIGNOF(JX_ABI_TYPE(ShadeSample)) == 8, "ShadeSample's doubles on 8-byte boundaries");
JX_ABI_OFFSET(ControlString, text, 4);
JX_ABI_OFFSET(ControlString, length, 8);
JX_ABI_OFFSET(ControlDescriptionChoice, items, 4);
JX_ABI_OFFSET(ControlDescriptionChoice, layout, 8);
JX_ABI_CHECK(sizeof(((JX_ABI_TYPE(ControlInteger3)*)0)->value) == 12, "three integers");
JX_ABI_CHECK(sizeof(((JX_ABI_TYPE(ControlReal3)*)0)->value) == 24, "three doubles");
#endif

#endif /* JX_FRAME_PLUGIN_ABI_H */
