// The two encodings of the settings stream and the field tables walked by save and load.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "frame/settings_stream.h"
#include "frame/settings_table.h"
#include "host/settings_store.h"

namespace {

using jx::LoadState;
using jx::SaveState;

// Records every call of the host's write function exactly as made.
struct CallLog {
    // One element per call, so a test sees where one write ends and the next begins as well as the
    // bytes.
    std::vector<std::vector<unsigned char>> calls;
    // Static, because SaveState holds a plain function pointer; the log comes back through the
    // handle h. The bytes are copied since buf belongs to the caller, and returning len reports a
    // full write.
    static std::int32_t write(void* h, void* buf, std::int32_t len) {
        auto* p = static_cast<unsigned char*>(buf);
        static_cast<CallLog*>(h)->calls.emplace_back(p, p + len);
        return len;
    }
};

// The state keeps the address of log, so the log has to outlive it. The first member selects the
// encoding: 1 for text, 0 for binary.
SaveState save_state(CallLog& log, bool text) { return SaveState{text ? 1 : 0, &log, &CallLog::write}; }

TEST(SettingsStream, TextWritesCarryTheirNul) {
    struct Case {
        bool is_long;
        std::int32_t l;
        double d;
        const char* text;
    };
    // Doubles get six decimals, so 1e-9 is stored as zero and 2.0000005 is rounded up in the last
    // place. Longs have no decimal point.
    const Case cases[] = {
        {true, 240, 0, " 240"},      {true, -7, 0, " -7"},        {false, 0, 0.3, " 0.300000"},
        {false, 0, -1.5, " -1.500000"}, {false, 0, 1e-9, " 0.000000"}, {false, 0, 2.0000005, " 2.000001"},
    };
    for (const Case& c : cases) {
        CallLog log;
        SaveState s = save_state(log, true);
        if (c.is_long) jx::stream_write_long(&s, c.l); else jx::stream_write_double(&s, c.d);
        // Space, digits and NUL have to arrive in a single call.
        ASSERT_EQ(log.calls.size(), 1u);
        std::string expected(c.text);
        // Constructing from c.text stops before the NUL, so it is added by hand; the comparison
        // below includes it.
        expected.push_back('\0');
        EXPECT_EQ(std::string(log.calls[0].begin(), log.calls[0].end()), expected);
    }
}

TEST(SettingsStream, HugeDoubleIsWrittenInFull) {
    CallLog log;
    SaveState s = save_state(log, true);
    // The negative end of the double range gives the longest text a finite value can have, 319
    // bytes with its NUL. A buffer sized for ordinary values would not hold it.
    jx::stream_write_double(&s, -1.7976931348623157e308);
    ASSERT_EQ(log.calls.size(), 1u);
    const auto& c = log.calls[0];
    // " -" + 309 digits + "." + 6 decimals + NUL
    EXPECT_EQ(c.size(), 2u + 309u + 1u + 6u + 1u);
    EXPECT_EQ(c.back(), '\0');
    EXPECT_EQ(std::string(c.begin(), c.begin() + 6), " -1797");
}

TEST(SettingsStream, BinaryIsBigEndian) {
    CallLog log;
    SaveState s = save_state(log, false);
    jx::stream_write_long(&s, 240);
    jx::stream_write_double(&s, 1.0);
    jx::stream_write_long(&s, -2);
    ASSERT_EQ(log.calls.size(), 3u);
    // 240 is 0xF0 and comes last of four bytes. Binary values have neither a separator nor a NUL.
    EXPECT_EQ(log.calls[0], (std::vector<unsigned char>{0, 0, 0, 0xF0}));
    // 1.0 has the IEEE 754 bit pattern 0x3FF0000000000000, written with its highest byte first.
    EXPECT_EQ(log.calls[1], (std::vector<unsigned char>{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(log.calls[2], (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFE}));
}

TEST(SettingsStream, SwapReversesBytes) {
    unsigned char four[4] = {1, 2, 3, 4};
    jx::swap_bytes_4(four);
    // Compared with a string literal of the reversed bytes; the length of 4 leaves out the
    // literal's own NUL.
    EXPECT_EQ(std::memcmp(four, "\x04\x03\x02\x01", 4), 0);
    unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    jx::swap_bytes_8(eight);
    EXPECT_EQ(std::memcmp(eight, "\x08\x07\x06\x05\x04\x03\x02\x01", 8), 0);
}

// A host that fills the whole buffer it is handed, with no NUL anywhere.
struct FloodingHost {
    const char* text;
    // Holds the length of the latest request, for the test to compare with the stream's constant.
    std::int32_t asked = 0;
    static std::int32_t read(void* h, void* buf, std::int32_t len) {
        auto* self = static_cast<FloodingHost*>(h);
        self->asked = len;
        // The nines go in first and the text over them; in the other order the text would be lost.
        // strlen leaves the text's NUL out, and the copy is capped at len.
        std::memset(buf, '9', static_cast<std::size_t>(len));
        std::memcpy(buf, self->text, std::min<std::size_t>(std::strlen(self->text), len));
        return len;
    }
};

TEST(SettingsStream, TextReadTakesTheLongestWrittenValueAndStopsThere) {
    FloodingHost host{" 12"};
    LoadState s{1, &host, &FloodingHost::read};
    // " 12999...9" over the whole buffer: far beyond 32 bits, so the value saturates.
    EXPECT_EQ(jx::stream_read_long(&s), std::numeric_limits<std::int32_t>::max());
    // The reader asks for a fixed length and must find the end of the number within it, as this
    // host supplies no terminator.
    EXPECT_EQ(host.asked, jx::stream_text_read_length);
    FloodingHost dbl{" 1."};
    LoadState sd{1, &dbl, &FloodingHost::read};
    double v = jx::stream_read_double(&sd);
    // " 1." followed by nines is just below 2. The tolerance keeps the test independent of how
    // many nines fit in the buffer.
    EXPECT_NEAR(v, 1.99999999, 1e-6);
    EXPECT_EQ(dbl.asked, jx::stream_text_read_length);
}

// Values whose fixed-point text is longer than 49 characters, and the ends of the range.
TEST(SettingsStream, TextSaveAndLoadKeepLargeValues) {
    const double max = std::numeric_limits<double>::max();
    // These doubles are whole numbers, so six decimals lose nothing and the value must come back
    // exactly. 1e100 alone takes 101 digits before the point.
    for (double v : {1e100, -5e48, 1e42, 123456789012345678901234567890.0, max, -max}) {
        SCOPED_TRACE(v);
        jxhost::SettingsWriter w(true);
        jx::stream_write_double(w.state(), v);
        auto r = jxhost::SettingsReader::from_text(w.text_line());
        EXPECT_EQ(jx::stream_read_double(r.state()), v);
    }
}

TEST(SettingsStream, TextDoublesBeyondTheRangeLoadAsStrtodWould) {
    const double inf = std::numeric_limits<double>::infinity();
    // The smallest positive double is about 4.94e-324. Half of it is about 2.47e-324, so 2e-324
    // rounds to zero and 3e-324 rounds up to this value.
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        const char* text;
        double value;
    };
    // The exponent by itself does not decide: 0.0001e309 is 1e305 and in range, 100000e-330 is
    // 1e-325 and becomes zero, and a zero mantissa stays zero under a huge exponent. Characters
    // after the number are ignored.
    const Case cases[] = {
        {"1e-400", 0.0},   {"2e-324", 0.0},        {"-1e-400", -0.0},     {"3e-324", tiny},
        {"0.5e400", inf},  {"-0.5e400", -inf},     {"1e309", inf},        {"0.0001e309", 1e305},
        {"100000e-330", 0.0}, {"0.000e99999", 0.0}, {"+9e99999999999999999999", inf},
        {"0.00000000000000000000000000000000000000000000000000000000001e-300", 0.0},
        {"1.5e-400xyz", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = jxhost::SettingsReader::from_text(c.text);
        const double d = jx::stream_read_double(r.state());
        EXPECT_EQ(d, c.value);
        // 0.0 and -0.0 compare equal, so the sign that "-1e-400" must keep needs a check of its
        // own.
        EXPECT_EQ(std::signbit(d), std::signbit(c.value));
    }
}

// A reader or writer moved after it was built still hands the module its own place.
TEST(SettingsStream, MovedReadersAndWritersKeepTheirOwnHandle) {
    std::optional<jxhost::SettingsReader> reader;
    {
        auto local = jxhost::SettingsReader::from_text(" 7 2.5");
        // local is destroyed at the end of this block. A state that still pointed into it would
        // dangle, so the handle has to follow the move.
        reader.emplace(std::move(local));
    }
    EXPECT_EQ(jx::stream_read_long(reader->state()), 7);
    EXPECT_EQ(jx::stream_read_double(reader->state()), 2.5);
    EXPECT_EQ(reader->values_read(), 2u);

    std::optional<jxhost::SettingsWriter> writer;
    {
        jxhost::SettingsWriter local(true);
        writer.emplace(std::move(local));
    }
    // The write happens after the move, and its text must turn up in the moved object.
    jx::stream_write_long(writer->state(), 5);
    EXPECT_EQ(writer->text_line(), " 5");
}

TEST(SettingsStream, UnreadableValuesBecomeZero) {
    struct Case {
        const char* text;
        std::int32_t l;
        double d;
    };
    // An integer read of "3.75" stops at the point and gives 3, and one of -99999999999 stops at
    // the 32-bit minimum, while the double read of the same text keeps the full value.
    const Case cases[] = {
        {"", 0, 0.0},          {"abc", 0, 0.0},        {"  -42", -42, -42.0},   {"+7", 7, 7.0},
        {"3.75", 3, 3.75},     {"-99999999999", std::numeric_limits<std::int32_t>::min(), -99999999999.0},
        {"nan", 0, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = jxhost::SettingsReader::from_text(c.text);
        EXPECT_EQ(jx::stream_read_long(r.state()), c.l);
        // A second reader on the same text, because the first read has used up the value.
        auto rd = jxhost::SettingsReader::from_text(c.text);
        double d = jx::stream_read_double(rd.state());
        // NaN is not equal to itself, so it is tested by kind and not by value.
        if (std::isnan(c.d)) EXPECT_TRUE(std::isnan(d)); else EXPECT_EQ(d, c.d);
    }
    // A short binary stream: the missing bytes read as zeros.
    auto b = jxhost::SettingsReader::from_bytes({0x01, 0x02});
    // The two bytes present are the high ones: 01 02 is completed to 01 02 00 00. The read after
    // it finds nothing left and gives zero.
    EXPECT_EQ(jx::stream_read_long(b.state()), 0x01020000);
    EXPECT_EQ(jx::stream_read_double(b.state()), 0.0);
}

// The host tells a user what a damaged value loads as; it must say what the module reads.
TEST(SettingsStream, HostReadsTextValuesAsTheModuleDoes) {
    // No expected values are listed, as the module's own reading is the reference. "\x01" and "2"
    // are separate literals because the hex escape would otherwise take in the 2 and make one
    // character.
    const char* tokens[] = {"0.3", "-7", "+7", "2abc", "1.5e3xyz", "0x10", "0x1p3", "abc", "-", "+-1", ".5", "5.",
                            "1e-400", "3e-324", "-0.5e400", "1e309x", "inf", "-infinity", "nan", "nan(12)x", "99999999999",
                            "-99999999999.5", "1e", "1e+", "--1", "\x01" "2", "0.000000", "1,5"};
    for (const char* t : tokens) {
        SCOPED_TRACE(t);
        const jxhost::TextValueReading host = jxhost::read_text_value(t);
        auto r = jxhost::SettingsReader::from_text(t);
        const double d = jx::stream_read_double(r.state());
        if (std::isnan(d)) EXPECT_TRUE(std::isnan(host.as_double)); else EXPECT_EQ(host.as_double, d);
        // Needed besides the comparison above, which can not tell -0.0 from 0.0 and says nothing
        // of a NaN's sign.
        EXPECT_EQ(std::signbit(host.as_double), std::signbit(d));
        auto rl = jxhost::SettingsReader::from_text(t);
        EXPECT_EQ(host.as_integer, jx::stream_read_long(rl.state()));
    }
}

struct Inner {
    std::int32_t seed;
};

struct Record {
    std::int32_t a;
    double b[2];
    std::int32_t late;
    double last;
    Inner inner;
};

// The order here is the order in the stream. late is stored from version 220 on, and late and last
// have no default. b holds two values, so its third default has no element to go to and must not
// land in late, the next member.
constexpr jx::SettingEntry record_entries[] = {
    jx::setting<&Record::a>("a").initially(7),
    jx::setting<&Record::b>("b").initially(0.5, -2.0, 0.0),
    jx::setting<&Record::late>("late").since(220),
    jx::setting<&Record::last>("last"),
    jx::setting<&Record::inner, &Inner::seed>("seed").initially(-9),
};
// 240 is the version that save writes; load returns whatever version the stream holds.
const jx::ShaderSettings record_settings = {"Record", sizeof(Record), 240, {}, record_entries, "sphere", 0.0};

TEST(SettingsTable, KindAndCountComeFromTheField) {
    EXPECT_EQ(record_entries[0].kind, jx::SettingKind::long32);
    EXPECT_EQ(record_entries[1].kind, jx::SettingKind::real64);
    EXPECT_EQ(record_entries[1].count, 2);
    EXPECT_EQ(record_entries[4].kind, jx::SettingKind::long32);
    Record r{};
    // The entry names a member inside a member, so the address has to include both offsets.
    EXPECT_EQ(record_entries[4].locate(&r), &r.inner.seed);
    EXPECT_EQ(record_entries[1].locate(&r), &r.b[0]);
}

TEST(SettingsTable, RoundTripsAndHonoursVersions) {
    // Chosen for the text form: 0.25 and -1e10 survive six decimals exactly, while a third becomes
    // 0.333333, off by about 3.3e-7. That is why last alone gets a tolerance of 5e-7 in text.
    Record r{-3, {0.25, -1e10}, 17, 1.0 / 3.0, {12}};
    for (bool text : {true, false}) {
        SCOPED_TRACE(text ? "text" : "binary");
        jxhost::SettingsWriter w(text);
        jx::settings_save(w.state(), &r, record_settings);
        Record back{};
        auto reader = text ? jxhost::SettingsReader::from_text(w.text_line())
                           : jxhost::SettingsReader::from_bytes(w.bytes());
        EXPECT_EQ(jx::settings_load(reader.state(), &back, record_settings), 240);
        EXPECT_EQ(back.a, r.a);
        EXPECT_EQ(back.b[0], r.b[0]);
        EXPECT_EQ(back.b[1], r.b[1]);
        EXPECT_EQ(back.late, r.late);
        if (text) EXPECT_NEAR(back.last, r.last, 5e-7); else EXPECT_EQ(back.last, r.last);
        EXPECT_EQ(back.inner.seed, 12);
        // Equal fields could also come from zeros supplied after the end, so the reader is asked
        // whether load went past it.
        EXPECT_EQ(reader.reads_past_end(), 0);
    }
    // Version, a, two of b, late, last and seed make 7; before version 220 late drops out and
    // leaves 6.
    EXPECT_EQ(jx::settings_value_count(record_settings, 240), 7u);
    EXPECT_EQ(jx::settings_value_count(record_settings, 210), 6u);

    // Stored by version 210: the 220 field is not in the stream and keeps its value.
    Record old{0, {0, 0}, 99, 0, {0}};
    auto reader = jxhost::SettingsReader::from_text(" 210 5 1.5 2.5 4.0 3");
    EXPECT_EQ(jx::settings_load(reader.state(), &old, record_settings), 210);
    EXPECT_EQ(old.a, 5);
    EXPECT_EQ(old.b[1], 2.5);
    EXPECT_EQ(old.late, 99);
    EXPECT_EQ(old.last, 4.0);
    EXPECT_EQ(old.inner.seed, 3);

    // A damaged, negative version still reads the fields that every version stores.
    Record damaged{0, {0, 0}, 99, 0, {0}};
    // -5 is below 220, so late is skipped as in an old file, and the damaged version is returned
    // as read.
    auto bad = jxhost::SettingsReader::from_text(" -5 6 1.5 2.5 4.0 3");
    EXPECT_EQ(jx::settings_load(bad.state(), &damaged, record_settings), -5);
    EXPECT_EQ(damaged.a, 6);
    EXPECT_EQ(damaged.late, 99);
    EXPECT_EQ(damaged.last, 4.0);
}

TEST(SettingsTable, DefaultsSetOnlyTheEntriesThatHaveOne) {
    // 99 and 42.0 sit in the two fields without a default and have to survive.
    Record r{0, {0, 0}, 99, 42.0, {0}};
    jx::settings_apply_defaults(&r, record_settings);
    EXPECT_EQ(r.a, 7);
    EXPECT_EQ(r.b[0], 0.5);
    EXPECT_EQ(r.b[1], -2.0);
    EXPECT_EQ(r.late, 99);
    EXPECT_EQ(r.last, 42.0);
    EXPECT_EQ(r.inner.seed, -9);
}

TEST(SettingsStream, TextLineMatchesTheStoredForm) {
    jxhost::SettingsWriter w(true);
    jx::stream_write_long(w.state(), 240);
    jx::stream_write_long(w.state(), 0);
    jx::stream_write_double(w.state(), 0.3);
    // A zero is written out like other values, and the line has neither NULs nor a final newline.
    EXPECT_EQ(w.text_line(), " 240 0 0.300000");
    EXPECT_FALSE(w.malformed());
}

}  // namespace
