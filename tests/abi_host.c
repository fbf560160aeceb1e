/* A host written in C against the interface header alone: it loads the built module,
 * walks its descriptor and drives every shader through its handler table. It proves
 * the header is complete and that its C layout is the one the module was built with.
 *
 *     abi_host build/jxshaders.so     # exit 0 and one line per shader
 */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "frame/plugin_abi.h"

/* Loads a shader module with dlopen, checks its descriptor, then walks its server table and
   exercises each entry. Handler entries go through drive, which activates them, creates two
   instances and compares them after a copy and a text round trip. Panel entries are only
   activated, with a host that offers no panel services. Most failures are counted here and the run
   goes on, so one run can report several; the count decides the exit code. */
static int failures = 0;

/* A null server means the message concerns the module as a whole. */
static void check(int ok, const char* server, const char* what) {
    if (!ok) {
        fprintf(stderr, "abi_host: %s: %s\n", server ? server : "module", what);
        ++failures;
    }
}

/* The host's services: item info exists (never called), panel services do not. */
static void* item_info_slots[16];
/* Any name other than item info gets null, which is what makes the panel activations answer
   activate_no_service. */
static void* host_global(const char* name, int32_t use) {
    (void)use;
    if (name && strcmp(name, JX_SERVICE_ITEM_INFO) == 0) return item_info_slots;
    return NULL;
}

/* A text stream in memory: save appends each value's text, load hands them back. */
typedef struct TextStream {
    char text[8192];
    size_t used;
    size_t read;
    int values;
    int malformed; /* values whose length did not count their text and one NUL */
} TextStream;

static int32_t write_text(void* handle, void* buffer, int32_t length) {
    TextStream* s = (TextStream*)handle;
    const char* b = (const char*)buffer;
    /* The length should cover the text and its NUL: "0.5" must arrive with length 4. With length 3
       strnlen also gives 3, and the value counts as malformed. */
    size_t n = strnlen(b, (size_t)length);
    if (length < 1 || n + 1 != (size_t)length) ++s->malformed;
    /* The NUL is not stored and no separator is added, so read_text depends on spaces in the saved
       text itself. The bound keeps used below the size of the buffer. */
    if (s->used + n < sizeof s->text) {
        memcpy(s->text + s->used, b, n);
        s->used += n;
    }
    ++s->values;
    return length;
}

/* Hands back one space-separated value per call, cut to length - 1 characters, and leaves any rest
   for the next call. At the end of the stream it gives an empty string and 0. */
static int32_t read_text(void* handle, void* buffer, int32_t length) {
    TextStream* s = (TextStream*)handle;
    char* out = (char*)buffer;
    size_t n = 0;
    while (s->read < s->used && s->text[s->read] == ' ') ++s->read;
    while (s->read < s->used && s->text[s->read] != ' ' && n + 1 < (size_t)length) out[n++] = s->text[s->read++];
    if (length > 0) out[n] = '\0';
    return (int32_t)n;
}

static ShadeSample sample_at(double x, double y, double z) {
    ShadeSample s;
    int i;
    memset(&s, 0, sizeof s);
    s.object_position[0] = x;
    s.object_position[1] = y;
    s.object_position[2] = z;
    s.spot_size = 0.001;
    for (i = 0; i < 3; ++i) {
        /* Indexes 0, 4 and 8 are the diagonal of a 3x3 matrix, so both transforms are the
           identity. */
        s.object_transform[4 * i] = 1;
        s.world_transform[4 * i] = 1;
        s.color[i] = 0.5;
    }
    s.world_normal[2] = 1;
    s.diffuse = 0.8;
    s.specular = 0.2;
    s.refraction_index = 1;
    s.roughness = 0.5;
    return s;
}

static void drive(const ServerEntry* e) {
    const char* name = e->server_name;
    ShaderHandlerTable table;
    error_text err = NULL;
    void* a;
    void* b;
    ShadeSample sa, sb;
    TextStream stream;
    SaveState save;
    LoadState load;
    int32_t flags;

    /* The table must start as zeros, or the checks for an untouched table and for unfilled slots
       would read garbage. */
    memset(&table, 0, sizeof table);
    check(e->activate(3, host_global, &table, NULL) == activate_bad_version, name, "version 3 is refused");
    check(table.create == NULL, name, "a refused activation leaves the table alone");
    check(e->activate(2, host_global, &table, NULL) == activate_ok, name, "version 2 activates");
    /* Everything below calls through these slots, so a missing one ends this shader's run here. */
    if (!table.create || !table.destroy || !table.copy || !table.load || !table.save || !table.init ||
        !table.cleanup || !table.new_time || !table.evaluate || !table.flags || !table.description) {
        check(0, name, "every slot is filled");
        return;
    }
    flags = table.flags();
    check(flags != 0 && (flags & ~(int32_t)channel_all) == 0, name, "flags name channels only");
    check(table.description() != NULL && table.description()[0] != '\0', name, "a description");

    a = table.create(&err);
    check(a != NULL && err == NULL, name, "create gives an instance and leaves err alone");
    if (!a) return;
    check(table.init(a) == NULL, name, "init answers null");
    check(table.new_time(a, 12, 0.5) == NULL, name, "new_time answers null");
    sa = sample_at(0.3, 0.7, 0.1);
    table.evaluate(a, &sa);
    check(isfinite(sa.color[0]) && isfinite(sa.world_normal[2]), name, "evaluate gives finite channels");

    /* A copy made after init evaluates as the source does. */
    b = table.create(&err);
    check(b != NULL, name, "a second instance");
    if (b) {
        /* b has not been through init or new_time; whatever evaluate needs from them has to arrive
           with the copy. */
        check(table.copy(a, b) == NULL, name, "copy answers null");
        sb = sample_at(0.3, 0.7, 0.1);
        table.evaluate(b, &sb);
        /* A byte comparison is stricter than comparing numbers: 0.0 and -0.0 would already differ. */
        check(memcmp(&sa, &sb, sizeof sa) == 0, name, "the copy evaluates to the same bits");

        /* Text settings saved from one instance load into the other. */
        memset(&stream, 0, sizeof stream);
        save.text_mode = 1;
        save.stream_handle = &stream;
        save.write_bytes = write_text;
        check(table.save(a, &save) == NULL, name, "save answers null");
        check(stream.values > 1 && stream.malformed == 0, name,
              "save writes the version and the settings, each with its NUL");
        load.text_mode = 1;
        load.stream_handle = &stream;
        load.read_bytes = read_text;
        check(table.load(b, &load) == NULL, name, "load answers null");
        /* read stops after the last value taken, so it equals used only when load asked for as
           many values as save wrote. */
        check(stream.read == stream.used, name, "load reads every value save wrote");
        table.cleanup(b);
        table.destroy(b);
    }
    table.cleanup(a);
    table.destroy(a);
    printf("%s: flags %d, \"%s\"\n", name, (int)flags, table.description());
}

int main(int argc, char** argv) {
    void* library;
    const ModuleInfo* m;
    const ServerEntry* e;
    int handlers = 0, interfaces = 0;
    /* Static storage starts as zeros, so comparing it with the zeros array shows whether an
       activation wrote into it. */
    static unsigned char instance[1 << 16]; /* stands in for an instance; must stay as it is */
    static const unsigned char zeros[sizeof instance];

    if (argc != 2) {
        fprintf(stderr, "usage: abi_host MODULE\n");
        return 2;
    }
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "abi_host: %s\n", dlerror());
        return 1;
    }
    m = (const ModuleInfo*)dlsym(library, "_mod_descrip");
    check(m != NULL, NULL, "_mod_descrip is exported");
    if (!m) return 1;
    check(m->sync_word == JX_MODULE_SYNC_WORD, NULL, "sync word");
    check(m->descriptor_version == JX_MODULE_DESCRIPTOR_VERSION, NULL, "descriptor version");
    check(m->machine_word == JX_MODULE_MACHINE_WORD, NULL, "machine word");
    /* Startup comes before any server is activated, and its token is handed back to shutdown at
       the end. */
    check(m->startup() == JX_MODULE_TOKEN, NULL, "startup answers the token");

    for (e = m->servers; e->class_name; ++e) {
        if (strcmp(e->class_name, JX_CLASS_SHADER_HANDLER) == 0) {
            ++handlers;
            drive(e);
        } else if (strcmp(e->class_name, JX_CLASS_SHADER_INTERFACE) == 0) {
            ++interfaces;
            /* No panel services: the panel answers so and shows nothing. */
            check(e->activate(2, host_global, instance, NULL) == activate_no_service, e->server_name,
                  "a panel without panel services says so");
            check(memcmp(instance, zeros, sizeof instance) == 0, e->server_name, "and leaves the instance alone");
        } else {
            check(0, e->server_name, "a known class");
        }
    }
    /* The loop stopped at the null class_name, so e now points at the closing entry and its other
       two fields can be checked. */
    check(e->server_name == NULL && e->activate == NULL, NULL, "the table ends with three nulls");
    /* Without the test for more than zero, an empty table would pass as 0 == 0. */
    check(handlers > 0 && handlers == interfaces, NULL, "every shader has a handler and a panel");
    /* The descriptor and the server table live in the library, so nothing may read m or e after
       dlclose. */
    m->shutdown(JX_MODULE_TOKEN);
    dlclose(library);
    printf("%d shaders, %d failures\n", handlers, failures);
    return failures == 0 ? 0 : 1;
}
