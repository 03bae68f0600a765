/*
 * Drives the macro page: it turns clicks, menu commands, focus changes and captured keys into
 * edits of the macro library, then brings the group tree, the step list and the repeat controls
 * back in line with it. Attach has to come before InitPage, which loads the library, builds the
 * tree and selects the first group. From then on OnNotify is the entrance for control messages,
 * and OnRecordKey for keys while a recording runs. The handlers share the selected group and macro
 * indexes, where a macro index of -1 means that no macro is selected, and the store's edit buffer,
 * from which ShowMacro draws. Tree nodes stand in the same order as the library's groups and
 * macros, so a node's position serves as its index, and both sides must change together.
 */
#include "macro/page/MacroPage.h"

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <memory>

#include "macro/KeyCodes.h"
#include "macro/page/PopMacroSetWnd.h"
#include "platform/Log.h"
#include "platform/TextCodec.h"
#include "toolkit/OptionHelpers.h"
#include "toolkit/UIKeyCapture.h"
#include "toolkit/UIlib.h"
#include "ui/ControlAttributes.h"
#include "ui/FileExchange.h"
#include "ui/MsgWnd.h"
#include "ui/UiMessages.h"

namespace {

// Upper bound for the repeat count; the page cuts a larger entry down to it instead of refusing
// it.
constexpr int kMaxRepeat = 65535;
// Keyboard scan code of Tab, whose key-down takes its own route to the window while a recording
// runs.
constexpr DWORD kScanTab = 0x0F;

// Recorded pauses are measured on a clock that never jumps: a change of the system time while
// recording must not turn into a pause. Milliseconds within a day, as the recorder expects.
std::int64_t SteadyMillisecondsOfDay() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // The value falls back to 0 once per 86,400,000 ms, so two keys 25 ms apart may read
    // 86,399,990 and then 15. The clock given to the store may wrap like this, as its header says.
    return ms % 86'400'000LL;
}

// The decimal number at the start of a text (after blanks), without a sign; 0 when none.
long long LeadingNumber(const CDuiString& text) {
    const std::wstring& s = text.str();
    std::size_t i = 0;
    while (i < s.size() && std::iswspace(static_cast<wint_t>(s[i]))) ++i;
    long long v = 0;
    // Once v reaches 1,000,000,000 further digits are passed over without being added, so v stays
    // below ten thousand million and cannot overflow however long the text is. "12ab" gives 12,
    // while "-5" gives 0 because the sign already ends the scan.
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i)
        if (v < 1'000'000'000LL) v = v * 10 + (s[i] - L'0');
    return v;
}

CDuiString Decimal(long long v) {
    return CDuiString(std::to_wstring(v));
}

CDuiString DelayText(int ms) {
    CDuiString t;
    // Right to left, a left-to-right mark keeps the number before its unit.
    t.Format(CPaintManagerUI::IsRightToLeft() ? L"\u200E%d ms" : L"%d ms", ms);
    return t;
}

// Picks the picture by event code and reports the kind through tag: 2 for a pointer move, 1 for a
// mouse button, 0 for everything else, which is drawn as a key. tag is written on every path, so
// the caller's starting value does not matter.
const wchar_t* TypeImage(int code, std::uintptr_t& tag) {
    if (code == kMacEvMove) {
        tag = 2;
        return L"MacroVorn/png/move.png";
    }
    if (code >= kMacEvLeftButton && code <= kMacEvButton5) {
        tag = 1;
        return L"MacroVorn/png/mouse.png";
    }
    tag = 0;
    return L"MacroVorn/png/KB2.png";
}

// Maps a step state to its picture. For states 3 to 6 the file numbers do not follow the state
// numbers (3 shows 2.png, 4 shows 1.png), so the name cannot be computed from the state. An
// unknown state gives an empty name and thus no picture.
const wchar_t* StateImage(int state) {
    switch (state) {
        case 1:
            return L"MacroVorn/png/KeyDown.png";
        case 2:
            return L"MacroVorn/png/KeyUp.png";
        case 3:
            return L"MacroVorn/png/2.png";
        case 4:
            return L"MacroVorn/png/1.png";
        case 5:
            return L"MacroVorn/png/4.png";
        case 6:
            return L"MacroVorn/png/3.png";
        default:
            return L"";
    }
}

// The insert menu keeps its "before" and "after" options inside it: clicking one sets the
// page's insert mode and leaves the menu open.
class CInsertMenuWnd : public CMenuWnd {
public:
    // mode points into the page and is not owned; the int must outlive the menu. The page deletes
    // its menus in the body of its destructor, before its own members go.
    explicit CInsertMenuWnd(int* mode) : m_mode(mode) {}
    void Notify(TNotifyUI& msg) override {
        const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
        if (name == L"opt_InsertBefor" || name == L"opt_InsertAfter") {
            if (msg.sType == DUI_MSGTYPE_CLICK)
                *m_mode = name == L"opt_InsertBefor" ? kStepInsertBefore : kStepInsertAfter;
            // Every notification of the two options ends here, not just the click, so the base
            // menu never gets to treat them as a chosen entry.
            return;
        }
        CMenuWnd::Notify(msg);
    }

private:
    int* m_mode;
};

CDialogBuilder& Builder(const wchar_t* skin) {
    // One builder per template and skin folder: rows are built many times from one parse, and
    // a skin switch reads the new skin's template.
    static std::map<std::wstring, std::unique_ptr<CDialogBuilder>> builders;
    // The key joins resource path and template name, so the same template under another skin path
    // gets a builder of its own. Entries stay until the program ends, and the map has no lock, so
    // rows and nodes have to be built on one thread.
    auto& b = builders[CPaintManagerUI::GetResourcePath().str() + skin];
    if (!b) b = std::make_unique<CDialogBuilder>();
    return *b;
}

CControlUI* BuildTemplate(const wchar_t* skin, CPaintManagerUI* pm) {
    CDialogBuilder& b = Builder(skin);
    // The first call builds from the markup this builder already holds; when that yields nothing,
    // the second names the file to be parsed. The result can still be null, and callers cope:
    // MakeNode falls back to a plain node, while the row builders leave the row out.
    CControlUI* c = b.Create(nullptr, pm, nullptr);
    if (!c) c = b.Create(skin, nullptr, nullptr, pm, nullptr);
    return c;
}

}  // namespace

// A name that is neither of the two hold or click options counts as Times, so an unknown option
// ends up as a counted repeat.
MacroLoopMode LoopModeOfOption(const CDuiString& optionName) {
    if (optionName == kOptCycleUntilRelease) return MacroLoopMode::UntilRelease;
    if (optionName == kOptCycleUntilClick) return MacroLoopMode::UntilClick;
    return MacroLoopMode::Times;
}

// An empty result means that the error has no wording of its own.
CDuiString MacroNoteText(MacroError error) {
    switch (error) {
        case MacroError::GroupEmpty:
            return kMacroDeleteEmptyText;
        case MacroError::TooManySteps:
            return kMacroLimitText;
        default:
            return CDuiString();
    }
}

// Brings the typed repeat count into 1 to 65535: "70000" becomes "65535", "007" becomes "7", and
// "0", "abc" or an empty text become "1".
CDuiString ClampRepeatCountText(const CDuiString& text) {
    const long long v = LeadingNumber(text);
    if (v > kMaxRepeat) return Decimal(kMaxRepeat);
    if (v == 0) return CDuiString(L"1");
    return Decimal(v);
}

// Unlike the repeat count, an empty text stays empty, so a field can be cleared before a new
// number is typed, and 0 is allowed. With max 255, "300" becomes "255" and "abc" becomes "0".
CDuiString ClampNumberText(const CDuiString& text, int max) {
    if (text.IsEmpty()) return text;
    const long long v = LeadingNumber(text);
    return Decimal(std::min<long long>(v, max));
}

// ---------------------------------------------------------------- set-up

void CMacroPage::Attach(const MacroPageSetup& setup) {
    // The pointers are borrowed: the page's destructor frees its menus but none of what comes in
    // through setup.
    m_pm = setup.pm;
    m_hwnd = setup.hwnd;
    m_store = setup.library;
    m_bindings = setup.bindings;
    m_host = setup.host;
    m_skinFolder = setup.skinFolder;
    // This is the clock for normal recording as well, not just for tests; without this call the
    // pauses would be measured by the clock the store brought along.
    if (m_store) m_store->SetClockForTests(SteadyMillisecondsOfDay);
}

CMacroPage::~CMacroPage() {
    // The capture's handle is kept in the store, which can outlive the page, so a recording still
    // running would otherwise go on catching keys for a window whose page is gone.
    if (m_store) RemoveKeyCapture(m_store->recordHook);
    delete m_macroMenu;
    delete m_groupMenu;
    delete m_insertMenu;
}

template <class T>
T* CMacroPage::Find(const wchar_t* name) const {
    // Gives null when there is no paint manager, no control of that name, or one of another type.
    // The setters below test for that and do nothing, so a skin may leave a control out without
    // upsetting the page.
    return m_pm ? dynamic_cast<T*>(m_pm->FindControl(name)) : nullptr;
}

CTreeViewUI* CMacroPage::Tree() const {
    return Find<CTreeViewUI>(L"tre_Macro_GroupDisplay");
}

CListUI* CMacroPage::StepList() const {
    return Find<CListUI>(L"list_Macro_KeyDisplay");
}

void CMacroPage::SetEnabled(const wchar_t* name, bool enabled) {
    if (auto* c = Find<CControlUI>(name)) c->SetEnabled(enabled);
}

void CMacroPage::SetVisible(const wchar_t* name, bool visible) {
    if (auto* c = Find<CControlUI>(name)) c->SetVisible(visible);
}

void CMacroPage::SetText(const wchar_t* name, const CDuiString& text) {
    if (auto* c = Find<CControlUI>(name)) c->SetText(text.GetData());
}

int CMacroPage::Ask(const wchar_t* textId, bool withCancel) {
    return ShowMessageBoxModal(m_hwnd, GetText(L"Tip"), GetText(textId), 1, GetText(L"MessageOK"),
                               withCancel ? GetText(L"MessageCancel") : CDuiString());
}

// Callers go ahead only on the answer 1; any other result counts as a no. confirmId labels the
// confirming button, so that it can name the action itself.
int CMacroPage::Ask(const CDuiString& question, const wchar_t* confirmId) {
    return ShowMessageBoxModal(m_hwnd, GetText(L"Tip"), question, 1, GetText(confirmId),
                               GetText(L"MessageCancel"));
}

// Success is silent, and each failure is logged. A code with its own note shows that note;
// otherwise the error text decides whether the user sees a window at all.
void CMacroPage::Report(const MacroResult& r) {
    if (r) return;
    TALQ_LOG(LogCat::Macro, "macro page: " << r.error);
    const CDuiString note = NoteText(r.code);
    if (!note.IsEmpty()) {
        ShowMessageBox(m_hwnd, GetText(kMacroMessageCaption), note, CDuiString(),
                       GetText(L"MessageOK"));
    } else if (r.error.find("cannot") != std::string::npos) {
        // Reached by finding "cannot" in the store's error text. That wording is therefore part of
        // the contract between store and page: rewording an error there changes whether the user
        // hears of it.
        ReportSaveFailure();
    }
}

void CMacroPage::ReportBoundMacroChanged() {
    if (m_host) m_host->OnBoundMacroChanged();
}

void CMacroPage::LibraryChanged() {
    if (!m_store) return;
    // This saves doc as it stands. Whoever changed groups directly must have called
    // RebuildMacroJson first, or the change stays out of the file.
    SaveLibrary();
    // The edit buffer is a copy, so it is loaded again before drawing; otherwise the page would go
    // on showing the old bindings of the selected macro.
    if (m_selGroup != -1 && m_selMacro != -1 && m_store->LoadEditBuffer(m_selGroup, m_selMacro))
        ShowMacro();
}

void CMacroPage::ReportSaveFailure() {
    // Every change saves the library again: one window says it, however many fail.
    ShowMessageBoxOnce(m_hwnd, GetText(L"Error"), GetText(kMacroSaveFailText),
                       GetText(L"MessageOK"));
}

// With a background saver running, true means that the text was handed over, not that it is on
// disk. A write that fails later comes back as MSG_MACRO_SAVE_FAILED.
bool CMacroPage::SaveLibrary() {
    const MacroResult r = m_store->SaveMacroConfigInBackground();
    Report(r);
    return static_cast<bool>(r);
}

std::vector<CDuiString> CMacroPage::InitPage() {
    if (!m_store) return {};
    // Copied so that the failure handler below holds a window handle and no pointer to the page.
    const HWND hwnd = m_hwnd;
    LoadPositions();
    // A failed load is logged and the page goes on, showing whatever groups were read before the
    // error.
    if (auto r = m_store->LoadMacroConfig(); !r) TALQ_LOG(LogCat::Macro, "macro library: " << r.error);
    // Saves leave the UI thread from here on; a failure comes back as a message.
    if (!m_store->BackgroundSaver()) {
        // The handler runs on the saver's thread. It posts instead of sending, because the UI
        // thread may at that moment be waiting for the saver to finish, and a sent message would
        // then leave both waiting for each other.
        m_store->StartBackgroundSaves([hwnd](const MacroSaveFailure& f) {
            TALQ_LOG(LogCat::Macro, "macro library: " << f.reason);
            PostMessage(hwnd, MSG_MACRO_SAVE_FAILED, 0, 0);
        });
    }
    BuildGroupTree();
    ClearSteps();
    m_rows.clear();
    LoadMessageTexts();
    if (auto* tree = Tree(); tree && tree->GetRootCount() > 0) SelectNode(0);
    if (m_store->groups.empty()) SetEnabled(L"opt_Macro_exportMacGroup", false);
    // The same state that selecting a group produces, set here also for an empty library, where no
    // node was selected to do it.
    ShowLoopControls(false);
    SetText(L"Edit_Macro_Time", L"1");
    SetEnabled(L"Edit_Macro_Time", false);
    // Stays enabled when there is no group at all, since AddMacro then creates a group first; only
    // a selected group with ForbidView set disables it.
    SetEnabled(L"opt_Macro_AddNewMac",
               !(m_store->HasGroup(m_selGroup) && m_store->groups[m_selGroup].ForbidView));
    return m_layoutNames;
}

void CMacroPage::LoadPositions() {
    if (!m_pm) return;
    bool opened = false;
    const auto doc = ReadLayoutFile(DuiToUtf8(m_skinFolder + L"/MacroVorn/Macro.json"), &opened);
    if (!opened) {
        // Without the layout file the controls keep the places they have, and m_layoutNames keeps
        // its earlier content, which InitPage then returns.
        Ask(L"Json Warn", false);
        return;
    }
    LayoutContainer container;
    ParseLayout(container, doc);
    ApplyLayoutContainer(container, m_pm);
    m_layoutNames = CollectLayoutControlNames(container);
}

void CMacroPage::SetLanguage(int index, std::vector<TextPair> texts) {
    m_languageIndex = index;
    m_pageTexts = std::move(texts);
    LoadMessageTexts();
}

void CMacroPage::LoadMessageTexts() {
    // The order is fixed: ImportGroups takes the caption from index 0, the message from index 1
    // and the button text from index 2.
    const wchar_t* ids[] = {L"Error", L"ImportErr", L"MessageOK"};
    // An id that the new texts lack keeps the wording it had; ImportGroups falls back to GetText
    // when an entry is still empty.
    for (int i = 0; i < 3; ++i)
        if (FindText(m_pageTexts, ids[i])) m_importErrorTexts[i] = GetText(ids[i]);
    m_popupTexts = m_pageTexts;
}

void CMacroPage::ApplySkin(const CDuiString& skinFolder) {
    // The window's controls were built anew: nothing of the old tree may be used again.
    StopRecording(0);
    m_skinFolder = skinFolder;
    // Both point to nodes of the old tree, which no longer exist. Cleared, they make StartRename
    // and CommitRename return early.
    m_menuNode = m_renameNode = nullptr;
    // The new list comes with the new skin's picture in place. Forgetting the old name and marking
    // the picture as shown makes UpdateEmptyPicture read the new name before it first blanks the
    // list.
    m_emptyPicture = CDuiString();
    m_emptyPictureShown = true;
    LoadPositions();
    BuildGroupTree();
    m_rows.clear();
    // Tries the macro that was selected, then its group, and stops at the first that can be
    // selected again. The indexes are copied because a successful SelectNode writes m_selGroup and
    // m_selMacro. When neither works, the page returns to group 0 with no macro.
    const int g = m_selGroup, m = m_selMacro;
    if (!(m_store->HasMacro(g, m) && SelectNode(g, m)) && !(m_store->HasGroup(g) && SelectNode(g))) {
        m_selGroup = 0;
        m_selMacro = -1;
        ShowLoopControls(false);
        SetText(L"Edit_Macro_Time", L"1");
        SetEnabled(L"Edit_Macro_Time", false);
    }
    if (m_store->groups.empty()) SetEnabled(L"opt_Macro_exportMacGroup", false);
}

// ---------------------------------------------------------------- tree

CTreeNodeUI* CMacroPage::MakeNode(bool group, const CDuiString& name) {
    auto* node = dynamic_cast<CTreeNodeUI*>(BuildTemplate(group ? L"node.xml" : L"node2.xml", m_pm));
    // A plain node takes the place of a template that cannot be built. Leaving the node out would
    // shift every later node against its index in the library.
    if (!node) node = new CTreeNodeUI;
    node->SetTag(group ? kGroupNodeTag : kMacroNodeTag);
    // The name is the node's text and user data; it is never a control name, so that no name
    // of the library can stand in for a control of the page.
    node->SetItemText(name.GetData());
    node->SetUserData(name.GetData());
    return node;
}

void CMacroPage::BuildGroupTree() {
    CTreeViewUI* tree = Tree();
    if (!tree) return;
    // RemoveAll does away with the nodes these two point to, so they are cleared before it.
    m_menuNode = m_renameNode = nullptr;
    tree->RemoveAll();
    for (const auto& g : m_store->groups) {
        CTreeNodeUI* gn = MakeNode(true, g.GrpName);
        for (const auto& m : g.MacroInfo) gn->AddChildNode(MakeNode(false, m.MacroName));
        tree->AddAt(gn, tree->GetRootCount());
    }
    // Leaves the tree without a selection; the caller picks a node afterwards, which also brings
    // the rest of the page up to date.
    tree->SelectItem(-1, false, false);
}

// Searches by user data, which holds the stored name, and not by the displayed text. The first
// match wins; null when the group or the tree is missing.
CTreeNodeUI* CMacroPage::FindGroupNode(const CDuiString& group) const {
    CTreeViewUI* tree = Tree();
    if (!tree) return nullptr;
    for (CTreeNodeUI* n : tree->RootNodes())
        if (n->GetUserData() == group) return n;
    return nullptr;
}

CTreeNodeUI* CMacroPage::FindMacroNode(const CDuiString& group, const CDuiString& macro) const {
    CTreeNodeUI* g = FindGroupNode(group);
    if (!g) return nullptr;
    for (CTreeNodeUI* n : g->ChildNodes())
        if (n->GetUserData() == macro) return n;
    return nullptr;
}

// A negative m selects the group itself. On false nothing has been selected and the page's indexes
// are untouched, so ApplySkin can try a second choice.
bool CMacroPage::SelectNode(int g, int m) {
    CTreeViewUI* tree = Tree();
    if (!tree) return false;
    CTreeNodeUI* node = tree->GetRootNode(g);
    if (!node) return false;
    if (m >= 0) {
        // The group is opened before its macro is looked up as a row, so that the selected row is
        // not hidden inside a closed group.
        node->Expand(true);
        node = node->GetChildNode(m);
        if (!node) return false;
    }
    const int row = tree->GetItemIndex(node);
    // The selection is made without raising the tree's select event, which is why the handler is
    // called directly on the next line. Raising the event as well would load and draw the macro
    // twice.
    tree->SelectItem(row, false, false);
    OnTreeItemSelect(node);
    return true;
}

// Restores just the highlight when the tree has none. OnTreeItemSelect is not called, so the edit
// buffer and the step list stay as they are.
void CMacroPage::PageShown() {
    CTreeViewUI* tree = Tree();
    if (!tree || tree->GetCurSel() >= 0) return;
    CTreeNodeUI* node = tree->GetRootNode(m_selGroup);
    if (node && m_selMacro >= 0) node = node->GetChildNode(m_selMacro);
    if (node) tree->SelectItem(tree->GetItemIndex(node), false, false);
}

void CMacroPage::RefreshAfterImport() {
    ClearSteps();
    m_rows.clear();
    BuildGroupTree();
    if (!SelectNode(0)) {
        m_selGroup = 0;
        m_selMacro = -1;
    }
}

// Empties the list control alone. m_rows mirrors it and has to be cleared by the caller.
void CMacroPage::ClearSteps() {
    if (auto* list = StepList()) list->RemoveAll();
    UpdateEmptyPicture();
}

// The picture of an empty list shows only while the list holds no step and no recording is
// filling it.
void CMacroPage::UpdateEmptyPicture() {
    CListUI* list = StepList();
    if (!list) return;
    const bool empty = list->GetCount() == 0 && !m_recording;
    if (empty == m_emptyPictureShown) return;
    // The name is taken from the list before the list is first blanked; after that the control no
    // longer holds it.
    if (m_emptyPicture.IsEmpty()) m_emptyPicture = list->GetBkImage();
    list->SetBkImage(empty ? m_emptyPicture.GetData() : L"");
    m_emptyPictureShown = empty;
}

// The repeat rule belongs to a macro: with no macro selected neither the options nor the
// count show.
void CMacroPage::ShowLoopControls(bool show) {
    for (const wchar_t* n : {kOptCycleUntilRelease, kOptCycleUntilClick, kOptCycleTimes, L"Edit_Macro_Time"})
        SetVisible(n, show);
}

void CMacroPage::OnTreeItemSelect(CTreeNodeUI* node) {
    CTreeViewUI* tree = Tree();
    if (!node || !tree) return;
    // The tree mirrors the library: a node's place is its group's and macro's index.
    const bool isMacro = node->GetTag() == kMacroNodeTag && node->GetParentNode();
    CTreeNodeUI* groupNode = isMacro ? node->GetParentNode() : node;
    const auto& roots = tree->RootNodes();
    // A node that is not found gives roots.size(), one past the last index, which HasGroup turns
    // down as long as tree and library match.
    const int g = static_cast<int>(std::find(roots.begin(), roots.end(), groupNode) - roots.begin());
    if (!m_store->HasGroup(g)) return;
    m_selGroup = g;
    const bool groupProtected = m_store->groups[g].ForbidView != 0;
    if (isMacro) {
        // Export works on whole groups, so it is offered only while a group node is selected.
        SetEnabled(L"opt_Macro_exportMacGroup", false);
        ShowLoopControls(true);
        const auto& kids = groupNode->ChildNodes();
        const int m = static_cast<int>(std::find(kids.begin(), kids.end(), node) - kids.begin());
        // If the library has no macro at this place, the earlier macro index is kept, or 0 is
        // taken when there was none.
        if (m_store->HasMacro(g, m))
            m_selMacro = m;
        else if (m_selMacro == -1)
            m_selMacro = 0;
        // Must come before ShowMacro, which draws from the edit buffer and not from the library.
        m_store->LoadEditBuffer(m_selGroup, m_selMacro);
        // A macro menu that is already open follows the new selection, so the rename entry
        // disappears for a macro with ForbidView set.
        if (m_macroMenu && m_macroMenu->IsOpen())
            if (auto* item = m_macroMenu->m_pm.FindControl(L"marco_rename"))
                item->SetVisible(!m_store->editBuffer.ForbidView);
        SetEnabled(L"opt_Macro_AddNewMac", !groupProtected);
        ShowMacro();
    } else {
        SetEnabled(L"opt_Macro_exportMacGroup", !m_store->groups.empty());
        // From here on no macro is selected. The code below takes the steps, bound keys and repeat
        // rule of the previous macro off the page.
        m_selMacro = -1;
        m_rows.clear();
        ClearSteps();
        SetEnabled(L"opt_Macro_AddNewMac", !groupProtected);
        SetVisible(L"label_bindkeys", false);
        SetVisible(L"label_bindkeys_num", false);
        SetVisible(L"VLayout_BindKeys_Info", false);
        ShowLoopControls(false);
        SetText(L"Edit_Macro_Time", L"1");
        SetEnabled(L"Edit_Macro_Time", false);
    }
}

// ---------------------------------------------------------------- notifications

void CMacroPage::OnNotify(TNotifyUI& msg) {
    const CDuiString type = msg.sType;
    CControlUI* sender = msg.pSender;
    const CDuiString name = sender ? sender->GetName() : CDuiString();
    // Clicks are handed on before the recording test below, because the Record button must still
    // be able to end a recording.
    if (type == DUI_MSGTYPE_CLICK) {
        OnClick(msg);
        return;
    }
    // Everything else is dropped while recording. A change of selection, for example, would load
    // another macro into the edit buffer that is taking the keys.
    if (m_recording) return;
    if (type == DUI_MSGTYPE_ITEMRCLICK) {
        ShowContextMenu(sender);
    } else if (type == L"MyMenuClick") {
        if (msg.wParam) OnMenuCommand(reinterpret_cast<const wchar_t*>(msg.wParam));
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        if (auto* edit = Find<CEditUI>(L"EditGrpNodeAll"); edit && edit->IsEnabled()) {
            // Selecting another node abandons an open rename. The node is cleared before the edit
            // is disabled, so that a focus loss caused by this finds nothing to commit in
            // CommitRename.
            m_renameNode = nullptr;
            edit->SetEnabled(false);
            edit->SetAttribute(L"pos", L"0,0,0,0");
            edit->SetText(L"");
        }
        CTreeViewUI* tree = Tree();
        if (tree && sender == tree)
            OnTreeItemSelect(dynamic_cast<CTreeNodeUI*>(tree->GetItemAt(tree->GetCurSel())));
    } else if (type == DUI_MSGTYPE_KILLFOCUS) {
        if (name == L"EditGrpNodeAll") CommitRename();
        if (name == L"Edit_Macro_Time") CommitRepeatCount();
    } else if (type == L"macsetclose") {
        // Result of the step editor: wParam carries the mode and lParam points to the edited step,
        // which is used within this call and not kept.
        if (msg.lParam)
            ApplyStepResult(static_cast<int>(msg.wParam),
                            *reinterpret_cast<const MacroEventRow*>(msg.lParam));
    } else if (type == DUI_MSGTYPE_TEXTCHANGED) {
        if (name == L"Edit_Macro_Time") OnRepeatTextChanged(sender);
    } else if (type == DUI_MSGTYPE_RETURN) {
        if (name == L"Edit_Macro_Time") {
            CommitRepeatCount();
            // Taking the focus away from the edit leads to a second CommitRepeatCount through the
            // focus loss. That one finds the count unchanged and does not save again.
            if (auto* t = Find<CControlUI>(L"btn_Macro_Temp")) t->SetFocus();
        } else if (name == L"EditGrpNodeAll") {
            CommitRename();
        }
    } else if (type == L"EditFoucs") {
        StartRename(sender);
    }
}

void CMacroPage::OnClick(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (name == L"btn_Macro_Record") {
        ToggleRecording();
        return;
    }
    if (m_recording) return;
    if (name == L"opt_Macro_AddMacGroup") {
        // AddGroup selects the group it adds, with no macro selected, so the AddMacro that follows
        // puts the first macro into it.
        AddGroup();
        AddMacro();
    } else if (name == L"opt_Macro_AddNewMac") {
        AddMacro();
    } else if (name == L"opt_Macro_importMacGroup") {
        ImportGroups();
    } else if (name == L"opt_Macro_exportMacGroup") {
        ExportGroup();
    } else if (name == L"btn_Macro_InsertKey") {
        if (m_selMacro == -1) {
            Ask(L"SelWarn", false);
            return;
        }
        // Checked before the menu opens, so that the user does not fill in a step that has no room
        // on the device.
        if (MacroExceedsDeviceMemory(m_store->editBuffer.macData)) {
            Ask(L"Exceed", false);
            return;
        }
        CControlUI* button = msg.pSender;
        // The lower left corner of the button, turned from window into screen coordinates, so that
        // the menu opens right below it.
        POINT pt{button->GetPos().left, button->GetPos().bottom};
        ClientToScreen(m_hwnd, &pt);
        delete m_insertMenu;
        auto* menu = new CInsertMenuWnd(&m_insertMode);
        m_insertMenu = menu;
        menu->Init(nullptr, L"PopMacroInsert.xml", pt, m_pm);
        // Any value other than "before" is settled as "after", so the option ticked below agrees
        // with the mode that OpenInsertEditor will use.
        if (m_insertMode != kStepInsertBefore) m_insertMode = kStepInsertAfter;
        const wchar_t* tick = m_insertMode == kStepInsertBefore ? L"opt_InsertBefor" : L"opt_InsertAfter";
        if (auto* o = dynamic_cast<COptionUI*>(menu->m_pm.FindControl(tick))) o->Selected(true, false);
    } else if (name == L"btn_Macro_Delete") {
        DeleteSelectedStep();
    } else if (name == kOptCycleUntilRelease || name == kOptCycleUntilClick ||
               name == kOptCycleTimes) {
        OnLoopOption(name);
    } else if (name == L"modify") {
        OpenChangeEditor(msg.pSender);
    }
}

void CMacroPage::OnMenuCommand(const CDuiString& item) {
    // These names come from the menu templates, "marco" spelling included; changing one here
    // without its template would leave that entry without effect.
    static const wchar_t* const kTreeItems[] = {L"group_rename", L"GroupDelete",  L"group_import",
                                                L"group_export", L"group_reset",  L"marco_rename",
                                                L"marco_delete"};
    for (const wchar_t* t : kTreeItems)
        if (item == t) {
            OnGroupMacroCommand(item);
            return;
        }
    if (item == L"menu_Macro_InsertMouse" || item == L"menu_Macro_InsertKB" ||
        item == L"menu_Macro_InsertXY")
        OpenInsertEditor(item);
}

void CMacroPage::ShowContextMenu(CControlUI* sender) {
    auto* node = dynamic_cast<CTreeNodeUI*>(sender);
    if (!node || !m_pm) return;
    POINT pt;
    GetCursorPos(&pt);
    // Rename works on this remembered node, whereas the delete commands work on m_selGroup and
    // m_selMacro.
    m_menuNode = node;
    if (node->GetTag() == kGroupNodeTag) {
        delete m_groupMenu;
        m_groupMenu = CMenuWnd::CreateMenu(nullptr, L"marco_group_menu.xml", pt, m_pm);
    } else {
        delete m_macroMenu;
        m_macroMenu = CMenuWnd::CreateMenu(nullptr, L"marco_menu.xml", pt, m_pm);
        if (m_macroMenu && m_store->HasMacro(m_selGroup, m_selMacro) &&
            m_store->groups[m_selGroup].MacroInfo[m_selMacro].ForbidView) {
            if (auto* item = m_macroMenu->m_pm.FindControl(L"marco_rename")) item->SetVisible(false);
            // The menu was sized with the rename entry in it, so it is measured again once the
            // entry is hidden.
            m_macroMenu->ResizeMenu();
        }
    }
}

void CMacroPage::OnGroupMacroCommand(const CDuiString& item) {
    if (item == L"group_rename" || item == L"marco_rename") {
        StartRename(nullptr);
    } else if (item == L"GroupDelete") {
        DeleteGroupCommand();
    } else if (item == L"marco_delete") {
        DeleteMacroCommand();
    } else if (item == L"group_import") {
        ImportGroups();
    } else if (item == L"group_export") {
        ExportGroup();
    } else if (item == L"group_reset") {
        ResetLibrary();
    }
}

// ---------------------------------------------------------------- groups and macros

void CMacroPage::AddGroup() {
    const CDuiString name = m_store->UniqueGroupName(GetText(L"New Group"));
    const std::size_t before = m_store->groups.size();
    // The new group goes right behind the selected one: with group 1 of three selected it lands at
    // 2. The clamp keeps a stale selection inside the list, and an empty library gives 0.
    const int at = before == 0 ? 0 : std::clamp(m_selGroup + 1, 0, static_cast<int>(before));
    Report(m_store->AddGroup(name, m_selGroup));
    // A group that could not be saved is still in the library; the tree shows what it holds.
    if (m_store->groups.size() == before) return;
    if (CTreeViewUI* tree = Tree()) {
        tree->AddAt(MakeNode(true, name), at);
        SelectNode(at);
    }
}

void CMacroPage::AddMacro() {
    CTreeViewUI* tree = Tree();
    if (!tree) return;
    if (tree->GetRootCount() == 0) AddGroup();
    if (!m_store->HasGroup(m_selGroup)) return;
    const std::size_t before = m_store->groups[m_selGroup].MacroInfo.size();
    // With no macro selected the new one goes to the end: a group of three gives 2 here and
    // position 3 below, an empty group gives -1 and position 0.
    if (m_selMacro == -1) m_selMacro = static_cast<int>(before) - 1;
    const CDuiString name = m_store->UniqueMacroName(m_selGroup, GetText(L"New Macro"));
    const int at = m_selMacro + 1;
    Report(m_store->AddMacro(m_selGroup, m_selMacro, name));
    // The count, and not the result, tells whether the macro exists; one that was added but could
    // not be saved still gets its node.
    if (m_store->groups[m_selGroup].MacroInfo.size() == before) return;
    CTreeNodeUI* groupNode = tree->GetRootNode(m_selGroup);
    if (!groupNode) return;
    groupNode->Expand(true);
    groupNode->AddChildNodeAt(MakeNode(false, name), at);
    SelectNode(m_selGroup, at);
    SetText(L"Edit_Macro_Time", L"1");
    if (m_selMacro == -1) m_selMacro = 0;
    // A new macro plays once.
    Report(m_store->SetLoopMode(m_selGroup, m_selMacro, MacroLoopMode::Times, 1));
    // SelectNode drew the macro before its repeat rule was set, so it is drawn once more.
    ShowMacro();
}

void CMacroPage::StartRename(CControlUI*) {
    CTreeViewUI* tree = Tree();
    auto* edit = Find<CEditUI>(L"EditGrpNodeAll");
    // The remembered node may have left the tree since the menu opened; an index below 0 shows
    // that, and the rename does not start.
    if (!tree || !edit || !m_menuNode || tree->GetItemIndex(m_menuNode) < 0) return;
    m_renameNode = m_menuNode;
    m_renameIsGroup = m_renameNode->GetTag() == kGroupNodeTag;
    // Over the name the node shows, so the old name does not show beside the edit.
    RECT r = m_renameNode->GetTextRect();
    if (CControlUI* parent = edit->GetParent()) {
        // The text rectangle is in window coordinates, while the edit is placed relative to its
        // parent. Text at 120 in a parent that starts at 100 puts the edit at 20.
        const RECT p = parent->GetPos();
        OffsetRect(&r, -p.left, -p.top);
    }
    // Being enabled also marks the rename as open: the selection handler in OnNotify closes the
    // edit on that sign.
    edit->SetEnabled(true);
    edit->SetAttribute(L"pos", RectToText(r).GetData());
    edit->SetText(m_renameNode->GetItemText().GetData());
    // Keeps the old name beside the editable text, so that CommitRename can compare with it and
    // put it back.
    edit->SetUserData(m_renameNode->GetUserData().GetData());
    edit->SetFocus();
    edit->SetSelAll();
}

void CMacroPage::CommitRename() {
    auto* edit = Find<CEditUI>(L"EditGrpNodeAll");
    CTreeViewUI* tree = Tree();
    CTreeNodeUI* node = m_renameNode;
    // Cleared before anything else, because Return and the focus loss that follows both lead here.
    // The second call finds no node and leaves, so a name is committed once.
    m_renameNode = nullptr;
    if (!edit || !tree || !node || tree->GetItemIndex(node) < 0) return;
    CDuiString text = edit->GetText();
    const CDuiString old = edit->GetUserData();
    edit->SetEnabled(false);
    edit->SetAttribute(L"pos", L"0,0,0,0");
    edit->SetText(L"");
    std::wstring t = text.str();
    while (!t.empty() && std::iswspace(static_cast<wint_t>(t.front()))) t.erase(t.begin());
    while (!t.empty() && std::iswspace(static_cast<wint_t>(t.back()))) t.pop_back();
    // A blank or unchanged name is no rename: the node shows its old text again and nothing is
    // saved.
    if (t.empty() || t == old.str()) {
        node->SetItemText(old.GetData());
        return;
    }
    CTreeNodeUI* groupNode = m_renameIsGroup ? node : node->GetParentNode();
    const auto& roots = tree->RootNodes();
    const int g = static_cast<int>(std::find(roots.begin(), roots.end(), groupNode) - roots.begin());
    if (!m_store->HasGroup(g)) return;
    CDuiString name;
    MacroResult r;
    if (m_renameIsGroup) {
        // The old name does not count against the new one.
        m_store->groups[g].GrpName = CDuiString();
        name = m_store->UniqueGroupName(CDuiString(t));
        r = m_store->RenameGroup(g, name);
    } else {
        const auto& kids = groupNode->ChildNodes();
        const int m = static_cast<int>(std::find(kids.begin(), kids.end(), node) - kids.begin());
        if (!m_store->HasMacro(g, m)) return;
        // Emptied for the same reason as the group name above. Until RenameMacro sets the new name
        // the record has none, so nothing that saves or draws the library belongs in between.
        m_store->groups[g].MacroInfo[m].MacroName = CDuiString();
        name = m_store->UniqueMacroName(g, CDuiString(t));
        r = m_store->RenameMacro(g, m, name);
    }
    Report(r);
    node->SetItemText(name.GetData());
    // The user data has to change along with the text, because FindGroupNode and FindMacroNode
    // search by it.
    node->SetUserData(name.GetData());
}

// Asks the edit buffer, not the library, so the answer belongs to the macro last loaded there.
bool CMacroPage::BoundToKeys() const {
    return !m_store->editBuffer.BindKeysInfo.empty();
}

void CMacroPage::RemoveFromDeviceMacroList(int g, int m) {
    if (!m_bindings || !m_store->HasMacro(g, m)) return;
    // The GUIDs are read from the library, so this has to run before the macro or its group is
    // deleted.
    m_bindings->ReleaseDeletedMacro(m_store->groups[g].GrpGuid,
                                    m_store->groups[g].MacroInfo[m].MacroGuid);
}

void CMacroPage::DeleteGroupCommand() {
    const int g = m_selGroup;
    if (!m_store->HasGroup(g)) return;
    const auto& macros = m_store->groups[g].MacroInfo;
    // Worked out before the question, but the host hears of it only after the user agrees.
    const bool bound = std::any_of(macros.begin(), macros.end(),
                                   [](const MacroRecord& m) { return !m.BindKeysInfo.empty(); });
    // Its macros go with it, for good: asked first.
    if (!macros.empty()) {
        CDuiString question = GetText(L"DelGroupAsk");
        question.Replace(L"%s", m_store->groups[g].GrpName.GetData());
        if (Ask(question, L"AskDelete") != 1) return;
    }
    if (bound) ReportBoundMacroChanged();
    for (int m = 0; m < static_cast<int>(m_store->groups[g].MacroInfo.size()); ++m)
        RemoveFromDeviceMacroList(g, m);
    // Comes after the loop above, which still needs the records. If it fails, the tree keeps its
    // nodes.
    const MacroResult r = m_store->DeleteGroup(g);
    Report(r);
    if (!r) return;
    m_menuNode = m_renameNode = nullptr;
    CTreeViewUI* tree = Tree();
    if (tree)
        if (CTreeNodeUI* node = tree->GetRootNode(g)) tree->Remove(node);
    ClearSteps();
    m_rows.clear();
    if (m_store->groups.empty()) {
        if (tree) tree->RemoveAll();
        SetEnabled(L"opt_Macro_exportMacGroup", false);
        m_selGroup = 0;
        m_selMacro = -1;
        ShowLoopControls(false);
        SetVisible(L"VLayout_BindKeys_Info", false);
        return;
    }
    // The same index now holds the following group. After the last of three is removed, min(2, 1)
    // selects the new last one.
    SelectNode(std::min(g, static_cast<int>(m_store->groups.size()) - 1));
}

void CMacroPage::DeleteMacroCommand() {
    const int g = m_selGroup, m = m_selMacro;
    if (!m_store->HasMacro(g, m)) {
        // Invalid indexes are passed on deliberately: for a group without macros the store answers
        // GroupEmpty, which Report turns into its note for the user.
        Report(m_store->DeleteMacro(g, m));
        return;
    }
    if (!m_store->groups[g].MacroInfo[m].BindKeysInfo.empty()) {
        // Only a macro bound to keys is asked about; an unbound one is deleted at once.
        if (Ask(GetText(L"DelMacro"), L"AskDelete") != 1) return;
        ReportBoundMacroChanged();
    }
    RemoveFromDeviceMacroList(g, m);
    const MacroResult r = m_store->DeleteMacro(g, m);
    Report(r);
    if (!r) return;
    m_menuNode = m_renameNode = nullptr;
    if (CTreeViewUI* tree = Tree())
        if (CTreeNodeUI* gn = tree->GetRootNode(g))
            if (CTreeNodeUI* mn = gn->GetChildNode(m)) tree->Remove(mn);
    const int left = static_cast<int>(m_store->groups[g].MacroInfo.size());
    if (left == 0) {
        SelectNode(g);
        return;
    }
    // The next macro moves up into the place of the deleted one; with the last of five gone,
    // min(4, 3) selects the new last one.
    SelectNode(g, std::min(m, left - 1));
}

// ---------------------------------------------------------------- import, export, reset

void CMacroPage::ImportGroups() {
    // Imported groups go right behind the selected group, or to the front of an empty library.
    const int position = m_store->groups.empty() ? 0 : m_selGroup + 1;
    const std::vector<CDuiString> files = ChooseImportFiles(m_hwnd, ExchangeKind::Macro, true);
    if (files.empty()) return;
    std::vector<std::string> paths;
    for (const auto& f : files) paths.push_back(DuiToUtf8(f));
    const std::size_t before = m_store->groups.size();
    const MacroResult r = m_store->ImportMacroGroup(position, paths);
    if (!r) {
        TALQ_LOG(LogCat::Macro, "macro import: " << r.error);
        // The file that failed, by name, under the import's message.
        CDuiString text = m_importErrorTexts[1].IsEmpty() ? GetText(L"ImportErr") : m_importErrorTexts[1];
        bool named = false;
        for (const auto& f : files) {
            const std::string p = DuiToUtf8(f);
            // Recognises the file at fault by the store's error text beginning with its path, so
            // that convention must hold on both sides. Without a match the failure is put down to
            // saving the library.
            if (r.error.compare(0, p.size(), p) == 0) {
                const std::size_t slash = p.find_last_of('/');
                text += L"\n" + Utf8ToDui(slash == std::string::npos ? p : p.substr(slash + 1));
                // "parse error" is the JSON library's own wording for text that is not JSON; any
                // other failure means JSON that does not have the library's form.
                text += L"\n" + ExchangeReasonText(r.error.find("parse error") != std::string::npos
                                                       ? ExchangeReason::NotJson
                                                       : ExchangeReason::BadContent);
                named = true;
                break;
            }
        }
        // No file was at fault: the library that takes the groups could not be saved.
        if (!named) {
            ShowExchangeFailure(m_hwnd, kSaveFailed, Utf8ToDui(m_store->LibraryPath()),
                                ExchangeReason::Unwritable);
            return;
        }
        ShowMessageBox(m_hwnd, m_importErrorTexts[0].IsEmpty() ? GetText(L"Error") : m_importErrorTexts[0],
                       text, CDuiString(),
                       m_importErrorTexts[2].IsEmpty() ? GetText(L"MessageOK") : m_importErrorTexts[2]);
        return;
    }
    ShowExchangeNotice(m_hwnd, kNoticeImported, files.size() == 1 ? files[0] : CDuiString());
    // Files that cannot be opened are skipped, so an import can succeed without adding a group.
    // The tree and the selection then stay as they were.
    if (m_store->groups.size() == before) return;
    ClearSteps();
    m_rows.clear();
    BuildGroupTree();
    // The first imported group stands at position and is the one selected.
    SelectNode(std::min(position, static_cast<int>(m_store->groups.size()) - 1));
}

void CMacroPage::ExportGroup() {
    if (m_store->groups.empty()) {
        if (auto* tree = Tree()) tree->RemoveAll();
        return;
    }
    if (!m_store->HasGroup(m_selGroup)) return;
    const CDuiString file = ChooseExportFile(m_hwnd, ExchangeKind::Macro);
    if (file.IsEmpty()) return;
    const MacroResult r = m_store->ExportMacroGroup(m_selGroup, DuiToUtf8(file));
    if (r) {
        ShowExchangeNotice(m_hwnd, kNoticeExported, file);
    } else {
        TALQ_LOG(LogCat::Macro, "macro export: " << r.error);
        ShowExchangeFailure(m_hwnd, kExportFailed, file, ExchangeReason::Unwritable);
    }
}

void CMacroPage::ResetLibrary() {
    if (Ask(GetText(L"ResetMacroAsk"), L"AskReset") != 1) return;
    // What the user has now comes back whole when the factory library cannot be read.
    const std::vector<MacroGroupRecord> groups = m_store->groups;
    const nlohmann::json doc = m_store->doc;
    const MacroResult r = m_store->ResetMacroConfig();
    if (!r) {
        TALQ_LOG(LogCat::Macro, "macro reset: " << r.error);
        // Groups and doc go back as a pair, because later edits rely on the two describing the
        // same library; saving then brings the file in line with them.
        m_store->groups = groups;
        m_store->doc = doc;
        SaveLibrary();
        ShowMessageBox(m_hwnd, GetText(L"Error"), GetText(L"ResetErr"), CDuiString(),
                       GetText(L"MessageOK"));
    } else {
        // Keys may still refer to macros of the library just replaced, so the host is told.
        ReportBoundMacroChanged();
        ShowExchangeNotice(m_hwnd, kNoticeReset);
    }
    ClearSteps();
    m_rows.clear();
    BuildGroupTree();
    if (!m_store->groups.empty()) {
        SelectNode(static_cast<int>(m_store->groups.size()) - 1);
    } else {
        m_selGroup = 0;
        m_selMacro = -1;
        SetEnabled(L"opt_Macro_exportMacGroup", false);
    }
}

// ---------------------------------------------------------------- recording

void CMacroPage::ToggleRecording() {
    CTreeViewUI* tree = Tree();
    auto* record = Find<CCheckBoxUI>(L"btn_Macro_Record");
    auto* node = tree ? dynamic_cast<CTreeNodeUI*>(tree->GetItemAt(tree->GetCurSel())) : nullptr;
    if (!node) {
        // Nothing to record into: the box stays unticked once the click has toggled it.
        if (record && !m_recording) record->SetCheck(true, false);
        return;
    }
    if (node->GetTag() == kGroupNodeTag) {
        if (record && !m_recording) record->SetCheck(true, false);
        Ask(L"SelMacro", false);
        return;
    }
    if (m_recording) {
        StopRecording(1);
        return;
    }
    if (!m_store->HasMacro(m_selGroup, m_selMacro)) return;
    // Loading comes before BeginRecording. The macro's other data is kept while its old steps are
    // cleared; in the opposite order the old steps would return.
    m_store->LoadEditBuffer(m_selGroup, m_selMacro);
    m_store->BeginRecording();
    ClearSteps();
    // The option's index serves as the mode, in the order of kOptions below: 0 until release, 1
    // until click, 2 a number of times. With no option selected the count is used.
    int mode = GetSelectedOptionIndex(m_pm, kLoopModeGroup);
    if (mode < 0) mode = 2;
    static const wchar_t* const kOptions[] = {kOptCycleUntilRelease, kOptCycleUntilClick,
                                              kOptCycleTimes};
    if (auto* o = Find<COptionUI>(kOptions[mode])) o->Selected(true, false);
    // For the length of the recording this field holds the option index and not the file's value;
    // FinishRecording turns it into file form.
    m_store->editBuffer.macData.rptType = static_cast<std::uint8_t>(mode);
    if (mode == 2) {
        SetVisible(L"Edit_Macro_Time", true);
        SetEnabled(L"Edit_Macro_Time", true);
        SetText(L"Edit_Macro_Time", L"1");
    }
    m_rows.clear();
    // Set before UpdateEmptyPicture, which hides the picture of the still empty list only when a
    // recording is running.
    m_recording = 1;
    UpdateEmptyPicture();
    SetText(L"btn_Macro_Record", kRecordStopText);
    const HWND target = m_hwnd;
    // The key-down of Tab is posted as a message of its own. All other keys, and the release of
    // Tab, are sent, so each has been handled before the capture goes on to the next. The scan
    // code travels in lParam, where OnRecordKey reads it.
    m_store->recordHook = InstallKeyCapture(m_hwnd, [target](UINT msg, UINT vk, DWORD scan) {
        if (msg == WM_KEYDOWN && scan == kScanTab)
            ::PostMessage(target, MSG_HOOK_TAB, 0, static_cast<LPARAM>(kScanTab));
        else
            ::SendMessage(target, msg, vk, static_cast<LPARAM>(scan));
    });
    // Moves the focus off the Record button, so that a key meant for the recording does not also
    // act on that button.
    if (auto* temp = Find<CControlUI>(L"btn_Macro_Temp")) temp->SetFocus();
}

void CMacroPage::OnRecordKey(TNotifyUI& msg, UINT message) {
    if (!m_recording) return;
    const CDuiString r = m_store->RecordKeyEvent(message, static_cast<std::uint32_t>(msg.lParam));
    if (r == L"Over") {
        AppendRecordedRow();
        // Stops before asking: the message box runs its own message loop, during which an active
        // capture would go on recording keys. The key that reached the limit has already been
        // given its row.
        StopRecording(0);
        Ask(L"RecordWarn", false);
    } else if (r != L"Error") {
        AppendRecordedRow();
    }
}

void CMacroPage::AppendRecordedRow() {
    CListUI* list = StepList();
    // recordCursor is one past the last recorded event. With a cursor of 3 the new event is 2, and
    // event 1 is the one whose delay has just become known.
    const int c = m_store->recordCursor - 1;
    if (!list || c < 0 || c >= kMacroMaxEvents) return;
    const MacroDataBlock& b = m_store->editBuffer.macData;
    // The row looks as it will once the recording is stored (kind, step, state, delay); its
    // delay is the provisional one until the next key arrives.
    m_rows.push_back(m_store->MacroEventText(c));
    m_rows.back().delay = 20;
    AddStepRow(m_rows.back(), false);
    const int count = list->GetCount();
    // The pause after a key is measured when the next one arrives, so the row before the new one
    // swaps its provisional 20 ms for the measured value, both in the control and in m_rows.
    if (count >= 2) {
        if (auto* d = m_pm->FindSubControlByName(list->GetItemAt(count - 2), L"delay"))
            d->SetText(DelayText(b.macDly[c - 1 >= 0 ? c - 1 : 0]).GetData());
        if (count - 2 < static_cast<int>(m_rows.size()))
            m_rows[count - 2].delay = b.macDly[c - 1 >= 0 ? c - 1 : 0];
    }
    list->EnsureVisible(count - 1);
    list->Invalidate();
    UpdateEmptyPicture();
}

void CMacroPage::StopRecording(int fromClick) {
    if (!m_recording) return;
    // Cleared first: a repeated call then returns at once, FillStepRow enables the change buttons
    // again, and ShowMacro draws the complete page.
    m_recording = 0;
    RemoveKeyCapture(m_store->recordHook);
    const MacroResult r = m_store->FinishRecording(m_selGroup, m_selMacro);
    Report(r);
    if (BoundToKeys()) ReportBoundMacroChanged();
    // A click on the Record button has already toggled its own tick; when the recording ends in
    // another way, the tick is removed here without raising an event.
    if (fromClick == 0)
        if (auto* record = Find<CCheckBoxUI>(L"btn_Macro_Record"); record && record->GetCheck())
            record->SetCheck(false, false);
    SetText(L"btn_Macro_Record", kRecordStartText);
    // The list holds a row for each step recorded: they are filled again, not built anew.
    ShowMacro(true);
}

void CMacroPage::CancelRecording() {
    StopRecording(0);
}

// The step texts are made anew through MacroEventText, so that the list can show key names for the
// new layout. With no macro selected there is nothing to redraw.
void CMacroPage::OnKeyboardLayoutChange() {
    if (m_selMacro == -1 || !m_store) return;
    if (m_recording) {
        // The steps recorded so far, the one just recorded included, as stopping would count
        // them; the recording goes on from there.
        MacroDataBlock& b = m_store->editBuffer.macData;
        b.num = static_cast<std::uint16_t>(std::clamp(m_store->recordCursor, 0, kMacroMaxEvents));
        b.numXY = b.numWhl = b.numCpi = b.numMedia = 0;
        b.macRpt = 1;
    }
    ShowMacro();
}

// ---------------------------------------------------------------- steps

void CMacroPage::FillStepRow(CControlUI* row, const MacroEventRow& step, bool fromEditor) {
    if (!row || !m_pm) return;
    if (auto* t = m_pm->FindSubControlByName(row, L"type")) {
        std::uintptr_t tag = 0;
        t->SetVisible(true);
        t->SetBkImage(TypeImage(step.code, tag));
        t->SetTag(tag);
    }
    if (auto* k = m_pm->FindSubControlByName(row, L"key")) k->SetText(step.text.GetData());
    if (auto* o = m_pm->FindSubControlByName(row, L"option")) {
        // After an edit, states 1 and 2 are drawn into a 25 by 25 rectangle at the top left of the
        // control; otherwise the picture is set without a rectangle.
        if (fromEditor && (step.state == 1 || step.state == 2)) {
            CDuiString img;
            img.Format(L"file='%s' dest='0,0,25,25'", StateImage(step.state));
            o->SetAttribute(L"bkimage", img.GetData());
        } else {
            o->SetBkImage(StateImage(step.state));
        }
    }
    if (auto* d = m_pm->FindSubControlByName(row, L"delay")) d->SetText(DelayText(step.delay).GetData());
    // A step being recorded is changed once the recording is stored; its button keeps its place.
    if (auto* m = m_pm->FindSubControlByName(row, L"modify")) m->SetEnabled(!m_recording);
}

void CMacroPage::AddStepRow(const MacroEventRow& step, bool fromEditor) {
    CListUI* list = StepList();
    if (!list) return;
    CControlUI* row = BuildTemplate(L"listitem.xml", m_pm);
    if (!row) return;
    FillStepRow(row, step, fromEditor);
    list->Add(row);
}

// Refills the rows that exist and adds or removes the difference. With 5 rows and n of 3, rows 0
// to 2 are refilled and two are removed from the end; with n of 7, five are refilled and two
// added. m_rows is appended to, so the caller must have emptied it.
void CMacroPage::ShowSteps(int n) {
    CListUI* list = StepList();
    const int kept = list ? std::min(list->GetCount(), n) : 0;
    for (int i = 0; i < n; ++i) {
        m_rows.push_back(m_store->MacroEventText(i));
        if (i < kept) {
            FillStepRow(list->GetItemAt(i), m_rows.back(), false);
        } else {
            AddStepRow(m_rows.back(), false);
        }
    }
    if (list)
        while (list->GetCount() > n) list->RemoveAt(list->GetCount() - 1);
}

void CMacroPage::ShowMacro(bool refillRows) {
    if (!refillRows) {
        ClearSteps();
    } else if (CListUI* list = StepList()) {
        // Rows that are kept also keep their selection, which would otherwise carry over from the
        // recording.
        list->UnSelectAll();
    }
    const MacroRecord& mac = m_store->editBuffer;

    // Bound keys.
    int bindings = 0;
    // Counts keys over all devices: two devices with 2 and 1 bound keys show 3.
    for (const auto& [device, keys] : mac.BindKeysInfo) bindings += static_cast<int>(keys.size());
    const bool anyBound = !mac.BindKeysInfo.empty();
    SetVisible(L"label_bindkeys", anyBound);
    SetVisible(L"label_bindkeys_num", anyBound);
    SetText(L"label_bindkeys_num", Decimal(bindings));
    if (auto* panel = Find<CContainerUI>(L"VLayout_BindKeys")) {
        panel->RemoveAll();
        for (const auto& [device, keys] : mac.BindKeysInfo) {
            for (const auto& key : keys) {
                CControlUI* row = BuildTemplate(L"listBindkeys.xml", m_pm);
                if (!row) continue;
                if (auto* c = m_pm->FindSubControlByName(row, L"DeviceName")) c->SetText(device.GetData());
                if (auto* c = m_pm->FindSubControlByName(row, L"DeviceConfig"))
                    c->SetText(key.Config.GetData());
                if (auto* c = m_pm->FindSubControlByName(row, L"DeviceKey"))
                    c->SetText(key.KeyName.GetData());
                panel->Add(row);
            }
        }
    }
    SetVisible(L"VLayout_BindKeys_Info", anyBound);

    m_rows.clear();
    if (m_recording) {
        // Only the steps are shown again: until the recording is stored, the buffer's repeat
        // rule is the index of the option chosen at its start, not the file's value, and the
        // options on show already say it.
        const int n = std::min<int>(mac.macData.num, kMacroMaxEvents);
        ShowSteps(n);
        if (CListUI* list = StepList(); list && n > 0) list->EnsureVisible(n - 1);
        UpdateEmptyPicture();
        return;
    }
    if (mac.ForbidView) {
        ShowLoopControls(false);
        SetVisible(L"Edit_Macro_Time", true);
        for (const wchar_t* n :
             {L"Edit_Macro_Time", L"btn_Macro_InsertKey", L"btn_Macro_Record", L"btn_Macro_Delete"})
            SetEnabled(n, false);
        // The steps of a macro with ForbidView set are never listed; the page shows a disabled
        // count field, and the editing buttons are switched off.
        ClearSteps();
        return;
    }
    ShowLoopControls(true);
    for (const wchar_t* n : {L"btn_Macro_InsertKey", L"btn_Macro_Record", L"btn_Macro_Delete"})
        SetEnabled(n, true);
    // The two lowest bits choose the rule, so a stored 5 reads as 1. A value that is neither of
    // the two named rules is shown as a counted repeat.
    const unsigned rule = mac.macData.rptType & 3u;
    const wchar_t* option = rule == kMacRptWhileHeld    ? kOptCycleUntilRelease
                            : rule == kMacRptUntilClick ? kOptCycleUntilClick
                                                        : kOptCycleTimes;
    if (auto* o = Find<COptionUI>(option)) o->Selected(true, false);
    // Compares pointers, not text. This works because option was assigned one of these same
    // constants just above; a name read from a control would need a text comparison.
    const bool times = option == kOptCycleTimes;
    SetEnabled(L"Edit_Macro_Time", times);
    // A count of 0 repeats nothing; it is shown and kept as 1.
    SetText(L"Edit_Macro_Time", times ? Decimal(std::max<int>(mac.macData.macRpt, 1)) : CDuiString(L"1"));
    ShowSteps(std::min<int>(mac.macData.num, kMacroMaxEvents));
    UpdateEmptyPicture();
}

void CMacroPage::OnLoopOption(const CDuiString& option) {
    const bool macro = m_store->HasMacro(m_selGroup, m_selMacro);
    if (option == kOptCycleTimes) {
        if (!macro) return;
        SetVisible(L"Edit_Macro_Time", true);
        SetEnabled(L"Edit_Macro_Time", true);
        auto* edit = Find<CControlUI>(L"Edit_Macro_Time");
        const long long v = edit ? LeadingNumber(edit->GetText()) : 1;
        // Empty text and "0" become 1, and "70000" becomes 65535; the field then shows the number
        // that is stored.
        const int count = static_cast<int>(std::clamp<long long>(v, 1, kMaxRepeat));
        if (edit) edit->SetText(Decimal(count).GetData());
        Report(m_store->SetLoopMode(m_selGroup, m_selMacro, MacroLoopMode::Times, count));
    } else {
        SetText(L"Edit_Macro_Time", L"1");
        SetEnabled(L"Edit_Macro_Time", false);
        // The two other rules have no count of their own, so 1 is stored, matching what the field
        // now shows.
        if (macro) Report(m_store->SetLoopMode(m_selGroup, m_selMacro, LoopModeOfOption(option), 1));
    }
    if (macro && BoundToKeys()) ReportBoundMacroChanged();
}

void CMacroPage::OnRepeatTextChanged(CControlUI* edit) {
    if (!edit) return;
    const CDuiString text = edit->GetText();
    const CDuiString clamped = ClampRepeatCountText(text);
    // Setting the text only when it differs ends the chain of change events: a clamped text clamps
    // to itself, so the event it causes finds nothing left to do.
    if (clamped != text) edit->SetText(clamped.GetData());
}

void CMacroPage::CommitRepeatCount() {
    if (!m_store->HasMacro(m_selGroup, m_selMacro)) return;
    auto* times = Find<COptionUI>(kOptCycleTimes);
    // The count belongs to the Times option. Committing it under another rule would switch the
    // macro to a counted repeat.
    if (times && !times->IsSelected()) return;
    auto* edit = Find<CControlUI>(L"Edit_Macro_Time");
    if (!edit) return;
    const int count = static_cast<int>(std::clamp<long long>(LeadingNumber(edit->GetText()), 1, kMaxRepeat));
    edit->SetText(Decimal(count).GetData());
    const MacroDataBlock& b = m_store->groups[m_selGroup].MacroInfo[m_selMacro].macData;
    // Compares with the library's record, so merely leaving the field does not save. Any rule
    // other than the two named ones counts as Times here, as in ShowMacro.
    if ((b.rptType & 3u) != kMacRptWhileHeld && (b.rptType & 3u) != kMacRptUntilClick &&
        b.macRpt == count)
        return;  // nothing changed: no save
    Report(m_store->SetLoopMode(m_selGroup, m_selMacro, MacroLoopMode::Times, count));
}

void CMacroPage::RunStepEditor(const MacroEventRow& row, int mode) {
    auto* wnd = new CPopMacroSetWnd();
    wnd->SetTexts(m_popupTexts);
    wnd->SetOwner(m_hwnd);
    if (!wnd->Create(m_hwnd, L"MacroMotifyWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW)) {
        // Without a window the object will not delete itself, so it is freed here; after a
        // successful Create it must not be.
        delete wnd;
        return;
    }
    wnd->CenterWindowOver(m_hwnd);
    wnd->InitMacroStepWnd(row, m_store, mode);
    // The handle is copied while wnd is still valid. After the observer has run, the object may be
    // gone, and only the handle can be tested.
    const HWND h = wnd->GetHWND();
    if (m_stepEditorObserver) m_stepEditorObserver(wnd);
    // The editor deletes itself when its window goes; it may be gone already.
    if (IsWindow(h)) wnd->ShowModal();
}

void CMacroPage::OpenInsertEditor(const CDuiString& item) {
    if (!m_store->HasMacro(m_selGroup, m_selMacro)) return;
    MacroEventRow row;
    row.delay = 10;
    row.state = kMacStaPress;
    if (item == L"menu_Macro_InsertMouse") {
        row.code = kMacEvLeftButton;
    } else if (item == L"menu_Macro_InsertKB") {
        // Usage 4 is the letter A in the USB HID keyboard table. The name is derived from the same
        // number, so code and text agree when the editor opens.
        row.code = 4;
        row.text = ScanCodeToKeyName(static_cast<std::uint32_t>(HidUsageToScanCode(4)));
    } else {
        row.code = kMacEvMove;
        // The arrows in the text and the state on the next line name the same direction, left and
        // down, and have to be changed together.
        row.text = L"[←]:0,[↓]:1";
        row.state = kMacStaMoveLeftDown;
    }
    RunStepEditor(row, m_insertMode == kStepInsertBefore ? kStepInsertBefore : kStepInsertAfter);
}

void CMacroPage::OpenChangeEditor(CControlUI* button) {
    CListUI* list = StepList();
    if (!list || !m_store->HasMacro(m_selGroup, m_selMacro)) return;
    // The button sits somewhere inside the row, so the search climbs until it reaches the list's
    // direct child; a button outside the list ends at null and index -1.
    CControlUI* row = button;
    while (row && row->GetParent() != list) row = row->GetParent();
    const int index = row ? list->GetItemIndex(row) : -1;
    if (index < 0) return;
    // ApplyStepResult takes the step to change from the list's selection, so the row has to be
    // selected before the editor opens.
    list->SelectItem(index, false, false);
    m_rows.clear();
    for (int i = 0; i < std::min<int>(m_store->editBuffer.macData.num, kMacroMaxEvents); ++i)
        m_rows.push_back(m_store->MacroEventText(i));
    if (index >= static_cast<int>(m_rows.size())) return;
    RunStepEditor(m_rows[index], kStepChange);
}

void CMacroPage::ApplyStepResult(int mode, const MacroEventRow& step) {
    CListUI* list = StepList();
    if (!list || !m_store->HasMacro(m_selGroup, m_selMacro)) return;
    const int g = m_selGroup, m = m_selMacro;
    if (mode == kStepChange) {
        const int s = std::max(list->GetCurSel(), 0);
        MacroDataBlock& b = m_store->editBuffer.macData;
        if (s >= std::min<int>(b.num, kMacroMaxEvents)) return;
        MacroResult r;
        // A pointer move is left out because its distance is in the text: equal code and state do
        // not mean that the step is otherwise unchanged.
        if (step.code == b.macVal[s] && step.state == b.macSta[s] && step.code != kMacEvMove) {
            // Same kind of step: only the delay changed; its parameters stay.
            b.macDly[s] = step.delay;
            // The buffer is copied back to the library before UpdateMacroJson writes it to the
            // file form, so that buffer, library and file all hold the new delay.
            m_store->groups[g].MacroInfo[m] = m_store->editBuffer;
            r = m_store->UpdateMacroJson(g, m);
        } else {
            r = m_store->ChangeMacroEvent(g, m, s, step);
        }
        Report(r);
        if (s < static_cast<int>(m_rows.size())) m_rows[s] = m_store->MacroEventText(s);
        FillStepRow(list->GetItemAt(s), m_store->MacroEventText(s), true);
    } else if (mode == kStepInsertBefore || mode == kStepInsertAfter) {
        const int s = list->GetCurSel();
        // The mode doubles as the offset from the selected row, so the values of the two insert
        // constants matter here. With no row selected the step goes to the front.
        const int pos = s < 0 ? 0 : s + mode;
        const MacroResult r = m_store->InsertMacroEvent(g, m, pos, step);
        Report(r);
        // Loaded and drawn again even after a refusal, so that the list shows what is stored and
        // not the step that was turned down.
        m_store->LoadEditBuffer(g, m);
        ShowMacro();
        if (r) list->SelectItem(pos, false, false);
        if (!r) return;
    } else {
        return;
    }
    if (BoundToKeys()) ReportBoundMacroChanged();
    // Comes after the change has been made: it tells the user that the macro is now too large but
    // does not take the step back.
    if (MacroExceedsDeviceMemory(m_store->editBuffer.macData)) Ask(L"Exceed", false);
}

void CMacroPage::DeleteSelectedStep() {
    CListUI* list = StepList();
    if (!list) return;
    const int s = list->GetCurSel();
    if (s < 0 || !m_store->HasMacro(m_selGroup, m_selMacro)) {
        Ask(L"SelOne", false);
        return;
    }
    const int count = list->GetCount();
    // Deleting the last of five steps selects index 3; deleting index 2 keeps 2, where the next
    // step has moved up. For a single step the result is -1 and nothing is selected.
    const int keep = s == count - 1 ? s - 1 : s;
    if (BoundToKeys()) ReportBoundMacroChanged();
    list->RemoveAt(s);
    if (s < static_cast<int>(m_rows.size())) m_rows.erase(m_rows.begin() + s);
    if (keep >= 0 && list->GetCount() > 0) list->SelectItem(keep, false, false);
    UpdateEmptyPicture();
    // Uses s as it was before the row was removed, which is still the step's position in the
    // stored macro.
    Report(m_store->DeleteMacroEvent(m_selGroup, m_selMacro, s));
}
