#include "macro/page/MacroPage.h"

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <iostream>
#include <memory>

#include "keyboard/KBConfig.h"
#include "macro/KeyCodes.h"
#include "macro/page/PopMacroSetWnd.h"
#include "platform/TextCodec.h"
#include "toolkit/OptionHelpers.h"
#include "toolkit/UIKeyCapture.h"
#include "toolkit/UIlib.h"
#include "ui/ControlAttributes.h"
#include "ui/FileExchange.h"
#include "ui/MsgWnd.h"
#include "ui/UiMessages.h"

namespace {

constexpr int kMaxRepeat = 65535;
constexpr DWORD kScanTab = 0x0F;

// Recorded pauses are measured on a clock that never jumps: a change of the system time while
// recording must not turn into a pause. Milliseconds within a day, as the recorder expects.
std::int64_t SteadyMillisecondsOfDay() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return ms % 86'400'000LL;
}

// The decimal number at the start of a text (after blanks), without a sign; 0 when none.
long long LeadingNumber(const CDuiString& text) {
    const std::wstring& s = text.str();
    std::size_t i = 0;
    while (i < s.size() && std::iswspace(static_cast<wint_t>(s[i]))) ++i;
    long long v = 0;
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i)
        if (v < 1'000'000'000LL) v = v * 10 + (s[i] - L'0');
    return v;
}

CDuiString Decimal(long long v) {
    return CDuiString(std::to_wstring(v));
}

CDuiString DelayText(int ms) {
    CDuiString t;
    t.Format(L"%d ms", ms);
    return t;
}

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
    explicit CInsertMenuWnd(int* mode) : m_mode(mode) {}
    void Notify(TNotifyUI& msg) override {
        const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
        if (name == L"opt_InsertBefor" || name == L"opt_InsertAfter") {
            if (msg.sType == DUI_MSGTYPE_CLICK)
                *m_mode = name == L"opt_InsertBefor" ? kStepInsertBefore : kStepInsertAfter;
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
    auto& b = builders[CPaintManagerUI::GetResourcePath().str() + skin];
    if (!b) b = std::make_unique<CDialogBuilder>();
    return *b;
}

CControlUI* BuildTemplate(const wchar_t* skin, CPaintManagerUI* pm) {
    CDialogBuilder& b = Builder(skin);
    CControlUI* c = b.Create(nullptr, pm, nullptr);
    if (!c) c = b.Create(skin, nullptr, nullptr, pm, nullptr);
    return c;
}

}  // namespace

MacroLoopMode LoopModeOfOption(const CDuiString& optionName) {
    if (optionName == kOptCycleUntilRelease) return MacroLoopMode::UntilRelease;
    if (optionName == kOptCycleUntilClick) return MacroLoopMode::UntilClick;
    return MacroLoopMode::Times;
}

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

CDuiString ClampRepeatCountText(const CDuiString& text) {
    const long long v = LeadingNumber(text);
    if (v > kMaxRepeat) return Decimal(kMaxRepeat);
    if (v == 0) return CDuiString(L"1");
    return Decimal(v);
}

CDuiString ClampNumberText(const CDuiString& text, int max) {
    if (text.IsEmpty()) return text;
    const long long v = LeadingNumber(text);
    return Decimal(std::min<long long>(v, max));
}

// ---------------------------------------------------------------- set-up

CMacroPage::CMacroPage() {
    Store.SetClockForTests(SteadyMillisecondsOfDay);
}

CMacroPage::~CMacroPage() {
    RemoveKeyCapture(Store.recordHook);
    delete m_macroMenu;
    delete m_groupMenu;
    delete m_insertMenu;
}

template <class T>
T* CMacroPage::Find(const wchar_t* name) const {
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

void CMacroPage::Report(const MacroResult& r) {
    if (r) return;
    std::cerr << "macro page: " << r.error << "\n";
    const CDuiString note = NoteText(r.code);
    if (!note.IsEmpty()) {
        ShowMessageBox(m_hwnd, GetText(kMacroMessageCaption), note, CDuiString(),
                       GetText(L"MessageOK"));
    } else if (r.error.find("cannot") != std::string::npos) {
        ShowMessageBox(m_hwnd, GetText(L"Error"), GetText(kMacroSaveFailText), CDuiString(),
                       GetText(L"MessageOK"));
    }
}

void CMacroPage::ReportSaveFailure() {
    ShowMessageBox(m_hwnd, GetText(L"Error"), GetText(kMacroSaveFailText), CDuiString(),
                   GetText(L"MessageOK"));
}

bool CMacroPage::SaveLibrary() {
    const MacroResult r = Store.SaveMacroConfigInBackground();
    Report(r);
    return static_cast<bool>(r);
}

std::vector<CDuiString> CMacroPage::InitPage(CPaintManagerUI* pm, HWND hwnd) {
    m_pm = pm;
    m_hwnd = hwnd;
    LoadPositions();
    if (auto r = Store.LoadMacroConfig(); !r) std::cerr << "macro library: " << r.error << "\n";
    // Saves leave the UI thread from here on; a failure comes back as a message.
    if (!Store.BackgroundSaver()) {
        Store.StartBackgroundSaves([hwnd](const MacroSaveFailure& f) {
            std::cerr << "macro library: " << f.reason << "\n";
            PostMessage(hwnd, MSG_MACRO_SAVE_FAILED, 0, 0);
        });
    }
    BuildGroupTree();
    ClearSteps();
    Rows.clear();
    LoadMessageTexts();
    if (auto* tree = Tree(); tree && tree->GetRootCount() > 0) SelectNode(0);
    if (Store.groups.empty()) SetEnabled(L"opt_Macro_exportMacGroup", false);
    ShowLoopControls(false);
    SetText(L"Edit_Macro_Time", L"1");
    SetEnabled(L"Edit_Macro_Time", false);
    SetEnabled(L"opt_Macro_AddNewMac",
               !(Store.HasGroup(selGroup) && Store.groups[selGroup].ForbidView));
    return LayoutNames;
}

void CMacroPage::LoadPositions() {
    if (!m_pm) return;
    bool opened = false;
    const auto doc = ReadLayoutFile(DuiToUtf8(SkinFolder + L"/MacroVorn/Macro.json"), &opened);
    if (!opened) {
        Ask(L"Json Warn");
        return;
    }
    LayoutContainer container;
    ParseLayout(container, doc);
    ApplyLayoutContainer(container, m_pm);
    LayoutNames = CollectLayoutControlNames(container);
}

void CMacroPage::LoadMessageTexts() {
    const wchar_t* ids[] = {L"Error", L"ImportErr", L"MessageOK"};
    for (int i = 0; i < 3; ++i)
        if (FindText(PageTexts, ids[i])) ImportErrorTexts[i] = GetText(ids[i]);
    PopupTexts = PageTexts;
}

void CMacroPage::ApplySkin(const CDuiString& skinFolder) {
    // The window's controls were built anew: nothing of the old tree may be used again.
    StopRecording(0);
    SkinFolder = skinFolder;
    m_menuNode = m_renameNode = nullptr;
    m_emptyPicture = CDuiString();
    m_emptyPictureShown = true;
    LoadPositions();
    BuildGroupTree();
    Rows.clear();
    const int g = selGroup, m = selMacro;
    if (!(Store.HasMacro(g, m) && SelectNode(g, m)) && !(Store.HasGroup(g) && SelectNode(g))) {
        selGroup = 0;
        selMacro = -1;
        ShowLoopControls(false);
        SetText(L"Edit_Macro_Time", L"1");
        SetEnabled(L"Edit_Macro_Time", false);
    }
    if (Store.groups.empty()) SetEnabled(L"opt_Macro_exportMacGroup", false);
}

// ---------------------------------------------------------------- tree

CTreeNodeUI* CMacroPage::MakeNode(bool group, const CDuiString& name) {
    auto* node = dynamic_cast<CTreeNodeUI*>(BuildTemplate(group ? L"node.xml" : L"node2.xml", m_pm));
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
    m_menuNode = m_renameNode = nullptr;
    tree->RemoveAll();
    for (const auto& g : Store.groups) {
        CTreeNodeUI* gn = MakeNode(true, g.GrpName);
        for (const auto& m : g.MacroInfo) gn->AddChildNode(MakeNode(false, m.MacroName));
        tree->AddAt(gn, tree->GetRootCount());
    }
    tree->SelectItem(-1, false, false);
}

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

bool CMacroPage::SelectNode(int g, int m) {
    CTreeViewUI* tree = Tree();
    if (!tree) return false;
    CTreeNodeUI* node = tree->GetRootNode(g);
    if (!node) return false;
    if (m >= 0) {
        node->Expand(true);
        node = node->GetChildNode(m);
        if (!node) return false;
    }
    const int row = tree->GetItemIndex(node);
    tree->SelectItem(row, false, false);
    OnTreeItemSelect(node);
    return true;
}

void CMacroPage::PageShown() {
    CTreeViewUI* tree = Tree();
    if (!tree || tree->GetCurSel() >= 0) return;
    CTreeNodeUI* node = tree->GetRootNode(selGroup);
    if (node && selMacro >= 0) node = node->GetChildNode(selMacro);
    if (node) tree->SelectItem(tree->GetItemIndex(node), false, false);
}

void CMacroPage::RefreshAfterImport() {
    ClearSteps();
    Rows.clear();
    BuildGroupTree();
    if (!SelectNode(0)) {
        selGroup = 0;
        selMacro = -1;
    }
}

void CMacroPage::ClearSteps() {
    if (auto* list = StepList()) list->RemoveAll();
    UpdateEmptyPicture();
}

// The picture of an empty list shows only while the list holds no step.
void CMacroPage::UpdateEmptyPicture() {
    CListUI* list = StepList();
    if (!list) return;
    const bool empty = list->GetCount() == 0;
    if (empty == m_emptyPictureShown) return;
    if (m_emptyPicture.IsEmpty()) m_emptyPicture = list->GetBkImage();
    list->SetBkImage(empty ? m_emptyPicture.GetData() : L"");
    m_emptyPictureShown = empty;
}

void CMacroPage::ShowLoopControls(bool show) {
    for (const wchar_t* n : {kOptCycleUntilRelease, kOptCycleUntilClick, kOptCycleTimes})
        SetVisible(n, show);
    SetVisible(L"Edit_Macro_Time", true);
}

void CMacroPage::OnTreeItemSelect(CTreeNodeUI* node) {
    CTreeViewUI* tree = Tree();
    if (!node || !tree) return;
    // The tree mirrors the library: a node's place is its group's and macro's index.
    const bool isMacro = node->GetTag() == kMacroNodeTag && node->GetParentNode();
    CTreeNodeUI* groupNode = isMacro ? node->GetParentNode() : node;
    const auto& roots = tree->RootNodes();
    const int g = static_cast<int>(std::find(roots.begin(), roots.end(), groupNode) - roots.begin());
    if (!Store.HasGroup(g)) return;
    selGroup = g;
    const bool groupProtected = Store.groups[g].ForbidView != 0;
    if (isMacro) {
        SetEnabled(L"opt_Macro_exportMacGroup", false);
        ShowLoopControls(true);
        const auto& kids = groupNode->ChildNodes();
        const int m = static_cast<int>(std::find(kids.begin(), kids.end(), node) - kids.begin());
        if (Store.HasMacro(g, m))
            selMacro = m;
        else if (selMacro == -1)
            selMacro = 0;
        Store.LoadEditBuffer(selGroup, selMacro);
        if (m_macroMenu && m_macroMenu->IsOpen())
            if (auto* item = m_macroMenu->m_pm.FindControl(L"marco_rename"))
                item->SetVisible(!Store.editBuffer.ForbidView);
        SetEnabled(L"opt_Macro_AddNewMac", !groupProtected);
        ShowMacro();
    } else {
        SetEnabled(L"opt_Macro_exportMacGroup", !Store.groups.empty());
        selMacro = -1;
        Rows.clear();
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
    if (type == DUI_MSGTYPE_CLICK) {
        OnClick(msg);
        return;
    }
    if (Recording) return;
    if (type == DUI_MSGTYPE_ITEMRCLICK) {
        ShowContextMenu(sender);
    } else if (type == L"MyMenuClick") {
        if (msg.wParam) OnMenuCommand(reinterpret_cast<const wchar_t*>(msg.wParam));
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        if (auto* edit = Find<CEditUI>(L"EditGrpNodeAll"); edit && edit->IsEnabled()) {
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
        if (msg.lParam)
            ApplyStepResult(static_cast<int>(msg.wParam),
                            *reinterpret_cast<const MacroEventRow*>(msg.lParam));
    } else if (type == DUI_MSGTYPE_TEXTCHANGED) {
        if (name == L"Edit_Macro_Time") OnRepeatTextChanged(sender);
    } else if (type == DUI_MSGTYPE_RETURN) {
        if (name == L"Edit_Macro_Time") {
            CommitRepeatCount();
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
    if (Recording) return;
    if (name == L"opt_Macro_AddMacGroup") {
        AddGroup();
        AddMacro();
    } else if (name == L"opt_Macro_AddNewMac") {
        AddMacro();
    } else if (name == L"opt_Macro_importMacGroup") {
        ImportGroups();
    } else if (name == L"opt_Macro_exportMacGroup") {
        ExportGroup();
    } else if (name == L"btn_Macro_InsertKey") {
        if (selMacro == -1) {
            Ask(L"SelWarn");
            return;
        }
        if (MacroExceedsDeviceMemory(Store.editBuffer.macData)) {
            Ask(L"Exceed");
            return;
        }
        CControlUI* button = msg.pSender;
        POINT pt{button->GetPos().left, button->GetPos().bottom};
        ClientToScreen(m_hwnd, &pt);
        delete m_insertMenu;
        auto* menu = new CInsertMenuWnd(&InsertMode);
        m_insertMenu = menu;
        menu->Init(nullptr, L"PopMacroInsert.xml", pt, m_pm);
        if (InsertMode != kStepInsertBefore) InsertMode = kStepInsertAfter;
        const wchar_t* tick = InsertMode == kStepInsertBefore ? L"opt_InsertBefor" : L"opt_InsertAfter";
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
    m_menuNode = node;
    if (node->GetTag() == kGroupNodeTag) {
        delete m_groupMenu;
        m_groupMenu = CMenuWnd::CreateMenu(nullptr, L"marco_group_menu.xml", pt, m_pm);
    } else {
        delete m_macroMenu;
        m_macroMenu = CMenuWnd::CreateMenu(nullptr, L"marco_menu.xml", pt, m_pm);
        if (m_macroMenu && Store.HasMacro(selGroup, selMacro) &&
            Store.groups[selGroup].MacroInfo[selMacro].ForbidView) {
            if (auto* item = m_macroMenu->m_pm.FindControl(L"marco_rename")) item->SetVisible(false);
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
    const CDuiString name = Store.UniqueGroupName(GetText(L"New Group"));
    const std::size_t before = Store.groups.size();
    const int at = before == 0 ? 0 : std::clamp(selGroup + 1, 0, static_cast<int>(before));
    Report(Store.AddGroup(name, selGroup));
    // A group that could not be saved is still in the library; the tree shows what it holds.
    if (Store.groups.size() == before) return;
    if (CTreeViewUI* tree = Tree()) {
        tree->AddAt(MakeNode(true, name), at);
        SelectNode(at);
    }
}

void CMacroPage::AddMacro() {
    CTreeViewUI* tree = Tree();
    if (!tree) return;
    if (tree->GetRootCount() == 0) AddGroup();
    if (!Store.HasGroup(selGroup)) return;
    const std::size_t before = Store.groups[selGroup].MacroInfo.size();
    if (selMacro == -1) selMacro = static_cast<int>(before) - 1;
    const CDuiString name = Store.UniqueMacroName(selGroup, GetText(L"New Macro"));
    const int at = selMacro + 1;
    Report(Store.AddMacro(selGroup, selMacro, name));
    if (Store.groups[selGroup].MacroInfo.size() == before) return;
    CTreeNodeUI* groupNode = tree->GetRootNode(selGroup);
    if (!groupNode) return;
    groupNode->Expand(true);
    groupNode->AddChildNodeAt(MakeNode(false, name), at);
    SelectNode(selGroup, at);
    SetText(L"Edit_Macro_Time", L"1");
    if (selMacro == -1) selMacro = 0;
    // A new macro plays once.
    Report(Store.SetLoopMode(selGroup, selMacro, MacroLoopMode::Times, 1));
    ShowMacro();
}

void CMacroPage::StartRename(CControlUI*) {
    CTreeViewUI* tree = Tree();
    auto* edit = Find<CEditUI>(L"EditGrpNodeAll");
    if (!tree || !edit || !m_menuNode || tree->GetItemIndex(m_menuNode) < 0) return;
    m_renameNode = m_menuNode;
    m_renameIsGroup = m_renameNode->GetTag() == kGroupNodeTag;
    RECT r = m_renameNode->GetPos();
    r.left += m_renameIsGroup ? 36 : 56;
    if (CControlUI* parent = edit->GetParent()) {
        const RECT p = parent->GetPos();
        OffsetRect(&r, -p.left, -p.top);
    }
    edit->SetEnabled(true);
    edit->SetAttribute(L"pos", RectToText(r).GetData());
    edit->SetText(m_renameNode->GetItemText().GetData());
    edit->SetUserData(m_renameNode->GetUserData().GetData());
    edit->SetFocus();
    edit->SetSelAll();
}

void CMacroPage::CommitRename() {
    auto* edit = Find<CEditUI>(L"EditGrpNodeAll");
    CTreeViewUI* tree = Tree();
    CTreeNodeUI* node = m_renameNode;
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
    if (t.empty() || t == old.str()) {
        node->SetItemText(old.GetData());
        return;
    }
    CTreeNodeUI* groupNode = m_renameIsGroup ? node : node->GetParentNode();
    const auto& roots = tree->RootNodes();
    const int g = static_cast<int>(std::find(roots.begin(), roots.end(), groupNode) - roots.begin());
    if (!Store.HasGroup(g)) return;
    CDuiString name;
    MacroResult r;
    if (m_renameIsGroup) {
        // The old name does not count against the new one.
        Store.groups[g].GrpName = CDuiString();
        name = Store.UniqueGroupName(CDuiString(t));
        r = Store.RenameGroup(g, name);
    } else {
        const auto& kids = groupNode->ChildNodes();
        const int m = static_cast<int>(std::find(kids.begin(), kids.end(), node) - kids.begin());
        if (!Store.HasMacro(g, m)) return;
        Store.groups[g].MacroInfo[m].MacroName = CDuiString();
        name = Store.UniqueMacroName(g, CDuiString(t));
        r = Store.RenameMacro(g, m, name);
    }
    Report(r);
    node->SetItemText(name.GetData());
    node->SetUserData(name.GetData());
}

bool CMacroPage::BoundToKeys() const {
    return !Store.editBuffer.BindKeysInfo.empty();
}

void CMacroPage::RemoveFromDeviceMacroList(int g, int m) {
    if (!KeyboardModel || !Store.HasMacro(g, m)) return;
    const int slot = KeyboardModel->curporfile;
    if (slot < 0 || slot >= static_cast<int>(KeyboardModel->slotMacroLists.size())) return;
    auto& list = KeyboardModel->slotMacroLists[slot];
    const CDuiString& grp = Store.groups[g].GrpGuid;
    const CDuiString& mac = Store.groups[g].MacroInfo[m].MacroGuid;
    auto it = std::find_if(list.begin(), list.end(), [&](const MemMacroEntry& e) {
        return e.grpGuid == grp && e.macGuid == mac;
    });
    if (it != list.end()) list.erase(it);
}

void CMacroPage::DeleteGroupCommand() {
    const int g = selGroup;
    if (!Store.HasGroup(g)) return;
    const auto& macros = Store.groups[g].MacroInfo;
    const bool bound = std::any_of(macros.begin(), macros.end(),
                                   [](const MacroRecord& m) { return !m.BindKeysInfo.empty(); });
    if (bound) {
        if (Ask(L"DelMacro") != 1) return;
        BoundMacroChanged = 1;
    }
    for (int m = 0; m < static_cast<int>(Store.groups[g].MacroInfo.size()); ++m)
        RemoveFromDeviceMacroList(g, m);
    const MacroResult r = Store.DeleteGroup(g);
    Report(r);
    if (!r) return;
    m_menuNode = m_renameNode = nullptr;
    CTreeViewUI* tree = Tree();
    if (tree)
        if (CTreeNodeUI* node = tree->GetRootNode(g)) tree->Remove(node);
    ClearSteps();
    Rows.clear();
    if (Store.groups.empty()) {
        if (tree) tree->RemoveAll();
        SetEnabled(L"opt_Macro_exportMacGroup", false);
        selGroup = 0;
        selMacro = -1;
        ShowLoopControls(false);
        SetVisible(L"VLayout_BindKeys_Info", false);
        return;
    }
    SelectNode(std::min(g, static_cast<int>(Store.groups.size()) - 1));
}

void CMacroPage::DeleteMacroCommand() {
    const int g = selGroup, m = selMacro;
    if (!Store.HasMacro(g, m)) {
        Report(Store.DeleteMacro(g, m));
        return;
    }
    if (!Store.groups[g].MacroInfo[m].BindKeysInfo.empty()) {
        if (Ask(L"DelMacro") != 1) return;
        BoundMacroChanged = 1;
    }
    RemoveFromDeviceMacroList(g, m);
    const MacroResult r = Store.DeleteMacro(g, m);
    Report(r);
    if (!r) return;
    m_menuNode = m_renameNode = nullptr;
    if (CTreeViewUI* tree = Tree())
        if (CTreeNodeUI* gn = tree->GetRootNode(g))
            if (CTreeNodeUI* mn = gn->GetChildNode(m)) tree->Remove(mn);
    const int left = static_cast<int>(Store.groups[g].MacroInfo.size());
    if (left == 0) {
        SelectNode(g);
        return;
    }
    SelectNode(g, std::min(m, left - 1));
}

// ---------------------------------------------------------------- import, export, reset

void CMacroPage::ImportGroups() {
    const int position = Store.groups.empty() ? 0 : selGroup + 1;
    const std::vector<CDuiString> files = ChooseImportFiles(m_hwnd, ExchangeKind::Macro, true);
    if (files.empty()) return;
    std::vector<std::string> paths;
    for (const auto& f : files) paths.push_back(DuiToUtf8(f));
    const std::size_t before = Store.groups.size();
    const MacroResult r = Store.ImportMacroGroup(position, paths);
    if (!r) {
        std::cerr << "macro import: " << r.error << "\n";
        // The file that failed, by name, under the import's message.
        CDuiString text = ImportErrorTexts[1].IsEmpty() ? GetText(L"ImportErr") : ImportErrorTexts[1];
        bool named = false;
        for (const auto& f : files) {
            const std::string p = DuiToUtf8(f);
            if (r.error.compare(0, p.size(), p) == 0) {
                const std::size_t slash = p.find_last_of('/');
                text += L"\n" + Utf8ToDui(slash == std::string::npos ? p : p.substr(slash + 1));
                text += L"\n" + ExchangeReasonText(r.error.find("parse error") != std::string::npos
                                                       ? ExchangeReason::NotJson
                                                       : ExchangeReason::BadContent);
                named = true;
                break;
            }
        }
        // No file was at fault: the library that takes the groups could not be saved.
        if (!named) {
            ShowExchangeFailure(m_hwnd, kSaveFailed, Utf8ToDui(Store.LibraryPath()),
                                ExchangeReason::Unwritable);
            return;
        }
        ShowMessageBox(m_hwnd, ImportErrorTexts[0].IsEmpty() ? GetText(L"Error") : ImportErrorTexts[0],
                       text, CDuiString(),
                       ImportErrorTexts[2].IsEmpty() ? GetText(L"MessageOK") : ImportErrorTexts[2]);
        return;
    }
    ShowExchangeNotice(m_hwnd, kNoticeImported, files.size() == 1 ? files[0] : CDuiString());
    if (Store.groups.size() == before) return;
    ClearSteps();
    Rows.clear();
    BuildGroupTree();
    SelectNode(std::min(position, static_cast<int>(Store.groups.size()) - 1));
}

void CMacroPage::ExportGroup() {
    if (Store.groups.empty()) {
        if (auto* tree = Tree()) tree->RemoveAll();
        return;
    }
    if (!Store.HasGroup(selGroup)) return;
    const CDuiString file = ChooseExportFile(m_hwnd, ExchangeKind::Macro);
    if (file.IsEmpty()) return;
    const MacroResult r = Store.ExportMacroGroup(selGroup, DuiToUtf8(file));
    if (r)
        ShowExchangeNotice(m_hwnd, kNoticeExported, file);
    else
        ShowExchangeFailure(m_hwnd, kExportFailed, file, ExchangeReason::Unwritable);
}

void CMacroPage::ResetLibrary() {
    if (Ask(L"ResetMacroAsk") != 1) return;
    // What the user has now comes back whole when the factory library cannot be read.
    const std::vector<MacroGroupRecord> groups = Store.groups;
    const nlohmann::json doc = Store.doc;
    const MacroResult r = Store.ResetMacroConfig();
    if (!r) {
        std::cerr << "macro reset: " << r.error << "\n";
        Store.groups = groups;
        Store.doc = doc;
        SaveLibrary();
        ShowMessageBox(m_hwnd, GetText(L"Error"), GetText(L"ResetErr"), CDuiString(),
                       GetText(L"MessageOK"));
    } else {
        BoundMacroChanged = 1;
        ShowExchangeNotice(m_hwnd, kNoticeReset);
    }
    ClearSteps();
    Rows.clear();
    BuildGroupTree();
    if (!Store.groups.empty()) {
        SelectNode(static_cast<int>(Store.groups.size()) - 1);
    } else {
        selGroup = 0;
        selMacro = -1;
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
        if (record && !Recording) record->SetCheck(true, false);
        return;
    }
    if (node->GetTag() == kGroupNodeTag) {
        if (record && !Recording) record->SetCheck(true, false);
        Ask(L"SelMacro");
        return;
    }
    if (Recording) {
        StopRecording(1);
        return;
    }
    if (!Store.HasMacro(selGroup, selMacro)) return;
    Store.LoadEditBuffer(selGroup, selMacro);
    Store.BeginRecording();
    ClearSteps();
    int mode = GetSelectedOptionIndex(m_pm, kLoopModeGroup);
    if (mode < 0) mode = 2;
    static const wchar_t* const kOptions[] = {kOptCycleUntilRelease, kOptCycleUntilClick,
                                              kOptCycleTimes};
    if (auto* o = Find<COptionUI>(kOptions[mode])) o->Selected(true, false);
    Store.editBuffer.macData.rptType = static_cast<std::uint8_t>(mode);
    if (mode == 2) {
        SetVisible(L"Edit_Macro_Time", true);
        SetEnabled(L"Edit_Macro_Time", true);
        SetText(L"Edit_Macro_Time", L"1");
    }
    Rows.clear();
    Recording = 1;
    const HWND target = m_hwnd;
    Store.recordHook = InstallKeyCapture(m_hwnd, [target](UINT msg, UINT vk, DWORD scan) {
        if (msg == WM_KEYDOWN && scan == kScanTab)
            ::PostMessage(target, MSG_HOOK_TAB, 0, static_cast<LPARAM>(kScanTab));
        else
            ::SendMessage(target, msg, vk, static_cast<LPARAM>(scan));
    });
    if (auto* temp = Find<CControlUI>(L"btn_Macro_Temp")) temp->SetFocus();
}

void CMacroPage::OnRecordKey(TNotifyUI& msg, UINT message) {
    if (!Recording) return;
    const CDuiString r = Store.RecordKeyEvent(message, static_cast<std::uint32_t>(msg.lParam));
    if (r == L"Over") {
        AppendRecordedRow();
        StopRecording(0);
        Ask(L"RecordWarn");
    } else if (r != L"Error") {
        AppendRecordedRow();
    }
}

void CMacroPage::AppendRecordedRow() {
    CListUI* list = StepList();
    const int c = Store.recordCursor - 1;
    if (!list || c < 0 || c >= kMacroMaxEvents) return;
    const MacroDataBlock& b = Store.editBuffer.macData;
    CControlUI* row = BuildTemplate(L"listitem.xml", m_pm);
    if (!row) return;
    if (auto* t = m_pm->FindSubControlByName(row, L"type")) t->SetVisible(false);
    if (auto* k = m_pm->FindSubControlByName(row, L"key"))
        k->SetText(ScanCodeToKeyName(static_cast<std::uint32_t>(HidUsageToScanCode(b.macVal[c])))
                       .GetData());
    if (auto* o = m_pm->FindSubControlByName(row, L"option"))
        o->SetBkImage(b.macSta[c] == kMacStaPress ? L"MacroVorn/png/KeyDown.png"
                                                  : L"MacroVorn/png/KeyUp.png");
    if (auto* d = m_pm->FindSubControlByName(row, L"delay")) d->SetText(L"20 ms");
    if (auto* m = m_pm->FindSubControlByName(row, L"modify")) m->SetVisible(false);
    list->Add(row);
    const int count = list->GetCount();
    if (count >= 2)
        if (auto* d = m_pm->FindSubControlByName(list->GetItemAt(count - 2), L"delay"))
            d->SetText(DelayText(b.macDly[c - 1 >= 0 ? c - 1 : 0]).GetData());
    list->EnsureVisible(count - 1);
    list->Invalidate();
    UpdateEmptyPicture();
}

void CMacroPage::StopRecording(int fromClick) {
    if (!Recording) return;
    Recording = 0;
    RemoveKeyCapture(Store.recordHook);
    const MacroResult r = Store.FinishRecording(selGroup, selMacro);
    Report(r);
    if (BoundToKeys()) BoundMacroChanged = 1;
    if (fromClick == 0)
        if (auto* record = Find<CCheckBoxUI>(L"btn_Macro_Record"); record && record->GetCheck())
            record->SetCheck(false, false);
    ShowMacro();
}

void CMacroPage::CancelRecording() {
    StopRecording(0);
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
        if (fromEditor && (step.state == 1 || step.state == 2)) {
            CDuiString img;
            img.Format(L"file='%s' dest='0,0,25,25'", StateImage(step.state));
            o->SetAttribute(L"bkimage", img.GetData());
        } else {
            o->SetBkImage(StateImage(step.state));
        }
    }
    if (auto* d = m_pm->FindSubControlByName(row, L"delay")) d->SetText(DelayText(step.delay).GetData());
}

void CMacroPage::AddStepRow(const MacroEventRow& step, bool fromEditor) {
    CListUI* list = StepList();
    if (!list) return;
    CControlUI* row = BuildTemplate(L"listitem.xml", m_pm);
    if (!row) return;
    FillStepRow(row, step, fromEditor);
    list->Add(row);
}

void CMacroPage::ShowMacro() {
    ClearSteps();
    const MacroRecord& mac = Store.editBuffer;

    // Bound keys.
    int bindings = 0;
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

    Rows.clear();
    if (mac.ForbidView) {
        ShowLoopControls(false);
        for (const wchar_t* n :
             {L"Edit_Macro_Time", L"btn_Macro_InsertKey", L"btn_Macro_Record", L"btn_Macro_Delete"})
            SetEnabled(n, false);
        return;
    }
    ShowLoopControls(true);
    for (const wchar_t* n : {L"btn_Macro_InsertKey", L"btn_Macro_Record", L"btn_Macro_Delete"})
        SetEnabled(n, true);
    const unsigned rule = mac.macData.rptType & 3u;
    const wchar_t* option = rule == kMacRptWhileHeld    ? kOptCycleUntilRelease
                            : rule == kMacRptUntilClick ? kOptCycleUntilClick
                                                        : kOptCycleTimes;
    if (auto* o = Find<COptionUI>(option)) o->Selected(true, false);
    const bool times = option == kOptCycleTimes;
    SetEnabled(L"Edit_Macro_Time", times);
    // A count of 0 repeats nothing; it is shown and kept as 1.
    SetText(L"Edit_Macro_Time", times ? Decimal(std::max<int>(mac.macData.macRpt, 1)) : CDuiString(L"1"));
    const int n = std::min<int>(mac.macData.num, kMacroMaxEvents);
    for (int i = 0; i < n; ++i) {
        Rows.push_back(Store.MacroEventText(i));
        AddStepRow(Rows.back(), false);
    }
    UpdateEmptyPicture();
}

void CMacroPage::OnLoopOption(const CDuiString& option) {
    const bool macro = Store.HasMacro(selGroup, selMacro);
    if (option == kOptCycleTimes) {
        if (!macro) return;
        SetVisible(L"Edit_Macro_Time", true);
        SetEnabled(L"Edit_Macro_Time", true);
        auto* edit = Find<CControlUI>(L"Edit_Macro_Time");
        const long long v = edit ? LeadingNumber(edit->GetText()) : 1;
        const int count = static_cast<int>(std::clamp<long long>(v, 1, kMaxRepeat));
        if (edit) edit->SetText(Decimal(count).GetData());
        Report(Store.SetLoopMode(selGroup, selMacro, MacroLoopMode::Times, count));
    } else {
        SetText(L"Edit_Macro_Time", L"1");
        SetEnabled(L"Edit_Macro_Time", false);
        if (macro) Report(Store.SetLoopMode(selGroup, selMacro, LoopModeOfOption(option), 1));
    }
    if (macro && BoundToKeys()) BoundMacroChanged = 1;
}

void CMacroPage::OnRepeatTextChanged(CControlUI* edit) {
    if (!edit) return;
    const CDuiString text = edit->GetText();
    const CDuiString clamped = ClampRepeatCountText(text);
    if (clamped != text) edit->SetText(clamped.GetData());
}

void CMacroPage::CommitRepeatCount() {
    if (!Store.HasMacro(selGroup, selMacro)) return;
    auto* times = Find<COptionUI>(kOptCycleTimes);
    if (times && !times->IsSelected()) return;
    auto* edit = Find<CControlUI>(L"Edit_Macro_Time");
    if (!edit) return;
    const int count = static_cast<int>(std::clamp<long long>(LeadingNumber(edit->GetText()), 1, kMaxRepeat));
    edit->SetText(Decimal(count).GetData());
    const MacroDataBlock& b = Store.groups[selGroup].MacroInfo[selMacro].macData;
    if ((b.rptType & 3u) != kMacRptWhileHeld && (b.rptType & 3u) != kMacRptUntilClick &&
        b.macRpt == count)
        return;  // nothing changed: no save
    Report(Store.SetLoopMode(selGroup, selMacro, MacroLoopMode::Times, count));
}

void CMacroPage::RunStepEditor(const MacroEventRow& row, int mode) {
    auto* wnd = new CPopMacroSetWnd();
    wnd->Texts = PopupTexts;
    wnd->Owner = m_hwnd;
    if (!wnd->Create(m_hwnd, L"MacroMotifyWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW)) {
        delete wnd;
        return;
    }
    wnd->CenterWindowOver(m_hwnd);
    wnd->InitMacroStepWnd(row, &Store, mode);
    const HWND h = wnd->GetHWND();
    if (OnStepEditorOpened) OnStepEditorOpened(wnd);
    // The editor deletes itself when its window goes; it may be gone already.
    if (IsWindow(h)) wnd->ShowModal();
}

void CMacroPage::OpenInsertEditor(const CDuiString& item) {
    if (!Store.HasMacro(selGroup, selMacro)) return;
    MacroEventRow row;
    row.delay = 10;
    row.state = kMacStaPress;
    if (item == L"menu_Macro_InsertMouse") {
        row.code = kMacEvLeftButton;
    } else if (item == L"menu_Macro_InsertKB") {
        row.code = 4;
        row.text = ScanCodeToKeyName(static_cast<std::uint32_t>(HidUsageToScanCode(4)));
    } else {
        row.code = kMacEvMove;
        row.text = L"[←]:0,[↓]:1";
        row.state = kMacStaMoveLeftDown;
    }
    RunStepEditor(row, InsertMode == kStepInsertBefore ? kStepInsertBefore : kStepInsertAfter);
}

void CMacroPage::OpenChangeEditor(CControlUI* button) {
    CListUI* list = StepList();
    if (!list || !Store.HasMacro(selGroup, selMacro)) return;
    CControlUI* row = button;
    while (row && row->GetParent() != list) row = row->GetParent();
    const int index = row ? list->GetItemIndex(row) : -1;
    if (index < 0) return;
    list->SelectItem(index, false, false);
    Rows.clear();
    for (int i = 0; i < std::min<int>(Store.editBuffer.macData.num, kMacroMaxEvents); ++i)
        Rows.push_back(Store.MacroEventText(i));
    if (index >= static_cast<int>(Rows.size())) return;
    RunStepEditor(Rows[index], kStepChange);
}

void CMacroPage::ApplyStepResult(int mode, const MacroEventRow& step) {
    CListUI* list = StepList();
    if (!list || !Store.HasMacro(selGroup, selMacro)) return;
    const int g = selGroup, m = selMacro;
    if (mode == kStepChange) {
        const int s = std::max(list->GetCurSel(), 0);
        MacroDataBlock& b = Store.editBuffer.macData;
        if (s >= std::min<int>(b.num, kMacroMaxEvents)) return;
        MacroResult r;
        if (step.code == b.macVal[s] && step.state == b.macSta[s] && step.code != kMacEvMove) {
            // Same kind of step: only the delay changed; its parameters stay.
            b.macDly[s] = step.delay;
            Store.groups[g].MacroInfo[m] = Store.editBuffer;
            r = Store.UpdateMacroJson(g, m);
        } else {
            r = Store.ChangeMacroEvent(g, m, s, step);
        }
        Report(r);
        if (s < static_cast<int>(Rows.size())) Rows[s] = Store.MacroEventText(s);
        FillStepRow(list->GetItemAt(s), Store.MacroEventText(s), true);
    } else if (mode == kStepInsertBefore || mode == kStepInsertAfter) {
        const int s = list->GetCurSel();
        const int pos = s < 0 ? 0 : s + mode;
        const MacroResult r = Store.InsertMacroEvent(g, m, pos, step);
        Report(r);
        Store.LoadEditBuffer(g, m);
        ShowMacro();
        if (r) list->SelectItem(pos, false, false);
        if (!r) return;
    } else {
        return;
    }
    if (BoundToKeys()) BoundMacroChanged = 1;
    if (MacroExceedsDeviceMemory(Store.editBuffer.macData)) Ask(L"Exceed", false);
}

void CMacroPage::DeleteSelectedStep() {
    CListUI* list = StepList();
    if (!list) return;
    const int s = list->GetCurSel();
    if (s < 0 || !Store.HasMacro(selGroup, selMacro)) {
        Ask(L"SelOne");
        return;
    }
    const int count = list->GetCount();
    const int keep = s == count - 1 ? s - 1 : s;
    if (BoundToKeys()) BoundMacroChanged = 1;
    list->RemoveAt(s);
    if (s < static_cast<int>(Rows.size())) Rows.erase(Rows.begin() + s);
    if (keep >= 0 && list->GetCount() > 0) list->SelectItem(keep, false, false);
    UpdateEmptyPicture();
    Report(Store.DeleteMacroEvent(selGroup, selMacro, s));
}
