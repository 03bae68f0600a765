// Builds control trees from skin XML with pugixml.
#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/TextCodec.h"
#include "platform/Log.h"
#include "toolkit/UIPrivate.h"

using namespace dui;

// Keeps the parsed skin between calls, so the second Create can build the same tree again without
// reading it anew. loaded is true only after a successful parse. baseFile stays empty for a skin
// given as XML text, and the include check then starts with an empty chain.
struct CDialogBuilder::Impl {
    pugi::xml_document doc;
    bool loaded = false;
    CDuiString lastError;
    CDuiString baseFile;
};

namespace {
// A null pointer counts as empty text, so the name or value of an absent attribute can be passed
// straight in.
CDuiString W(const char* s) {
    return Utf8ToDui(s ? s : "");
}
// Compares without regard to ASCII case. The cast to unsigned char is needed because tolower is
// undefined for negative char values, which UTF-8 bytes above 127 can be. Both strings must end
// together, so a mere prefix does not match.
bool TagIs(const pugi::xml_node& n, const char* tag) {
    const char* a = n.name();
    while (*a && *tag) {
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*tag)))
            return false;
        ++a, ++tag;
    }
    return *a == 0 && *tag == 0;
}
// Lenient, unlike ParseIncludeCount: "12px" gives 12, and text without a leading number gives 0.
int ToInt(const char* s) {
    return static_cast<int>(std::strtol(s ? s : "0", nullptr, 10));
}

// Limits of the Include tag. A skin that includes itself, directly or through others, would
// build forever; so would a count of billions. Real skins nest a few levels and repeat a row
// a few dozen times.
constexpr int kMaxIncludeDepth = 16;
constexpr long kMaxIncludeCount = 256;

// Levels of Include being built on this thread; 0 outside any include.
thread_local int tIncludeLevel = 0;

// The count attribute: a whole decimal number from 0 to kMaxIncludeCount, else false.
bool ParseIncludeCount(const char* text, int* count) {
    if (!text) return false;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would make a good number
    // look bad.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // Blanks after the number are accepted, anything else is not: "3 " gives 3, while "3x", "-1"
    // and "257" are refused. On refusal *count is left as it was.
    if (*end != 0 || v < 0 || v > kMaxIncludeCount) return false;
    *count = static_cast<int>(v);
    return true;
}

CDuiString IncludeCountError(const CDuiString& source, const char* count) {
    return L"include of " + source + L": count \"" + W(count) + L"\" is not a number from 0 to " +
           CDuiString(std::to_wstring(kMaxIncludeCount).c_str());
}

// One file for the cycle check, whatever way the include names it.
std::string FileKey(const CDuiString& resolved) {
    // Making the path canonical folds spellings such as "a/../b.xml" and "b.xml" into one key. If
    // that fails, the resolved path itself serves as the key.
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(DuiToUtf8(resolved), ec);
    return ec ? DuiToUtf8(resolved) : p.string();
}

// Walks the include tree of a skin before anything is built, so that a bad tree is refused
// whole: no control, no font and no window attribute of it reaches the manager.
struct IncludeCheck {
    std::vector<std::string> chain;  // files being walked, outermost first
    std::vector<CDuiString> names;   // the same, as the skins name them
    std::map<std::string, int> height;  // files walked whole: levels of includes below them
    CDuiString error;

    // Joins the open files for an error text: with a.xml and b.xml open and last = a.xml it gives
    // "a.xml -> b.xml -> a.xml".
    CDuiString Path(const CDuiString& last) const {
        CDuiString s;
        for (const CDuiString& n : names) s += n + L" -> ";
        return s + last;
    }
};

// Declared ahead because the two check functions call each other: this one walks the nodes of one
// document, CheckIncludedFile opens the next document.
int CheckIncludesBelow(const pugi::xml_node& node, IncludeCheck& chk, int level);

// Levels of includes below the file source names, included at level (1: by the skin being
// built), or -1 after an error. Files that cannot be found or read count as leaves: the build
// reports them and goes on without them.
int CheckIncludedFile(const CDuiString& source, IncludeCheck& chk, int level) {
    pugi::xml_document doc;
    // Stays empty for inline XML. Such a source is neither looked up in the chain nor remembered
    // in height, but it does count towards the depth limit.
    std::string key;
    if (!source.IsEmpty() && source.GetAt(0) == L'<') {
        std::string utf8 = DuiToUtf8(source);
        if (!doc.load_buffer(utf8.data(), utf8.size())) return 0;
    } else {
        CDuiString path = ResolveResource(source);
        if (path.IsEmpty()) return 0;
        key = FileKey(path);
        // Only files still open form a cycle. The same file included twice side by side is fine.
        if (std::find(chk.chain.begin(), chk.chain.end(), key) != chk.chain.end()) {
            chk.error = L"include cycle: " + chk.Path(source);
            return -1;
        }
        auto known = chk.height.find(key);
        if (known != chk.height.end()) {
            // The file is not walked again, but its known height must also fit at this new place:
            // with 3 levels below it, it passes at level 13 (16 in all) and is refused at level
            // 14.
            if (level + known->second > kMaxIncludeDepth) {
                chk.error = L"includes nest deeper than " +
                            CDuiString(std::to_wstring(kMaxIncludeDepth).c_str()) +
                            L" levels below " + chk.Path(source);
                return -1;
            }
            return known->second;
        }
        if (!doc.load_file(DuiToUtf8(path).c_str())) return 0;
    }
    // Level 16 is the last one allowed. The test comes after loading, so a file that cannot be
    // read is a leaf at whatever level it stands.
    if (level > kMaxIncludeDepth) {
        chk.error = L"includes nest deeper than " +
                    CDuiString(std::to_wstring(kMaxIncludeDepth).c_str()) + L" levels: " +
                    chk.Path(source);
        return -1;
    }
    // chain and names grow and shrink together, since Path must show the same files that the cycle
    // test compares. An inline source pushes its empty key to keep them in step.
    chk.chain.push_back(key);
    chk.names.push_back(source);
    int below = CheckIncludesBelow(doc, chk, level);
    chk.chain.pop_back();
    chk.names.pop_back();
    // Stored only after a whole walk without error. A file on this list therefore has no way back
    // to a file still open, which is why its height can be reused without another cycle test.
    if (below >= 0 && !key.empty()) chk.height[key] = below;
    return below;
}

// Gives the deepest nesting of includes under node, 0 when there are none and -1 as soon as one is
// refused. It goes into every child element, because an include may sit at any depth of the
// control tree.
int CheckIncludesBelow(const pugi::xml_node& node, IncludeCheck& chk, int level) {
    int deepest = 0;
    for (pugi::xml_node n : node.children()) {
        if (n.type() != pugi::node_element) continue;
        int below;
        if (TagIs(n, "Include")) {
            CDuiString source = W(n.attribute("source").value());
            int count = 1;
            if (n.attribute("count") && !ParseIncludeCount(n.attribute("count").value(), &count)) {
                chk.error = IncludeCountError(source, n.attribute("count").value());
                return -1;
            }
            // The file is walked once whatever its count, even for count 0, since copies repeat
            // the same nesting. The include itself then adds one level: if a.xml includes b.xml
            // and b.xml includes nothing, a.xml has height 1.
            below = CheckIncludedFile(source, chk, level + 1);
            if (below >= 0) ++below;
        } else {
            below = CheckIncludesBelow(n, chk, level);
        }
        if (below < 0) return -1;
        deepest = std::max(deepest, below);
    }
    return deepest;
}

// A list label row that also answers to "MenuElement", so code holding a plain CControlUI can tell
// a menu row from other rows; other interface names go on to the list label.
class MenuElement : public CListLabelElementUI {
public:
    LPCTSTR GetClass() const override { return L"MenuElementUI"; }
    void* GetInterface(LPCTSTR name) override {
        if (EqNoCase(name, L"MenuElement")) return this;
        return CListLabelElementUI::GetInterface(name);
    }
};
}  // namespace

CControlUI* CreateMenuElement() {
    return new MenuElement;
}

CDialogBuilder::CDialogBuilder() : m_impl(std::make_unique<Impl>()) {}
// Defined here and not in the header, because unique_ptr can only delete Impl where the struct is
// complete.
CDialogBuilder::~CDialogBuilder() = default;

CDuiString CDialogBuilder::GetLastError() const {
    return m_impl->lastError;
}

CDuiString CDialogBuilder::ResolveSkinPath(LPCTSTR file) {
    return ResolveResource(file ? file : L"");
}

// The caller owns the new control. Null for an unknown tag is a normal answer: BuildNode then asks
// the callback, so a callback cannot replace a tag that is in this table.
CControlUI* CDialogBuilder::CreateStockControl(LPCTSTR tag) {
    struct Entry {
        const wchar_t* tag;
        CControlUI* (*make)();
    };
    // The lambdas capture nothing and so convert to plain function pointers. The casts give them
    // the one return type that make expects.
    static const Entry table[] = {
        {L"Control", [] { return static_cast<CControlUI*>(new CControlUI); }},
        {L"Label", [] { return static_cast<CControlUI*>(new CLabelUI); }},
        {L"Text", [] { return static_cast<CControlUI*>(new CTextUI); }},
        {L"Button", [] { return static_cast<CControlUI*>(new CButtonUI); }},
        {L"Option", [] { return static_cast<CControlUI*>(new COptionUI); }},
        {L"CheckBox", [] { return static_cast<CControlUI*>(new CCheckBoxUI); }},
        {L"Edit", [] { return static_cast<CControlUI*>(new CEditUI); }},
        {L"Progress", [] { return static_cast<CControlUI*>(new CProgressUI); }},
        {L"Slider", [] { return static_cast<CControlUI*>(new CSliderUI); }},
        {L"Container", [] { return static_cast<CControlUI*>(new CContainerUI); }},
        {L"VerticalLayout", [] { return static_cast<CControlUI*>(new CVerticalLayoutUI); }},
        {L"HorizontalLayout", [] { return static_cast<CControlUI*>(new CHorizontalLayoutUI); }},
        {L"TabLayout", [] { return static_cast<CControlUI*>(new CTabLayoutUI); }},
        {L"AnimationTabLayout", [] { return static_cast<CControlUI*>(new CAnimationTabLayoutUI); }},
        {L"List", [] { return static_cast<CControlUI*>(new CListUI); }},
        {L"ListLabelElement", [] { return static_cast<CControlUI*>(new CListLabelElementUI); }},
        {L"ListContainerElement",
         [] { return static_cast<CControlUI*>(new CListContainerElementUI); }},
        {L"Combo", [] { return static_cast<CControlUI*>(new CComboUI); }},
        {L"TreeView", [] { return static_cast<CControlUI*>(new CTreeViewUI); }},
        {L"TreeNode", [] { return static_cast<CControlUI*>(new CTreeNodeUI); }},
        {L"ColorPalette", [] { return static_cast<CControlUI*>(new CColorPaletteUI); }},
        {L"GifAnim", [] { return static_cast<CControlUI*>(new CGifAnimUI); }},
        {L"ScrollBar", [] { return static_cast<CControlUI*>(new CScrollBarUI); }},
        {L"MenuElement", [] { return CreateMenuElement(); }},
    };
    if (!tag) return nullptr;
    for (const Entry& e : table)
        if (CDuiString(tag) == e.tag) return e.make();
    return nullptr;
}

namespace {

// What one build hands down through its recursion. error points at the lastError of the builder
// that runs the build, so that builder must outlive it.
struct BuildContext {
    IDialogBuilderCallback* callback;
    CPaintManagerUI* manager;
    CDuiString* error;
    int depth = 0;
};

// Declared ahead because BuildNode and BuildChildren call each other, one step down the XML at a
// time.
CControlUI* BuildChildren(const pugi::xml_node& node, CControlUI* parent, BuildContext& ctx);

void ApplyWindowNode(const pugi::xml_node& node, CPaintManagerUI* pm) {
    if (!pm) return;
    for (pugi::xml_attribute a : node.attributes()) {
        CDuiString name = W(a.name());
        CDuiString value = W(a.value());
        if (name.CompareNoCase(L"size") == 0) {
            // Pairs are read with the rectangle parser, so the first number lands in left and the
            // second in top: "800,600" gives width 800 and height 600. mininfo, maxinfo and
            // roundcorner work the same way.
            RECT r = ParseRectText(value);
            pm->SetInitSize(r.left, r.top);
        } else if (name.CompareNoCase(L"caption") == 0) {
            pm->SetCaptionRect(ParseRectText(value));
        } else if (name.CompareNoCase(L"mininfo") == 0) {
            RECT r = ParseRectText(value);
            pm->SetMinInfo(r.left, r.top);
        } else if (name.CompareNoCase(L"maxinfo") == 0) {
            RECT r = ParseRectText(value);
            pm->SetMaxInfo(r.left, r.top);
        } else if (name.CompareNoCase(L"roundcorner") == 0) {
            RECT r = ParseRectText(value);
            pm->SetRoundCorner(r.left, r.top);
        } else if (name.CompareNoCase(L"bktrans") == 0) {
            pm->SetBackgroundTransparent(IsTrue(value));
        } else if (name.CompareNoCase(L"title") == 0) {
            pm->SetTitleControl(value);
        }
    }
}

// Handles the tags that are not controls themselves. True means the node is dealt with, even if it
// failed or there was no manager to receive it, and BuildChildren must not try it as a control.
// Despite its name, *last is set only while it is null, so it keeps the first control.
bool ApplyResourceNode(const pugi::xml_node& n, BuildContext& ctx, const pugi::xml_node& parentXml,
                       CControlUI* parent, CControlUI** last) {
    CPaintManagerUI* pm = ctx.manager;
    if (TagIs(n, "Font")) {
        if (!pm) return true;
        // A font without an id is passed as -1 and one without a size gets 12.
        int id = n.attribute("id") ? ToInt(n.attribute("id").value()) : -1;
        CDuiString face = W(n.attribute("name").value());
        int size = n.attribute("size") ? ToInt(n.attribute("size").value()) : 12;
        bool bold = IsTrue(W(n.attribute("bold").value()));
        bool underline = IsTrue(W(n.attribute("underline").value()));
        bool italic = IsTrue(W(n.attribute("italic").value()));
        bool isDefault = IsTrue(W(n.attribute("default").value()));
        pm->AddFont(id, face, size, bold, underline, italic, isDefault);
        return true;
    }
    if (TagIs(n, "Default")) {
        if (pm)
            pm->AddDefaultAttributeList(W(n.attribute("name").value()),
                                        W(n.attribute("value").value()));
        return true;
    }
    if (TagIs(n, "Include")) {
        CDuiString source = W(n.attribute("source").value());
        int count = 1;
        // The tree was checked before the build; these guard against files changed since.
        if (n.attribute("count") && !ParseIncludeCount(n.attribute("count").value(), &count)) {
            *ctx.error = IncludeCountError(source, n.attribute("count").value());
            return true;
        }
        if (tIncludeLevel >= kMaxIncludeDepth) {
            *ctx.error = L"cannot include " + source + L": includes nest too deep";
            return true;
        }
        // defer="true": a hidden stand-in now, the controls when the manager builds them.
        if (pm && parent && count == 1 && IsTrue(W(n.attribute("defer").value()))) {
            if (auto* container = static_cast<IContainerUI*>(parent->GetInterface(L"IContainer"))) {
                auto* standIn = new CControlUI;
                standIn->SetManager(pm, parent, false);
                standIn->SetVisible(false);
                container->Add(standIn);
                pm->DeferBuild(standIn, source, ctx.callback);
                if (last && !*last) *last = standIn;
                return true;
            }
        }
        for (int i = 0; i < count; ++i) {
            CDialogBuilder inner;
            // While the level is above 0 the inner Create skips the tree check, which the
            // outermost build has already made. It must go down again after each copy, or later
            // skins on this thread would go unchecked.
            ++tIncludeLevel;
            CControlUI* c = inner.Create(source, nullptr, ctx.callback, pm, parent);
            --tIncludeLevel;
            // A failed copy is noted and the build goes on, so GetLastError can hold text even
            // though Create returned a control.
            if (!c) {
                *ctx.error = L"cannot include " + source + L": " + inner.GetLastError();
                continue;
            }
            if (last && !*last) *last = c;
        }
        (void)parentXml;
        return true;
    }
    return false;
}

// The order matters: manager, default attributes, own attributes, children, and only then the
// parent. The parent thus receives a finished subtree, and CTabLayoutUI::AddAt can already read
// the visible flag the skin gave the page.
CControlUI* BuildNode(const pugi::xml_node& n, CControlUI* parent, BuildContext& ctx) {
    CDuiString tag = W(n.name());
    CControlUI* c = CDialogBuilder::CreateStockControl(tag);
    if (!c && ctx.callback) c = ctx.callback->CreateControl(tag);
    // An unknown tag costs its whole subtree but not its siblings: BuildChildren simply goes on
    // with the next node.
    if (!c) {
        TALQ_LOG(LogCat::Ui, "toolkit: unknown skin tag <" << n.name() << ">");
        return nullptr;
    }
    // Know the manager before the attributes (option groups register at once).
    if (ctx.manager) c->SetManager(ctx.manager, parent, false);
    if (ctx.manager) {
        CDuiString defaults = ctx.manager->GetDefaultAttributeList(tag);
        if (!defaults.IsEmpty()) c->ApplyAttributeList(defaults);
    }
    // Applied after the defaults so that the skin's own values win, and in the order written, so
    // of two that touch the same setting the later one counts.
    for (pugi::xml_attribute a : n.attributes()) c->SetAttribute(W(a.name()), W(a.value()));
    if (c->GetInterface(L"IContainer") || c->GetInterface(L"TreeNode")) BuildChildren(n, c, ctx);
    if (parent) {
        auto* container = static_cast<IContainerUI*>(parent->GetInterface(L"IContainer"));
        if (container) container->Add(c);
    }
    return c;
}

// Builds the child elements in document order, skipping comments and text, and returns the first
// control made. BuildNode adds each control to the parent.
CControlUI* BuildChildren(const pugi::xml_node& node, CControlUI* parent, BuildContext& ctx) {
    CControlUI* first = nullptr;
    for (pugi::xml_node n : node.children()) {
        if (n.type() != pugi::node_element) continue;
        if (ApplyResourceNode(n, ctx, node, parent, &first)) continue;
        CControlUI* c = BuildNode(n, parent, ctx);
        if (c && !first) first = c;
        // Without a parent only the first control is built (it is the result).
        if (!parent && first) break;
    }
    return first;
}

}  // namespace

CControlUI* CDialogBuilder::Create(LPCTSTR xml, LPCTSTR, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
    // Cleared before anything can fail, so that after a failed load the second Create returns null
    // and does not rebuild the previous skin.
    m_impl->loaded = false;
    m_impl->lastError.Empty();
    CDuiString text = xml ? xml : L"";
    pugi::xml_parse_result r;
    // Only a "<" as the very first character marks XML text. Text that starts with a blank is
    // taken for a file name.
    if (!text.IsEmpty() && text.GetAt(0) == L'<') {
        m_impl->baseFile.Empty();
        std::string utf8 = DuiToUtf8(text);
        r = m_impl->doc.load_buffer(utf8.data(), utf8.size());
    } else {
        m_impl->baseFile.Empty();
        CDuiString path = ResolveResource(text);
        if (path.IsEmpty()) {
            m_impl->lastError = L"skin file not found: " + text;
            return nullptr;
        }
        m_impl->baseFile = path;
        r = m_impl->doc.load_file(DuiToUtf8(path).c_str());
    }
    if (!r) {
        m_impl->lastError = W(r.description());
        return nullptr;
    }
    m_impl->loaded = true;
    return Create(callback, manager, parent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                                   CControlUI* parent) {
    if (!m_impl->loaded) return nullptr;
    pugi::xml_node root = m_impl->doc.document_element();
    if (!root) return nullptr;
    // Only the outermost build checks, and it checks the whole tree before the first control is
    // made. Nested builds run with a level above 0.
    if (tIncludeLevel == 0) {
        IncludeCheck chk;
        if (!m_impl->baseFile.IsEmpty()) {
            // The skin itself opens the chain, so a file that includes the skin being built is
            // caught as a cycle.
            chk.chain.push_back(FileKey(m_impl->baseFile));
            chk.names.push_back(CDuiString(
                Utf8ToDui(std::filesystem::path(DuiToUtf8(m_impl->baseFile)).filename().string())));
        }
        if (CheckIncludesBelow(m_impl->doc, chk, 0) < 0) {
            m_impl->lastError = chk.error;
            return nullptr;
        }
    }
    BuildContext ctx{callback, manager, &m_impl->lastError};
    if (TagIs(root, "Window") || TagIs(root, "Menu")) {
        ApplyWindowNode(root, manager);
        return BuildChildren(root, parent, ctx);
    }
    // A template whose root is a control (a list row).
    pugi::xml_node holder = m_impl->doc;
    return BuildChildren(holder, parent, ctx);
}
