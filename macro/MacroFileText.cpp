#include "macro/MacroFileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <utility>

#include <simdjson.h>

using nlohmann::json;

namespace {

// ---------------------------------------------------------------- reading

json FromElement(simdjson::dom::element e);

json FromArray(simdjson::dom::array a) {
    json out(json::value_t::array);
    auto& items = out.get_ref<json::array_t&>();
    // The count simdjson keeps saturates; beyond it the vector simply grows.
    items.reserve(std::min<std::size_t>(a.size(), 0xFFFFFF));
    for (simdjson::dom::element item : a) {
        // Numbers, most of a library, go straight into place.
        switch (item.type()) {
            case simdjson::dom::element_type::INT64: {
                const std::int64_t v = item.get_int64().value_unsafe();
                if (v >= 0) {
                    items.emplace_back(static_cast<std::uint64_t>(v));
                } else {
                    items.emplace_back(v);
                }
                break;
            }
            default:
                items.push_back(FromElement(item));
                break;
        }
    }
    return out;
}

json FromObject(simdjson::dom::object o) {
    json out(json::value_t::object);
    auto& members = out.get_ref<json::object_t&>();
    // A repeated key keeps its last value, as the JSON library's parser does.
    for (simdjson::dom::key_value_pair kv : o) {
        members.insert_or_assign(std::string(kv.key), FromElement(kv.value));
    }
    return out;
}

json FromElement(simdjson::dom::element e) {
    using T = simdjson::dom::element_type;
    switch (e.type()) {
        case T::ARRAY:
            return FromArray(e.get_array().value_unsafe());
        case T::OBJECT:
            return FromObject(e.get_object().value_unsafe());
        case T::INT64: {
            // The JSON library keeps every integer written without a sign as unsigned.
            const std::int64_t v = e.get_int64().value_unsafe();
            if (v >= 0) return json(static_cast<std::uint64_t>(v));
            return json(v);
        }
        case T::UINT64:
            return json(e.get_uint64().value_unsafe());
        case T::DOUBLE:
            return json(e.get_double().value_unsafe());
        case T::STRING: {
            std::string_view s = e.get_string().value_unsafe();
            return json(std::string(s));
        }
        case T::BOOL:
            return json(e.get_bool().value_unsafe());
        case T::NULL_VALUE:
            break;
    }
    return json(nullptr);
}

// ---------------------------------------------------------------- writing

constexpr int kIndent = 4;
constexpr const char* kGroupsKey = "MacroGrpInfo";
constexpr const char* kMacrosKey = "MacroInfo";

class TextWriter {
public:
    explicit TextWriter(std::string& out, const MacroDocSnapshot::Groups* groups = nullptr)
        : groups_(groups), out_(out) {
        // The buffer keeps its size from the last call; its end is trimmed when done.
        if (out_.size() < out_.capacity()) out_.resize(out_.capacity());
        if (out_.size() < 4096) out_.resize(4096);
        p_ = out_.data();
        end_ = out_.data() + out_.size();
    }
    ~TextWriter() { out_.resize(static_cast<std::size_t>(p_ - out_.data())); }

    void Value(const json& v, int indent) {
        switch (v.type()) {
            case json::value_t::object:
                Object(v, indent);
                return;
            case json::value_t::array:
                Array(v, indent);
                return;
            case json::value_t::string:
                String(v.get_ref<const std::string&>(), &v);
                return;
            case json::value_t::boolean:
                if (v.get<bool>()) {
                    Raw("true", 4);
                } else {
                    Raw("false", 5);
                }
                return;
            case json::value_t::number_integer:
                Integer(*v.get_ptr<const json::number_integer_t*>());
                return;
            case json::value_t::number_unsigned:
                Unsigned(*v.get_ptr<const json::number_unsigned_t*>());
                return;
            case json::value_t::null:
                Raw("null", 4);
                return;
            case json::value_t::number_float:
            case json::value_t::binary:
            case json::value_t::discarded:
                break;
        }
        const std::string s = v.dump(kIndent, ' ', false, json::error_handler_t::replace);
        RawIndented(s, indent);
    }

private:
    void Object(const json& v, int indent) {
        Members(v.get_ref<const json::object_t&>(), indent,
                [this, indent](const std::string& key, const json& value, int inner) {
                    if (indent == 0 && groups_ && key == kGroupsKey) {
                        Groups(inner);
                    } else {
                        Value(value, inner);
                    }
                });
    }

    // An object whose members' values write writes, one member per line at the next indent.
    template <typename Write>
    void Members(const json::object_t& members, int indent, Write write) {
        if (members.empty()) {
            Raw("{}", 2);
            return;
        }
        const int inner = indent + kIndent;
        Raw("{", 1);
        bool first = true;
        for (const auto& [key, value] : members) {
            Break(inner, first);
            first = false;
            String(key, nullptr);
            Raw(": ", 2);
            write(key, value, inner);
        }
        Break(indent, true);
        Raw("}", 1);
    }

    // The groups of a snapshot, written as the array that stands in for them would be.
    void Groups(int indent) {
        List(*groups_, indent, [this](const auto& group, int inner) {
            if (group.value) {
                Value(*group.value, inner);
            } else if (group.parts) {
                Parts(*group.parts, inner);
            } else {
                json made = group.parsed->Value(group.index);
                Value(made, inner);
                DisposeJson(made);
            }
        });
    }

    // A group taken apart, written as its whole value would be.
    void Parts(const MacroDocSnapshot::Parts& parts, int indent) {
        Members(parts.members.get_ref<const json::object_t&>(), indent,
                [this, &parts](const std::string& key, const json& value, int inner) {
                    if (key == kMacrosKey) {
                        Macros(parts.macros, inner);
                    } else {
                        Value(value, inner);
                    }
                });
    }

    // An array whose items write writes, one per line at the next indent.
    template <typename Items, typename Write>
    void List(const Items& items, int indent, Write write) {
        if (items.empty()) {
            Raw("[]", 2);
            return;
        }
        const int inner = indent + kIndent;
        Raw("[", 1);
        bool first = true;
        for (const auto& item : items) {
            Break(inner, first);
            first = false;
            write(item, inner);
        }
        Break(indent, true);
        Raw("]", 1);
    }

    void Macros(const std::vector<MacroDocSnapshot::Macro>& macros, int indent) {
        List(macros, indent, [this](const MacroDocSnapshot::Macro& macro, int inner) {
            if (macro.value) {
                Value(*macro.value, inner);
            } else {
                json made = macro.parsed->MacroValue(macro.group, macro.index);
                Value(made, inner);
                DisposeJson(made);
            }
        });
    }

    void Array(const json& v, int indent) {
        List(v.get_ref<const json::array_t&>(), indent,
             [this](const json& item, int inner) { Value(item, inner); });
    }

    // Plain printable ASCII is written as it stands; anything else the JSON library escapes.
    void String(const std::string& s, const json* holder) {
        bool plain = true;
        for (unsigned char c : s) {
            if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
                plain = false;
                break;
            }
        }
        if (plain) {
            Reserve(s.size() + 2);
            *p_++ = '"';
            std::memcpy(p_, s.data(), s.size());
            p_ += s.size();
            *p_++ = '"';
            return;
        }
        const std::string quoted = holder
                                       ? holder->dump(-1, ' ', false, json::error_handler_t::replace)
                                       : json(s).dump(-1, ' ', false, json::error_handler_t::replace);
        Raw(quoted.data(), quoted.size());
    }

    void Integer(std::int64_t n) {
        Reserve(24);
        p_ = std::to_chars(p_, p_ + 24, n).ptr;
    }
    void Unsigned(std::uint64_t n) {
        Reserve(24);
        if (n < 10) {
            *p_++ = static_cast<char>('0' + n);
            return;
        }
        p_ = std::to_chars(p_, p_ + 24, n).ptr;
    }

    // A value the JSON library wrote on its own starts at indentation 0; its inner lines
    // are moved to where the value stands.
    void RawIndented(const std::string& s, int indent) {
        std::size_t from = 0;
        for (std::size_t nl = s.find('\n'); nl != std::string::npos; nl = s.find('\n', from)) {
            Raw(s.data() + from, nl + 1 - from);
            Spaces(indent);
            from = nl + 1;
        }
        Raw(s.data() + from, s.size() - from);
    }

    // The end of a line and the indentation of the next, after a comma unless first: one
    // copy for the common depths, as most of a library's text is this.
    void Break(int indent, bool first) {
        static const std::string kBreak = ",\n" + std::string(256, ' ');
        const std::size_t skip = first ? 1 : 0;
        const std::size_t n = 2 - skip + static_cast<std::size_t>(indent);
        if (n <= 64) {
            // A copy of fixed size is a few stores; what lies past n is written over next.
            Reserve(64);
            std::memcpy(p_, kBreak.data() + skip, 64);
            p_ += n;
        } else if (indent <= 256) {
            Raw(kBreak.data() + skip, n);
        } else {
            Raw(kBreak.data() + skip, 2 - skip);
            Spaces(indent);
        }
    }

    void Spaces(int n) {
        Reserve(static_cast<std::size_t>(n));
        std::memset(p_, ' ', static_cast<std::size_t>(n));
        p_ += n;
    }
    void Raw(const char* s, std::size_t n) {
        Reserve(n);
        std::memcpy(p_, s, n);
        p_ += n;
    }
    void Reserve(std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) >= n) return;
        const std::size_t used = static_cast<std::size_t>(p_ - out_.data());
        out_.resize(std::max(out_.size() * 2, used + n));
        p_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }

    // The snapshot's groups, written in place of the top level's "MacroGrpInfo".
    const MacroDocSnapshot::Groups* groups_;
    std::string& out_;
    char* p_;
    char* end_;
};

}  // namespace

// ---------------------------------------------------------------- disposing

namespace {
// The JSON library takes every container apart through a stack of moved children, which
// for a library of a thousand macros costs about as much as building it. Emptying the
// containers from the leaves up leaves it nothing to move.
void DisposeBelow(json& v, int depth) {
    if (depth > 64) return;  // deeper than any library: the JSON library's own way
    if (v.is_array()) {
        auto& items = v.get_ref<json::array_t&>();
        for (json& item : items) {
            if (item.is_structured()) DisposeBelow(item, depth + 1);
        }
        items.clear();
    } else if (v.is_object()) {
        auto& members = v.get_ref<json::object_t&>();
        for (auto& member : members) {
            if (member.second.is_structured()) DisposeBelow(member.second, depth + 1);
        }
        members.clear();
    }
}
}  // namespace

void DisposeJson(json& v) {
    DisposeBelow(v, 0);
    v = nullptr;
}

// ---------------------------------------------------------------- reader

namespace {

// True when the text may hold the integer -0, which the JSON library keeps as a signed zero
// where simdjson gives no sign. A number starts the text or follows '[', ':' or ',' (blanks
// aside): a "-0" after anything else lies inside a text (a GUID's "-0..." in every large
// library) or an exponent, and is passed over. A text holding, say, ": -0" only takes the
// slower way.
bool HasNegativeZero(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    for (std::size_t at = text.find("-0"); at != std::string_view::npos;
         at = text.find("-0", at + 2)) {
        const std::size_t next = at + 2;
        if (next < text.size()) {
            const char c = text[next];
            if (c == '.' || c == 'e' || c == 'E') continue;
        }
        std::size_t before = at;
        while (before > 0 && isBlank(text[before - 1])) --before;
        if (before == 0) return true;
        const char p = text[before - 1];
        if (p == '[' || p == ':' || p == ',') return true;
    }
    return false;
}

}  // namespace

struct MacroParsedGroups::Impl {
    std::shared_ptr<const simdjson::dom::parser> parser;  // holds the elements' memory
    std::vector<simdjson::dom::element> groups;
    // Each group's macros, when it holds a "MacroInfo" array (the last one, as FromObject
    // keeps).
    std::vector<bool> hasMacros;
    std::vector<std::vector<simdjson::dom::element>> macros;
};

MacroParsedGroups::MacroParsedGroups(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MacroParsedGroups::~MacroParsedGroups() = default;

std::size_t MacroParsedGroups::size() const {
    return impl_->groups.size();
}

json MacroParsedGroups::Value(std::size_t g) const {
    return FromElement(impl_->groups.at(g));
}

bool MacroParsedGroups::HasMacros(std::size_t g) const {
    return impl_->hasMacros.at(g);
}

std::size_t MacroParsedGroups::MacroCount(std::size_t g) const {
    return impl_->macros.at(g).size();
}

json MacroParsedGroups::MacroValue(std::size_t g, std::size_t m) const {
    return FromElement(impl_->macros.at(g).at(m));
}

namespace {

// The items of the array member key of an object, when it has one; as FromObject keeps the
// last of repeated keys, the last one counts.
bool FindArray(simdjson::dom::element holder, std::string_view key,
               std::vector<simdjson::dom::element>& out) {
    simdjson::dom::object top;
    if (holder.get_object().get(top) != simdjson::SUCCESS) return false;
    simdjson::dom::element found;
    bool has = false;
    for (simdjson::dom::key_value_pair kv : top) {
        if (kv.key == key) {
            found = kv.value;
            has = true;
        }
    }
    simdjson::dom::array items;
    if (!has || found.get_array().get(items) != simdjson::SUCCESS) return false;
    for (simdjson::dom::element g : items) out.push_back(g);
    return true;
}

// A parser handed out with its groups comes back here when the last of them lets it go, on
// whichever thread that is; the reader takes it for its next text. The mutex orders the
// other thread's last reads of it before the reader's next parse.
struct ParserReturn {
    std::mutex mutex;
    std::unique_ptr<simdjson::dom::parser> spare;
};

}  // namespace

struct MacroFileReader::Impl {
    // Owned while not handed out with the groups of the text it parsed.
    std::unique_ptr<simdjson::dom::parser> parser;
    std::shared_ptr<ParserReturn> returned = std::make_shared<ParserReturn>();
    std::shared_ptr<const MacroParsedGroups> parsedGroups;
    // The file's bytes followed by the padding simdjson reads past the end.
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    std::size_t length = 0;
    std::size_t fastFrom = 0;

    void Grow(std::size_t needed) {
        if (needed + simdjson::SIMDJSON_PADDING <= capacity) return;
        std::size_t next = std::max(needed + simdjson::SIMDJSON_PADDING, capacity * 2);
        auto bigger = std::unique_ptr<char[]>(new char[next]);
        if (length) std::memcpy(bigger.get(), buffer.get(), length);
        buffer = std::move(bigger);
        capacity = next;
    }

    // The parser for the next text: its own, one come back, or a new one.
    simdjson::dom::parser& Parser() {
        if (!parser) {
            std::lock_guard lock(returned->mutex);
            parser = std::move(returned->spare);
        }
        if (!parser) parser = std::make_unique<simdjson::dom::parser>();
        return *parser;
    }

    // Hands the parser out with the groups it holds; it comes back when they are let go.
    std::shared_ptr<const MacroParsedGroups> HandOut(std::vector<simdjson::dom::element> groups) {
        auto impl = std::make_unique<MacroParsedGroups::Impl>();
        impl->groups = std::move(groups);
        for (simdjson::dom::element g : impl->groups) {
            impl->macros.emplace_back();
            impl->hasMacros.push_back(FindArray(g, kMacrosKey, impl->macros.back()));
        }
        impl->parser = std::shared_ptr<const simdjson::dom::parser>(
            parser.release(), [back = returned](const simdjson::dom::parser* p) {
                std::unique_ptr<simdjson::dom::parser> owned(const_cast<simdjson::dom::parser*>(p));
                std::lock_guard lock(back->mutex);
                if (!back->spare) back->spare = std::move(owned);
            });
        return std::make_shared<const MacroParsedGroups>(std::move(impl));
    }
};

MacroFileReader::MacroFileReader() : impl_(std::make_unique<Impl>()) {}
MacroFileReader::~MacroFileReader() = default;

bool MacroFileReader::ReadFile(const std::string& path) {
    Impl& m = *impl_;
    m.length = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Room for the whole file and the read that finds its end, in one allocation: growing by
    // doubling once the file is in would copy it and keep twice its size.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        m.Grow(static_cast<std::size_t>(st.st_size) + 65536);
    bool ok = true;
    for (;;) {
        m.Grow(m.length + 65536);
        const ssize_t n = ::read(fd, m.buffer.get() + m.length,
                                 m.capacity - simdjson::SIMDJSON_PADDING - m.length);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        m.length += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!ok) m.length = 0;
    return ok;
}

std::string_view MacroFileReader::Text() const {
    if (!impl_->buffer) return {};
    return {impl_->buffer.get(), impl_->length};
}

void MacroFileReader::Parse(json& out) {
    Impl& m = *impl_;
    m.Grow(m.length);
    const std::string_view text = Text();
    m.parsedGroups.reset();
    simdjson::dom::element root;
    if (text.size() >= m.fastFrom && !HasNegativeZero(text) &&
        m.Parser().parse(m.buffer.get(), m.length, false).get(root) == simdjson::SUCCESS) {
        out = FromElement(root);
        std::vector<simdjson::dom::element> groups;
        if (FindArray(root, kGroupsKey, groups)) m.parsedGroups = m.HandOut(std::move(groups));
        return;
    }
    // simdjson refuses more than the JSON library does (a byte order mark, numbers beyond
    // 64 bits, deep nesting) and reads "-0" as an unsigned zero; the JSON library gives the
    // result, or the error with its position.
    out = json::parse(text.begin(), text.end());
}

std::shared_ptr<const MacroParsedGroups> MacroFileReader::ParsedGroups() const {
    return impl_->parsedGroups;
}

void MacroFileReader::SetFastParseFrom(std::size_t bytes) {
    impl_->fastFrom = bytes;
}

void MacroFileReader::Release() {
    Impl& m = *impl_;
    m.parsedGroups.reset();
    m.parser.reset();
    {
        std::lock_guard lock(m.returned->mutex);
        m.returned->spare.reset();
    }
    m.buffer.reset();
    m.capacity = 0;
    m.length = 0;
}

void MacroFileReader::Parse(std::string_view text, json& out) {
    Impl& m = *impl_;
    m.length = 0;
    m.Grow(text.size());
    if (!text.empty()) std::memcpy(m.buffer.get(), text.data(), text.size());
    m.length = text.size();
    Parse(out);
}

// ---------------------------------------------------------------- writer

void WriteJsonText(const json& v, std::string& out) {
    TextWriter w(out);
    w.Value(v, 0);
}

void WriteJsonText(const MacroDocSnapshot& snapshot, std::string& out) {
    TextWriter w(out, snapshot.hasGroups ? &snapshot.groups : nullptr);
    w.Value(snapshot.top, 0);
}

MacroDocSnapshot MacroDocFreezer::Freeze(const json& doc) {
    MacroDocSnapshot snap;
    const json* groups = nullptr;
    if (doc.is_object()) {
        auto it = doc.find(kGroupsKey);
        if (it != doc.end() && it->is_array()) groups = &*it;
    }
    if (!groups) {
        // No groups to share (an empty library, or one of another form): the document is
        // small, or not the library's, and is copied whole.
        frozen_.clear();
        inStep_ = false;
        snap.top = doc;
        return snap;
    }
    const auto& items = groups->get_ref<const json::array_t&>();
    if (!inStep_ || frozen_.size() != items.size()) {
        frozen_.assign(items.size(), {});
        drafts_.assign(items.size(), nullptr);
        inStep_ = true;
    }
    for (std::size_t g = 0; g < items.size(); ++g) {
        auto& entry = frozen_[g];
        if (auto& draft = drafts_[g]) {
            const json& group = items[g];
            const json* macros = nullptr;
            if (group.is_object()) {
                auto mi = group.find(kMacrosKey);
                if (mi != group.end() && mi->is_array()) macros = &*mi;
            }
            if (macros && macros->size() == draft->macros.size()) {
                if (draft->membersStale) {
                    draft->members = json::object();
                    for (auto it = group.begin(); it != group.end(); ++it)
                        draft->members[it.key()] = it.key() == kMacrosKey ? json::array() : it.value();
                    draft->membersStale = false;
                }
                const auto& list = macros->get_ref<const json::array_t&>();
                for (std::size_t m = 0; m < list.size(); ++m) {
                    auto& macro = draft->macros[m];
                    if (!macro.value && !macro.parsed)
                        macro.value = std::make_shared<const json>(list[m]);
                }
                entry = {};
                entry.parts = std::move(draft);
            } else {
                entry = {};  // the document does not match: the group is copied whole
            }
            draft.reset();
        }
        if (!entry.value && !entry.parsed && !entry.parts)
            entry.value = std::make_shared<const json>(items[g]);
    }
    snap.top = json::object();
    for (auto it = doc.begin(); it != doc.end(); ++it)
        snap.top[it.key()] = it.key() == kGroupsKey ? json::array() : it.value();
    snap.groups = frozen_;
    snap.hasGroups = true;
    snap.retired = std::move(retired_);
    retired_.clear();
    return snap;
}

void MacroDocFreezer::Loaded(std::shared_ptr<const MacroParsedGroups> parsed) {
    if (!parsed) {
        Forget();
        return;
    }
    frozen_.assign(parsed->size(), {});
    drafts_.assign(parsed->size(), nullptr);
    for (std::size_t g = 0; g < frozen_.size(); ++g) {
        frozen_[g].parsed = parsed;
        frozen_[g].index = g;
    }
    retired_.clear();
    inStep_ = true;
}

void MacroDocFreezer::Changed(int g) {
    if (inStep_ && g >= 0 && g < static_cast<int>(frozen_.size())) {
        retired_.push_back(std::exchange(frozen_[g], {}));
        drafts_[g].reset();
    }
}

void MacroDocFreezer::Inserted(int g) {
    if (inStep_ && g >= 0 && g <= static_cast<int>(frozen_.size())) {
        frozen_.insert(frozen_.begin() + g, MacroDocSnapshot::Group{});
        drafts_.insert(drafts_.begin() + g, nullptr);
    }
}

void MacroDocFreezer::Erased(int g) {
    if (inStep_ && g >= 0 && g < static_cast<int>(frozen_.size())) {
        retired_.push_back(std::move(frozen_[g]));
        frozen_.erase(frozen_.begin() + g);
        drafts_.erase(drafts_.begin() + g);
    }
}

MacroDocSnapshot::Parts* MacroDocFreezer::Draft(int g) {
    if (!inStep_ || g < 0 || g >= static_cast<int>(frozen_.size())) return nullptr;
    auto& draft = drafts_[g];
    if (draft) return draft.get();
    const auto& entry = frozen_[g];
    if (entry.parts) {
        draft = std::make_shared<MacroDocSnapshot::Parts>(*entry.parts);
    } else if (entry.value) {
        // The macros of the group's copy are shared as they stand, not copied again.
        const json& v = *entry.value;
        if (!v.is_object()) return nullptr;
        auto mi = v.find(kMacrosKey);
        if (mi == v.end() || !mi->is_array()) return nullptr;
        draft = std::make_shared<MacroDocSnapshot::Parts>();
        draft->membersStale = true;
        for (const json& macro : mi->get_ref<const json::array_t&>())
            draft->macros.push_back({std::shared_ptr<const json>(entry.value, &macro), nullptr, 0, 0});
    } else if (entry.parsed) {
        if (!entry.parsed->HasMacros(entry.index)) return nullptr;
        draft = std::make_shared<MacroDocSnapshot::Parts>();
        draft->membersStale = true;
        const std::size_t n = entry.parsed->MacroCount(entry.index);
        for (std::size_t m = 0; m < n; ++m) draft->macros.push_back({nullptr, entry.parsed, entry.index, m});
    } else {
        return nullptr;  // changed already: copied whole at the next Freeze
    }
    return draft.get();
}

void MacroDocFreezer::ChangedMembers(int g) {
    if (auto* draft = Draft(g)) {
        draft->membersStale = true;
    } else {
        Changed(g);
    }
}

void MacroDocFreezer::ChangedMacro(int g, int m) {
    auto* draft = Draft(g);
    if (!draft || m < 0 || m >= static_cast<int>(draft->macros.size())) {
        Changed(g);
        return;
    }
    retired_.push_back({std::move(draft->macros[m].value), nullptr, 0, nullptr});
    draft->macros[m] = {};
}

void MacroDocFreezer::InsertedMacro(int g, int m) {
    auto* draft = Draft(g);
    if (!draft || m < 0 || m > static_cast<int>(draft->macros.size())) {
        Changed(g);
        return;
    }
    draft->macros.insert(draft->macros.begin() + m, MacroDocSnapshot::Macro{});
}

void MacroDocFreezer::ErasedMacro(int g, int m) {
    auto* draft = Draft(g);
    if (!draft || m < 0 || m >= static_cast<int>(draft->macros.size())) {
        Changed(g);
        return;
    }
    retired_.push_back({std::move(draft->macros[m].value), nullptr, 0, nullptr});
    draft->macros.erase(draft->macros.begin() + m);
}

void MacroDocFreezer::Forget() {
    frozen_.clear();
    drafts_.clear();
    retired_.clear();
    inStep_ = false;
}
