// The language files against the skins and the program: every language of the code table has
// its file, every text id a skin names is in each file where the main window looks for it,
// every id the pages ask for is in its page's section, every file holds the ids of the English
// one, and each stays inside what the reader takes (lines of at most 199 characters, sections
// of at most 4096, both counted in UTF-16 code units).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/TextCodec.h"
#include "prefs/Language.h"

namespace fs = std::filesystem;

namespace {

std::string SourceDir() {
    const char* dir = std::getenv("TALQ_SOURCE_DIR");
    return dir ? dir : ".";
}

const char* const kSkins[] = {"res/skin/dark", "res/skin/light"};
// Every code of the table, from the table itself.
std::vector<std::string> Languages() {
    std::vector<std::string> codes;
    for (int i = 0; i < kLanguageCount; ++i) codes.push_back(DuiToUtf8(LanguageCodeFromIndex(i)));
    return codes;
}
// The sections the main window's control-text query searches, in its order.
const char* const kControlSections[] = {"OthersUI", "MacroUI", "KeyboardUI", "MouseUI", "MainUI", "MousePopUI"};
const char* const kAllSections[] = {"WindowName", "FontName",   "OthersUI",      "MainUI",
                                    "MacroUI",    "KeyboardUI", "MouseUI",       "MousePopUI",
                                    "MacroPopUI", "Macro",      "KeyboardPopUI", "Keyboard",
                                    "Controls"};
const size_t kLineLimit = 199;     // a line buffer of 200 wide characters
const size_t kSectionLimit = 4096;  // a section buffer of 4096 wide characters

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// UTF-16 code units of UTF-8 text; -1 when the text is not UTF-8.
long Utf16Length(const std::string& s) {
    long units = 0;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return -1;
        for (int k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return -1;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

struct Entry {
    std::string id, text, line;
};

// The file's sections as the reader sees them: "id=text" lines in file order; blank lines
// and ";" comments skipped.
std::map<std::string, std::vector<Entry>> ReadLanguageFile(const std::string& path) {
    std::map<std::string, std::vector<Entry>> sections;
    std::ifstream in(path);
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
            EXPECT_EQ(sections.count(current), 0u) << path << ": section [" << current << "] twice";
            sections[current];
            continue;
        }
        EXPECT_FALSE(current.empty()) << path << ": line outside a section: " << line;
        size_t eq = line.find('=');
        Entry e{eq == std::string::npos ? "" : line.substr(0, eq),
                eq == std::string::npos ? line : line.substr(eq + 1), line};
        sections[current].push_back(e);
    }
    return sections;
}

std::string LanguageFile(const std::string& code) {
    return SourceDir() + "/res/Language/" + code + ".ini";
}

// "%[id]" of text/tooltip attributes in a skin file and the files it includes.
void CollectTextIds(const std::string& skin, const std::string& file,
                    std::map<std::string, std::string>& ids, std::vector<std::string>& literals,
                    std::vector<std::string>& chain) {
    if (std::find(chain.begin(), chain.end(), file) != chain.end()) return;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((SourceDir() + "/" + skin + "/" + file).c_str())) << file;
    chain.push_back(file);
    static const std::regex idRe(R"(^%\[(.+)\]$)");
    for (pugi::xpath_node xn : doc.select_nodes("//*")) {
        pugi::xml_node n = xn.node();
        if (std::string(n.name()) == "Include") {
            CollectTextIds(skin, n.attribute("source").value(), ids, literals, chain);
            continue;
        }
        for (const char* attr : {"text", "tooltip"}) {
            if (!n.attribute(attr)) continue;
            std::string v = n.attribute(attr).value();
            std::smatch m;
            if (std::regex_match(v, m, idRe)) {
                ids.emplace(m[1], skin + "/" + file);
            } else if (!v.empty() && !std::all_of(v.begin(), v.end(), [](char c) {
                           return std::isdigit(static_cast<unsigned char>(c));
                       })) {
                literals.push_back(skin + "/" + file + ": " + attr + "=\"" + v + "\"");
            }
        }
    }
    chain.pop_back();
}

std::map<std::string, std::string> SkinTextIds(std::vector<std::string>* literals = nullptr) {
    std::map<std::string, std::string> ids;
    std::vector<std::string> found;
    for (const char* skin : kSkins) {
        for (const auto& e : fs::recursive_directory_iterator(SourceDir() + "/" + skin)) {
            if (e.path().extension() != ".xml") continue;
            std::vector<std::string> chain;
            CollectTextIds(skin, fs::relative(e.path(), SourceDir() + "/" + skin).string(), ids,
                           found, chain);
        }
    }
    if (literals) *literals = found;
    return ids;
}

// Ids as the control-text query finds them: without regard to case, first section first.
bool InControlSections(const std::map<std::string, std::vector<Entry>>& file,
                       const std::string& id) {
    for (const char* section : kControlSections) {
        auto it = file.find(section);
        if (it == file.end()) continue;
        for (const Entry& e : it->second)
            if (Lower(e.id) == Lower(id)) return !e.text.empty();
    }
    return false;
}

// The other checks read a missing file as an empty one; this names it once.
TEST(LanguageFiles, EveryCodeOfTheTableHasItsFile) {
    for (const std::string& code : Languages())
        EXPECT_TRUE(fs::is_regular_file(LanguageFile(code))) << code << ": no " << LanguageFile(code);
}

bool Present(const std::string& code) {
    return fs::is_regular_file(LanguageFile(code));
}

TEST(LanguageFiles, EveryTextOfTheSkinsIsATextId) {
    std::vector<std::string> literals;
    std::map<std::string, std::string> ids = SkinTextIds(&literals);
    EXPECT_FALSE(ids.empty());
    // Numbers are values the program writes over (a count, a battery level), not texts.
    for (const std::string& l : literals) ADD_FAILURE() << "literal text: " << l;
}

TEST(LanguageFiles, EveryTextIdOfTheSkinsIsInEveryFile) {
    std::map<std::string, std::string> ids = SkinTextIds();
    for (const std::string& code : Languages()) {
        if (!Present(code)) continue;
        auto file = ReadLanguageFile(LanguageFile(code));
        for (const auto& [id, where] : ids) {
            EXPECT_TRUE(InControlSections(file, id))
                << code << " lacks " << id << " (used by " << where << ")";
        }
    }
}

// Ids the program's code asks for, by the section its page reads.
TEST(LanguageFiles, TheIdsThePagesAskForAreInTheirSections) {
    const std::map<std::string, std::vector<std::string>> asked = {
        {"MainUI",
         {"LayoutOpenFail", "FilterKeyboard", "FilterMouse", "FilterMacro", "FileReplaceAsk",
          "NoticeExported", "NoticeImported", "NoticeReset", "ExportFailed", "ImportFailed",
          "ResetFailed", "SaveFailed", "ChangeNotSaved", "FileErrorTitle", "ReasonUnreadable",
          "ReasonNotJson", "ReasonBadContent", "ReasonWrongKind", "ReasonOtherMouse",
          "ReasonUnwritable", "ReasonDiskFull", "ReasonSourceMissing"}},
        {"Macro",
         {"New Macro", "New Group", "Json Warn", "Tip", "MessageOK", "MessageCancel", "RecordWarn",
          "Exceed", "SelMacro", "DelMacro", "SelWarn", "SelOne", "MacroRecord", "Error",
          "ImportErr", "MacroLimit", "MacroDeleteEmpty", "MacroCaption", "MacroSaveFail",
          "ExportErr", "ResetErr", "ResetMacroAsk"}},
        {"MacroPopUI", {"MouseType", "XYType", "KeyboardValue"}},
        {"MacroUI", {"RecordMacro", "StopRecording"}},
        {"Keyboard",
         {"Json Warn", "Tip", "MessageOK", "MessageCancel", "NoDevice", "WireLessUnconnectTip",
          "WireLessUnconnectTip1", "WireLessUnconnectTip2", "WireLessUnconnectTip3", "Error",
          "ImportErr", "MatrixImportErr", "MatrixCopyErr"}},
    };
    for (const std::string& code : Languages()) {
        if (!Present(code)) continue;
        auto file = ReadLanguageFile(LanguageFile(code));
        for (const auto& [section, ids] : asked) {
            for (const std::string& id : ids) {
                const auto& entries = file[section];
                auto it = std::find_if(entries.begin(), entries.end(),
                                       [&](const Entry& e) { return Lower(e.id) == Lower(id); });
                ASSERT_NE(it, entries.end()) << code << " [" << section << "] lacks " << id;
                EXPECT_FALSE(it->text.empty()) << code << " [" << section << "] " << id;
            }
        }
    }
}

TEST(LanguageFiles, EveryFileHasEverySectionTheTitleAndAFont) {
    for (const std::string& code : Languages()) {
        if (!Present(code)) continue;
        auto file = ReadLanguageFile(LanguageFile(code));
        for (const char* section : kAllSections)
            EXPECT_EQ(file.count(section), 1u) << code << " lacks [" << section << "]";
        for (const char* key : {"WindowName", "FontName"}) {
            const auto& entries = file[key];
            ASSERT_EQ(entries.size(), 1u) << code << " [" << key << "]";
            EXPECT_EQ(entries[0].id, key) << code;
            EXPECT_FALSE(entries[0].text.empty()) << code << " " << key;
        }
    }
    EXPECT_EQ(ReadLanguageFile(LanguageFile("lan_en"))["FontName"][0].text, "DejaVu Sans");
}

// A translation that misses an id, has one English lacks, or drops a placeholder shows up here.
std::vector<std::string> Placeholders(const std::string& text) {
    static const std::regex re("%[sd]");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    std::sort(found.begin(), found.end());
    return found;
}

TEST(LanguageFiles, EveryFileHoldsTheEnglishIdsAndPlaceholders) {
    auto en = ReadLanguageFile(LanguageFile("lan_en"));
    for (const std::string& code : Languages()) {
        if (!Present(code)) continue;
        auto file = ReadLanguageFile(LanguageFile(code));
        for (const char* section : kAllSections) {
            // [Controls] holds each language's own width corrections.
            if (std::string(section) == "FontName" || std::string(section) == "Controls") continue;
            std::vector<std::string> a, b;
            for (const Entry& e : en[section]) a.push_back(e.id);
            for (const Entry& e : file[section]) b.push_back(e.id);
            EXPECT_EQ(a, b) << code << " [" << section << "]";
            for (const Entry& e : file[section]) {
                auto english = std::find_if(en[section].begin(), en[section].end(),
                                            [&](const Entry& x) { return x.id == e.id; });
                if (english == en[section].end()) continue;
                EXPECT_EQ(Placeholders(e.text), Placeholders(english->text))
                    << code << " [" << section << "] " << e.id;
            }
        }
    }
}

TEST(LanguageFiles, LinesAndSectionsFitTheReaderAndIdsAreUnique) {
    for (const std::string& code : Languages()) {
        if (!Present(code)) continue;
        auto file = ReadLanguageFile(LanguageFile(code));
        std::map<std::string, std::string> controlIds;  // id -> first of the query's sections
        for (const auto& [section, entries] : file) {
            size_t used = 1;  // the list ends with an empty line
            std::set<std::string> seen;
            for (const Entry& e : entries) {
                long units = Utf16Length(e.line);
                ASSERT_GE(units, 0) << code << ": not UTF-8: " << e.line;
                EXPECT_LE(static_cast<size_t>(units), kLineLimit) << code << ": " << e.id;
                used += static_cast<size_t>(units) + 1;
                EXPECT_FALSE(e.id.empty()) << code << " [" << section << "]: " << e.line;
                EXPECT_TRUE(seen.insert(Lower(e.id)).second)
                    << code << " [" << section << "]: " << e.id << " twice";
                // The query stops at the first section that has the id: a second would never
                // be read.
                if (std::find(std::begin(kControlSections), std::end(kControlSections),
                              section) != std::end(kControlSections)) {
                    auto [it, fresh] = controlIds.emplace(Lower(e.id), section);
                    EXPECT_TRUE(fresh) << code << ": " << e.id << " in [" << it->second
                                       << "] and [" << section << "]";
                }
            }
            EXPECT_LE(used, kSectionLimit) << code << " [" << section << "]";
        }
    }
}

}  // namespace
