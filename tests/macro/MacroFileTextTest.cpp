// The library file's fast reader and writer: the same values, bytes and errors as the JSON
// library's own parse and dump.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "macro/MacroFileText.h"
#include "tests/macro/MacroTestSupport.h"

using nlohmann::json;

namespace {

// Invalid UTF-8 becomes the replacement character here; the strict handler would throw on the
// broken texts in OddValues. Characters beyond ASCII stay as they are, since ensure_ascii is
// false. This output is the reference for both the writer and the files the store saves.
std::string Dump(const json& v) {
    return v.dump(4, ' ', false, json::error_handler_t::replace);
}

// Each call gets a new reader, so nothing carries over from one text to the next. Exceptions pass
// through, which the damaged-text test relies on.
json Parse(std::string_view text) {
    MacroFileReader reader;
    json out;
    reader.Parse(text, out);
    return out;
}

// The kind of every value in v, in order: equal values of another kind (a signed and an
// unsigned zero) compare equal as values but not here.
std::string Kinds(const json& v) {
    // The array [-0, 0] gives "2(5,6,)": an array holding a signed and an unsigned integer. Object
    // keys are not part of the result, so it supplements the comparison of values and does not
    // replace it.
    std::string out = std::to_string(static_cast<int>(v.type()));
    if (v.is_structured()) {
        out += '(';
        for (const json& item : v) out += Kinds(item) + ',';
        out += ')';
    }
    return out;
}

// The error text the JSON library gives for text, or "" when it reads.
std::string LibraryError(std::string_view text) {
    try {
        const json ignored = json::parse(text.begin(), text.end());
        (void)ignored;
    } catch (const json::exception& e) {
        return e.what();
    }
    return {};
}

// A library of `macros` macros whose events, names and bindings vary from macro to macro.
json GeneratedLibrary(int macros) {
    // The path is never read or written here; the store only serves to turn groups into a document
    // through RebuildMacroJson.
    CMacroStore s("/nonexistent");
    for (int m = 0; m < macros; ++m) {
        // Macro 0 opens the first group, which is what makes groups.back() valid below. After that
        // a new group starts every seventh macro, so 120 macros fall into 18 groups.
        if (m % 7 == 0) {
            s.groups.push_back(MakeGroup(L"G", (L"Gruppe " + std::to_wstring(m)).c_str()));
            s.groups.back().GrpGuid = CMacroStore::NewGuidString();
            s.groups.back().ForbidView = static_cast<std::uint8_t>(m % 2);
        }
        std::vector<Step> steps;
        // Lengths run from no steps at all (m = 0) to nearly full macros: m = 13 gives 481 steps,
        // m = 14 wraps round to 18.
        for (int i = 0; i < (m * 37) % 500; ++i) {
            // Pauses lie between -5 and 69994, so negative ones and ones beyond 16 bits both
            // occur.
            steps.push_back({static_cast<std::uint8_t>(4 + (i * 13 + m) % 240),
                             static_cast<std::uint8_t>(1 + i % 6), (i * 7919 + m) % 70000 - 5,
                             static_cast<std::uint16_t>(i * 31), static_cast<std::uint16_t>(m)});
        }
        MacroRecord r = MakeMacro(L"", (L"宏 " + std::to_wstring(m) + L" 😀").c_str(), steps);
        r.MacroGuid = CMacroStore::NewGuidString();
        r.macData.rptType = static_cast<std::uint8_t>(m % 3);
        // Wraps on purpose of the cast once m passes 65: m = 66 gives 66000, stored as 464.
        r.macData.macRpt = static_cast<std::uint16_t>(m * 1000);
        r.macData.numXY = static_cast<std::uint16_t>(m);
        r.ForbidView = static_cast<std::uint8_t>(m % 5 == 0);
        if (m % 3 == 0) {
            r.BindKeys = 2;
            r.BindKeysInfo[L"Talq K104"] = {{L"KBProfile1", L"A"}, {L"KBProfile2", L"Fn + A"}};
        }
        s.groups.back().MacroInfo.push_back(r);
    }
    s.RebuildMacroJson();
    return s.doc;
}

// Values at the edges of what the file can hold, in every place a name or text can stand.
json OddValues() {
    // Three macros all land in the first group, because the second would only open at m = 7. The
    // fixed indexes below depend on that.
    json doc = GeneratedLibrary(3);
    json& g = doc["MacroGrpInfo"][0];
    json& m = g["MacroInfo"][0];
    const char* texts[] = {
        "plain",
        "",
        "quote \" and backslash \\ and slash /",
        "tab\tnew line\ncarriage\rback\bform\f",
        "\x01\x02\x1f\x7f",
        "Grüße, 宏, 😀 (four bytes), 𝄞",
        "broken \xff\xfe utf-8 \xc3",
        "\xed\xa0\x80 encoded surrogate",
    };
    json list = json::array();
    for (const char* t : texts) list.push_back(t);
    // The explicit length of 12 counts the nul; built from a plain C string, the text would end
    // after "nul ".
    list.push_back(std::string("nul \0 inside", 12));  // a nul inside a text
    g["Texts"] = list;
    m["MacroGuid"] = "quote\"guid\\";
    // Macro 0 already has a binding from the generator; this replaces it. The explicit array and
    // object calls matter, because the JSON library turns a bare brace list of string-led pairs
    // into an object.
    m["BindKeysInfo"] = json::array({json::object(
        {{"BindDeviceName", NameToJson(L"K 😀 \"x\"")},
         {"BindKeysData",
          json::array({json::object({{"Config", "KBProfile1\n"}, {"KeyName", "Fn + ü"}})})}})});
    g["Keys with \"quotes\"\n and ü"] = json::object({{"\x01", 1}, {"", 2}});
    // In C++ the literal -0 is just the integer 0, so a true "-0" is only covered by the reader's
    // text cases. 123456789012.0 checks that a double without a fraction still gets its ".0".
    g["Numbers"] = json::array({0, -0, -1, 1.5, -2.25, 1e300, 1e-7, 0.1, 123456789012.0,
                                std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::uint64_t>::max(), 4294967296LL});
    g["Empty"] = json::object({{"array", json::array()}, {"object", json::object()}});
    g["Nested"] = json::array({json::array({json::array()}), json::object({{"a", json::array({nullptr, true, false})}})});
    // JSON has no NaN, and the library dumps it as null. Reading the dump therefore gives null at
    // this place, not the value set here.
    g["Nan"] = std::numeric_limits<double>::quiet_NaN();
    return doc;
}

TEST(MacroFileText, WriterGivesTheJsonLibrarysBytes) {
    const char* src = std::getenv("TALQ_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    const auto shipped = ReadFileBytes(std::string(src) + "/res/MacroVorn/MacroData/macroConfig.json");
    ASSERT_TRUE(shipped);
    const struct {
        const char* what;
        json value;
    } cases[] = {
        {"the shipped library", json::parse(*shipped)},
        {"a large generated library", GeneratedLibrary(120)},
        {"odd names, texts and numbers", OddValues()},
        {"null", json()},
        {"a bare number", json(-7)},
        {"a bare text", json("x\ny")},
        {"an empty object", json::object()},
    };
    std::string reused;  // a buffer with room left from the case before
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = Dump(c.value);
        EXPECT_EQ(JsonText(c.value), expected);
        // The buffer still holds the previous case's text, so this also proves that old content is
        // replaced: after the odd library, exactly the four bytes of "null" must remain.
        WriteJsonText(c.value, reused);
        EXPECT_EQ(reused, expected);
    }
    // Reading and writing the shipped library unchanged must give back the same file, byte for
    // byte.
    EXPECT_EQ(JsonText(json::parse(*shipped)), *shipped);
}

TEST(MacroFileText, ReaderGivesTheJsonLibrarysValues) {
    // Integers one step outside the 64-bit ranges, such as 18446744073709551616, become doubles in
    // the JSON library. The 300 nested arrays stay within simdjson's default depth of 1024, the
    // 2000 do not.
    const std::string texts[] = {
        Dump(GeneratedLibrary(40)),
        Dump(OddValues()),
        R"({"a": 1, "a": 2, "b": [1, 2], "b": {}})",  // repeated keys: the last one stays
        "\xEF\xBB\xBF{\"bom\": true}",                // byte order mark
        "[18446744073709551616, -9223372036854775809, 1e300, -0, -0.0, 0, 1E2, 1.5e-7]",
        // Zero and its neighbours keep the JSON library's kinds: "-0" is a signed integer.
        "[-0, 0, -0.0, 0.0, -0e0, -0E1, -1, 1, -9223372036854775808, 9223372036854775807, "
        "9223372036854775808, 18446744073709551615, 1e-05, -1e-0]",
        "-0",
        "{\"a\": -0}",
        "[\"-0\", -0]",
        "{\"-0\": [0, -0]}",
        // A "-0" inside a text (as in a GUID) or an exponent is no number; one after a comma,
        // a colon or a bracket is, blanks or not.
        R"({"MacroGuid": "{8C1F-0A2B}", "e": [1e-0, 2E-05, -0e1], "t": "x-0"})",
        R"({"MacroGuid": "{8C1F-0A2B}", "n": [1,-0], "t": ":-0"})",
        "{\"a\":\n\t-0, \"b\": [\r\n-0]}",
        " -0",
        R"(["\u0041\u00fc\u5b8f\ud83d\ude00", "\u0000", "\/"])",
        " \t\r\n[ 1 , 2 ]\n ",
        "7",
        "\"text\"",
        "null",
        std::string(300, '[') + std::string(300, ']'),
        std::string(2000, '[') + std::string(2000, ']'),  // deeper than simdjson goes
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t.substr(0, 60));
        const json expected = json::parse(t);
        const json got = Parse(t);
        // Equality alone misses two differences. 0.0 and -0.0 compare equal but dump differently,
        // and a signed and an unsigned zero even dump alike, so only Kinds tells them apart.
        EXPECT_EQ(got, expected);
        EXPECT_EQ(Dump(got), Dump(expected));
        EXPECT_EQ(Kinds(got), Kinds(expected));
    }
}

TEST(MacroFileText, DamagedTextGivesTheJsonLibrarysError) {
    const std::string whole = Dump(GeneratedLibrary(3));
    // The first cut lands in the middle of the document, the second removes just the final brace.
    // The last case leaves one bracket open at a depth beyond simdjson's default.
    const std::string texts[] = {
        whole.substr(0, whole.size() / 2),
        whole.substr(0, whole.size() - 1),
        whole + "}",
        whole + " x",
        "",
        "   ",
        "{\"MacroGrp",
        "\xff\xfe{}",
        "[1,]",
        "{\"a\" 1}",
        "[01]",
        "[\"\\ud800\"]",
        "[\"\\udc00\"]",
        "[\"\\x\"]",
        std::string("[\"a\x01\"]"),
        "[\"\xc3\"]",
        "[1] [2]",
        "nul",
        "[1e400]",  // beyond a double: the JSON library's out-of-range error
        std::string(1500, '[') + "1" + std::string(1499, ']'),
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t.substr(0, 60));
        const std::string expected = LibraryError(t);
        // An empty string means the JSON library accepted the text, so the case would not be
        // damaged and would prove nothing.
        ASSERT_FALSE(expected.empty());
        try {
            (void)Parse(t);
            ADD_FAILURE() << "read without error";
        } catch (const json::exception& e) {
            // The library's message includes the position of the error, so the reader must fail at
            // the same place and for the same reason.
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the tests needing a store and a
// folder get a suite of their own.
class MacroFileTextStore : public MacroLibraryTest {};

TEST_F(MacroFileTextStore, WhatTheStoreWritesReadsBackToTheSameModel) {
    const json libraries[] = {GeneratedLibrary(60), OddValues()};
    for (const json& lib : libraries) {
        WriteLibrary(Dump(lib));
        ASSERT_TRUE(store.LoadMacroConfig());
        const std::vector<MacroGroupRecord> first = store.groups;
        ASSERT_TRUE(store.SaveMacroConfig());
        // Holds even for OddValues, because Dump has already replaced broken UTF-8 and turned NaN
        // into null; a second round changes nothing more.
        EXPECT_EQ(LibraryBytes(), Dump(lib));
        CMacroStore again(dir.path());
        ASSERT_TRUE(again.LoadMacroConfig());
        ASSERT_EQ(again.groups.size(), first.size());
        for (std::size_t g = 0; g < first.size(); ++g) {
            const auto& a = first[g];
            const auto& b = again.groups[g];
            EXPECT_EQ(a.GrpName, b.GrpName);
            EXPECT_EQ(a.GrpGuid, b.GrpGuid);
            EXPECT_EQ(a.ForbidView, b.ForbidView);
            ASSERT_EQ(a.MacroInfo.size(), b.MacroInfo.size());
            for (std::size_t m = 0; m < a.MacroInfo.size(); ++m) {
                const MacroRecord& x = a.MacroInfo[m];
                const MacroRecord& y = b.MacroInfo[m];
                EXPECT_EQ(x.MacroName, y.MacroName);
                EXPECT_EQ(x.MacroGuid, y.MacroGuid);
                EXPECT_EQ(x.BindKeys, y.BindKeys);
                EXPECT_EQ(x.ForbidView, y.ForbidView);
                ASSERT_EQ(x.BindKeysInfo.size(), y.BindKeysInfo.size());
                for (const auto& [device, keys] : x.BindKeysInfo) {
                    // With equal sizes, finding each device of one map in the other proves the
                    // same set of devices. The check also keeps at() from throwing.
                    ASSERT_EQ(y.BindKeysInfo.count(device), 1u);
                    ASSERT_EQ(y.BindKeysInfo.at(device).size(), keys.size());
                    for (std::size_t k = 0; k < keys.size(); ++k) {
                        EXPECT_EQ(y.BindKeysInfo.at(device)[k].KeyName, keys[k].KeyName);
                        EXPECT_EQ(y.BindKeysInfo.at(device)[k].Config, keys[k].Config);
                    }
                }
                // Compares the whole block, so entries past num count too: both loads must leave
                // them identical.
                EXPECT_EQ(std::memcmp(&x.macData, &y.macData, sizeof x.macData), 0)
                    << "group " << g << " macro " << m;
            }
        }
    }
}

TEST_F(MacroFileTextStore, DamagedFilesReportTheJsonLibrarysError) {
    SeedLibrary();
    const std::string good = LibraryBytes();
    for (const std::string& bad : {good.substr(0, good.size() - 3), good + ",", std::string("")}) {
        WriteLibrary(bad);
        MacroResult r = store.LoadMacroConfig();
        EXPECT_FALSE(r);
        EXPECT_EQ(r.code, MacroError::Other);
        EXPECT_EQ(r.error, LibraryError(bad));
        // A failed load must not clear or half replace the two seeded groups.
        ASSERT_EQ(store.groups.size(), 2u);  // the library in memory stays
    }
}

}  // namespace
