// The paint manager: control tree, layout, painting, input routing, notifications, fonts,
// default attributes, option groups and control timers.
#include <QDateTime>
#include <QGuiApplication>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <deque>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "toolkit/UIBuilder.h"
#include "toolkit/UIPrivate.h"

namespace dui {
void SetFallbackFace(const CDuiString& face);
}

using namespace dui;

namespace {
// Empty means not set yet: SetInstance and GetInstancePath then fill it with the executable's
// folder. A value that is already there is kept.
CDuiString g_instancePath;
CDuiString g_resourcePath;
// Holds the managers that currently exist. The constructor adds the manager and the destructor
// takes it out, so SetRightToLeft can walk the list without meeting a deleted one.
std::vector<CPaintManagerUI*> g_managers;
bool g_rightToLeft = false;

// Makes the lookup key for default attributes, so control names match whatever their case. Null
// gives an empty key.
std::wstring Lower(LPCTSTR s) {
    std::wstring r = s ? s : L"";
    for (auto& c : r) c = static_cast<wchar_t>(std::towlower(c));
    return r;
}

// Keeps the low 32 bits of the millisecond clock, so the value wraps about every 49.7 days.
// Compare two stamps by unsigned difference, not by size.
DWORD NowMs() {
    return static_cast<DWORD>(QDateTime::currentMSecsSinceEpoch() & 0xFFFFFFFF);
}

// Registration lists hold each listener once: a null or repeated one is refused.
template <class List, class T>
bool AddOnce(List& v, T* p) {
    if (!p || std::find(v.begin(), v.end(), p) != v.end()) return false;
    v.push_back(p);
    return true;
}
template <class List, class T>
bool RemoveOnce(List& v, T* p) {
    auto it = std::find(v.begin(), v.end(), p);
    if (it == v.end()) return false;
    v.erase(it);
    return true;
}

// Offers the message to each filter in turn (over a copy: a filter may unregister itself);
// the first that handles it ends the round and gives the result.
bool RunFilters(std::vector<IMessageFilterUI*> filters, UINT msg, WPARAM wParam, LPARAM lParam,
                LRESULT& result) {
    // The copy stays fixed for the round, so a filter that another one unregisters meanwhile is
    // still called and has to outlive the round.
    for (IMessageFilterUI* f : filters) {
        // Starts false again for each filter. The caller's result is written only when a filter
        // claims the message.
        bool handled = false;
        LRESULT r = f->MessageHandler(msg, wParam, lParam, handled);
        if (handled) {
            result = r;
            return true;
        }
    }
    return false;
}
}  // namespace

struct CPaintManagerUI::Impl {
    std::vector<INotifyUI*> notifiers;
    std::vector<IMessageFilterUI*> preFilters;
    std::vector<IMessageFilterUI*> filters;
    // Keyed by group name. The arrays hold plain pointers to controls that live in the tree, so
    // ReapObjects has to take a control out of them.
    std::map<std::wstring, CStdPtrArray> optionGroups;
    std::map<int, TFontInfo> fonts;
    TFontInfo defaultFont;
    std::map<std::wstring, CDuiString> defaultAttrs;
    // Keyed by control and id together, so two controls can use the same timer id without
    // disturbing each other.
    std::map<std::pair<CControlUI*, UINT>, QTimer*> timers;
    // Controls queued here belong to the manager: the posted cleanup deletes them, or the
    // destructor does if the task never gets to run.
    std::vector<CControlUI*> delayedCleanup;
    bool cleanupPosted = false;
    std::deque<TNotifyUI> asyncNotify;
    bool asyncPosted = false;
    // The position from the latest mouse move or button message. Keyboard events and notifications
    // carry no position of their own and report this one.
    POINT lastMouse;
    // No window has this size, so the first UpdateLayout with a root lays out even when nobody
    // asked for it.
    SIZE lastLayoutSize{-1, -1};
    bool windowInitDone = false;
    std::vector<CControlUI*> slides;
    struct Deferred {
        CControlUI* standIn;
        CDuiString source;
        IDialogBuilderCallback* callback;
    };
    std::vector<Deferred> deferred;
    bool buildingDeferred = false;
    std::function<void()> deferredBuilt;
    CDuiString titleControl;
};

CPaintManagerUI::CPaintManagerUI() : m_impl(std::make_unique<Impl>()) {
    m_impl->defaultFont.sFontName = L"DejaVu Sans";
    m_impl->defaultFont.iSize = 12;
    g_managers.push_back(this);
}

// The order matters. Timers go first because their callbacks hold plain control pointers. m_root
// is cleared before the tree is deleted, so a lookup made during the delete finds no root instead
// of a half-destroyed one, while m_impl is still there for calls such as ReapObjects.
CPaintManagerUI::~CPaintManagerUI() {
    RemoveAllTimers();
    for (CControlUI* c : m_impl->delayedCleanup) delete c;
    m_impl->delayedCleanup.clear();
    CControlUI* root = m_root;
    m_root = nullptr;
    delete root;
    if (m_hwnd) SetWindowManager(m_hwnd, nullptr);
    g_managers.erase(std::remove(g_managers.begin(), g_managers.end(), this), g_managers.end());
}

std::vector<CPaintManagerUI*> CPaintManagerUI::GetPaintManagers() {
    return g_managers;
}

void CPaintManagerUI::SetInstance(void*) {
    EnsureApplication();
    if (g_instancePath.IsEmpty()) g_instancePath = Utf8ToDui(ExecutableFolder() + "/");
}

CDuiString CPaintManagerUI::GetInstancePath() {
    if (g_instancePath.IsEmpty()) g_instancePath = Utf8ToDui(ExecutableFolder() + "/");
    return g_instancePath;
}

// Adds the closing slash, so "/opt/app" becomes "/opt/app/" and a file name can be appended
// directly. Null or empty clears the path, and the next GetInstancePath falls back to the
// executable's folder.
void CPaintManagerUI::SetInstancePath(LPCTSTR path) {
    g_instancePath = path ? path : L"";
    if (!g_instancePath.IsEmpty() && g_instancePath.Right(1) != L"/") g_instancePath += L"/";
}

CDuiString CPaintManagerUI::GetResourcePath() {
    return g_resourcePath;
}

void CPaintManagerUI::SetResourcePath(LPCTSTR path) {
    g_resourcePath = path ? path : L"";
    // Accepts Windows separators: skin\main becomes skin/main/ after this line and the next.
    g_resourcePath.Replace(L"\\", L"/");
    if (!g_resourcePath.IsEmpty() && g_resourcePath.Right(1) != L"/") g_resourcePath += L"/";
    // Images loaded under the old folder must not be served for the same names in the new one.
    ClearImageCache();
}

void CPaintManagerUI::SetFallbackFontFace(LPCTSTR face) {
    SetFallbackFace(face ? face : L"DejaVu Sans");
}

void CPaintManagerUI::SetRightToLeft(bool rightToLeft) {
    EnsureApplication();
    g_rightToLeft = rightToLeft;
    // Qt's own widgets (hosted edits, message boxes, file dialogs) follow the same direction.
    QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // Mirroring changes positions as well as pixels, so each window needs a new layout and a
    // repaint.
    for (CPaintManagerUI* pm : g_managers) {
        pm->NeedUpdate();
        pm->Invalidate();
    }
}

bool CPaintManagerUI::IsRightToLeft() {
    return g_rightToLeft;
}

// Ties the window to this manager. Posted tasks look the window up again and run only while this
// entry still names the same manager.
void CPaintManagerUI::Init(HWND hwnd, LPCTSTR name) {
    m_hwnd = hwnd;
    m_name = name ? name : L"";
    SetWindowManager(hwnd, this);
}

// Takes over a new control tree. The old one is queued instead of deleted at once, because the
// call may come from an event handler of a control inside it.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    if (!root) return false;
    if (m_root && m_root != root) {
        CControlUI* old = m_root;
        m_root = nullptr;
        AddDelayedCleanup(old);
    }
    // These may point into the old tree. They are dropped without kill-focus or mouse-leave
    // events.
    m_focus = m_hover = m_click = nullptr;
    m_root = root;
    InitControls(root, nullptr);
    NeedUpdate();
    return true;
}

bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
    if (!control) return false;
    // Without an explicit parent the control keeps the one it has, so a subtree can be initialised
    // again in place.
    control->SetManager(this, parent ? parent : control->GetParent(), true);
    return true;
}

// Removes the manager's references to a control that is going away: its deferred part, focus,
// hover and press, timers, option groups and queued notifications. It handles this one control and
// not its children, so they need a call of their own.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
    if (!control) return;
    auto& d = m_impl->deferred;
    d.erase(std::remove_if(d.begin(), d.end(), [&](const Impl::Deferred& e) { return e.standIn == control; }),
            d.end());
    if (m_focus == control) m_focus = nullptr;
    if (m_hover == control) m_hover = nullptr;
    if (m_click == control) m_click = nullptr;
    if (m_root == control) m_root = nullptr;
    KillTimer(control);
    for (auto& [name, group] : m_impl->optionGroups) {
        int i = group.Find(control);
        if (i >= 0) group.Remove(i);
    }
    auto& q = m_impl->asyncNotify;
    // A queued notification holds a plain pointer to its sender, so it has to go before the sender
    // does.
    q.erase(std::remove_if(q.begin(), q.end(),
                           [&](const TNotifyUI& n) { return n.pSender == control; }),
            q.end());
}

namespace {
// Callback for FindControl: returning the control ends the search, and null lets it go on.
CControlUI* FindByName(CControlUI* c, void* data) {
    return c->GetName() == static_cast<LPCTSTR>(data) ? c : nullptr;
}
CControlUI* FindByPoint(CControlUI* c, void* data) {
    return PtInRect(c->GetPos(), *static_cast<POINT*>(data)) ? c : nullptr;
}
// Serves two kinds of search. With all set, FindByClass collects the matches and index is ignored;
// with all null, it stops at the match numbered index, counting from 0.
struct ClassQuery {
    LPCTSTR cls;
    int index;
    std::vector<CControlUI*>* all;
};
CControlUI* FindByClass(CControlUI* c, void* data) {
    auto* q = static_cast<ClassQuery*>(data);
    if (CDuiString(c->GetClass()).CompareNoCase(q->cls) != 0) return nullptr;
    if (q->all) {
        q->all->push_back(c);
        return nullptr;
    }
    // Counts down through the matches. With index 2 the first two matches lower it to 1 and then
    // 0, and the third is returned. A search with too few matches ends with null.
    return q->index-- == 0 ? c : nullptr;
}
CControlUI* CollectAll(CControlUI* c, void* data) {
    static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
    return nullptr;
}
}  // namespace

void CPaintManagerUI::DeferBuild(CControlUI* standIn, const CDuiString& source,
                                 IDialogBuilderCallback* callback) {
    if (standIn) m_impl->deferred.push_back({standIn, source, callback});
}

bool CPaintManagerUI::HasDeferred() const {
    return !m_impl->deferred.empty();
}

void CPaintManagerUI::BuildDeferred() const {
    Impl& impl = *m_impl;
    // A part being built may look up names of its own; those wait for the part.
    if (impl.buildingDeferred) return;
    impl.buildingDeferred = true;
    bool builtAny = false;
    auto* self = const_cast<CPaintManagerUI*>(this);
    while (!impl.deferred.empty()) {
        // Copied and taken off the list before building, since the build can add entries and
        // ReapObjects can remove them, which would invalidate a reference.
        const Impl::Deferred part = impl.deferred.front();
        impl.deferred.erase(impl.deferred.begin());
        CControlUI* parent = part.standIn->GetParent();
        auto* container =
            parent ? static_cast<IContainerUI*>(parent->GetInterface(L"IContainer")) : nullptr;
        if (!container || container->GetItemIndex(part.standIn) < 0) continue;
        // Built into a holder of its own first, then moved into the stand-in's place.
        CContainerUI holder;
        // The holder is a local that dies at the end of this pass. Without this it would delete
        // the controls that are about to move into the real tree.
        holder.SetAutoDestroy(false);
        holder.SetManager(self, nullptr, false);
        CDialogBuilder builder;
        if (!builder.Create(part.source.GetData(), nullptr, part.callback, self, &holder)) {
            TALQ_LOG(LogCat::Ui, "toolkit: cannot build " << DuiToUtf8(part.source) << ": "
                                                           << DuiToUtf8(builder.GetLastError()));
        }
        std::vector<CControlUI*> built;
        // The pointers are collected before RemoveAll empties the holder. From then on they are
        // kept alive by this list alone until the parent takes them.
        for (int i = 0; i < holder.GetCount(); ++i) built.push_back(holder.GetItemAt(i));
        holder.RemoveAll();
        if (built.empty()) continue;
        builtAny = true;
        auto* owner = static_cast<CContainerUI*>(parent->GetInterface(L"Container"));
        if (owner) {
            owner->ReplaceItem(part.standIn, built);
        } else {
            const int at = container->GetItemIndex(part.standIn);
            for (size_t i = 0; i < built.size(); ++i)
                container->AddAt(built[i], at + 1 + static_cast<int>(i));
            container->Remove(part.standIn);
        }
    }
    // Cleared before the handler runs, so lookups made by the handler can build parts again.
    impl.buildingDeferred = false;
    if (builtAny && impl.deferredBuilt) impl.deferredBuilt();
}

void CPaintManagerUI::SetDeferredBuiltHandler(std::function<void()> handler) {
    m_impl->deferredBuilt = std::move(handler);
}

// Searches what exists now and never triggers a deferred build, unlike FindControl by name.
CControlUI* CPaintManagerUI::FindBuiltControl(LPCTSTR name) const {
    if (!m_root || !name) return nullptr;
    return m_root->FindControl(FindByName, const_cast<LPTSTR>(name), UIFIND_ALL);
}

// Tries the existing tree first and builds the deferred parts only when the name is missing. A
// found control therefore costs no build, while a name that exists nowhere forces them all.
CControlUI* CPaintManagerUI::FindControl(LPCTSTR name) const {
    if (!m_root || !name) return nullptr;
    CControlUI* found = m_root->FindControl(FindByName, const_cast<LPTSTR>(name), UIFIND_ALL);
    if (found || !HasDeferred() || m_impl->buildingDeferred) return found;
    BuildDeferred();
    // Building runs outside code such as the handler, which may have changed the root, so it is
    // checked again.
    return m_root ? m_root->FindControl(FindByName, const_cast<LPTSTR>(name), UIFIND_ALL) : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    if (!m_root) return nullptr;
    // Hit tests compare against control positions, so a pending layout has to be done first.
    const_cast<CPaintManagerUI*>(this)->UpdateLayout();
    return m_root->FindControl(FindByPoint, &pt,
                               UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

// Uses the positions as they are: unlike FindControl by point, it brings no layout up to date. A
// null parent means the whole tree.
CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* parent, POINT pt) const {
    if (!parent) parent = m_root;
    if (!parent) return nullptr;
    return parent->FindControl(FindByPoint, &pt,
                               UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, LPCTSTR name) const {
    if (!parent) parent = m_root;
    if (!parent || !name) return nullptr;
    CControlUI* found = parent->FindControl(FindByName, const_cast<LPTSTR>(name), UIFIND_ALL);
    if (found || !HasDeferred() || m_impl->buildingDeferred) return found;
    BuildDeferred();
    return parent->FindControl(FindByName, const_cast<LPTSTR>(name), UIFIND_ALL);
}

// Builds the deferred parts before searching, not just on a miss. Otherwise the same index could
// name a different control once a part is built.
CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* parent, LPCTSTR className,
                                                   int index) {
    if (!m_impl->buildingDeferred) BuildDeferred();
    if (!parent) parent = m_root;
    if (!parent) return nullptr;
    ClassQuery q{className, index, nullptr};
    return parent->FindControl(FindByClass, &q, UIFIND_ALL);
}

std::vector<CControlUI*> CPaintManagerUI::FindSubControlsByClass(CControlUI* parent,
                                                                 LPCTSTR className) {
    std::vector<CControlUI*> out;
    if (!m_impl->buildingDeferred) BuildDeferred();
    if (!parent) parent = m_root;
    if (!parent) return out;
    ClassQuery q{className, 0, &out};
    parent->FindControl(FindByClass, &q, UIFIND_ALL);
    return out;
}

bool CPaintManagerUI::AddOptionGroup(LPCTSTR group, CControlUI* control) {
    if (!group || !*group || !control) return false;
    CStdPtrArray& a = m_impl->optionGroups[group];
    if (a.Find(control) >= 0) return false;
    a.Add(control);
    return true;
}

// The pointer leads into the map. It stays valid while other groups come and go, but not after its
// own group is emptied through RemoveOptionGroup or all groups are cleared.
CStdPtrArray* CPaintManagerUI::GetOptionGroup(LPCTSTR group) {
    if (!group) return nullptr;
    auto it = m_impl->optionGroups.find(group);
    return it == m_impl->optionGroups.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR group, CControlUI* control) {
    if (!group) return;
    auto it = m_impl->optionGroups.find(group);
    if (it == m_impl->optionGroups.end()) return;
    int i = it->second.Find(control);
    if (i >= 0) it->second.Remove(i);
    if (it->second.IsEmpty()) m_impl->optionGroups.erase(it);
}

void CPaintManagerUI::RemoveAllOptionGroups() {
    m_impl->optionGroups.clear();
}

bool CPaintManagerUI::AddNotifier(INotifyUI* n) {
    return AddOnce(m_impl->notifiers, n);
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* n) {
    return RemoveOnce(m_impl->notifiers, n);
}

// Delivers a notification now, or queues a copy for the next posted task. Queued messages pass
// through here a second time, so listeners see the mouse position and time of delivery, not those
// of queueing.
void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
    msg.ptMouse = m_impl->lastMouse;
    msg.dwTimestamp = NowMs();
    if (async) {
        m_impl->asyncNotify.push_back(msg);
        // One posted task drains the whole queue, so later messages just join it while that task
        // is pending.
        if (!m_impl->asyncPosted) {
            m_impl->asyncPosted = true;
            HWND h = m_hwnd;
            CPaintManagerUI* self = this;
            PostTask([h, self] {
                // The manager lives as long as its window is registered with it.
                WindowEntry* e = FindEntry(h);
                if (!e || e->manager != self) return;
                // Reset before draining, so a message queued by a listener can post again. If this
                // loop already delivers it, the later task finds the queue empty and does nothing.
                self->m_impl->asyncPosted = false;
                while (!self->m_impl->asyncNotify.empty()) {
                    TNotifyUI n = self->m_impl->asyncNotify.front();
                    self->m_impl->asyncNotify.pop_front();
                    self->SendNotify(n, false);
                    // A listener may have closed the window and destroyed this manager, so self
                    // must not be touched before this check.
                    e = FindEntry(h);
                    if (!e || e->manager != self) return;
                }
            });
        }
        return;
    }
    std::vector<INotifyUI*> copy = m_impl->notifiers;
    for (INotifyUI* n : copy) {
        // The loop runs over a copy because listeners may register or unregister during the call.
        // One removed meanwhile may already be deleted, so it is skipped.
        if (std::find(m_impl->notifiers.begin(), m_impl->notifiers.end(), n) ==
            m_impl->notifiers.end())
            continue;
        n->Notify(msg);
    }
}

void CPaintManagerUI::SendNotify(CControlUI* control, LPCTSTR type, WPARAM wParam, LPARAM lParam,
                                 bool async) {
    TNotifyUI msg;
    msg.pSender = control;
    msg.sType = type;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, async);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* f) {
    return AddOnce(m_impl->preFilters, f);
}
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* f) {
    return RemoveOnce(m_impl->preFilters, f);
}
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* f) {
    return AddOnce(m_impl->filters, f);
}
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* f) {
    return RemoveOnce(m_impl->filters, f);
}

// Takes ownership of a control and deletes it later, so it can be called from that control's own
// event handler. Without a window nothing is posted and the control is gone when the call returns.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
    if (!control) return;
    control->SetManager(this, nullptr, false);
    control->SetVisible(false);
    m_impl->delayedCleanup.push_back(control);
    if (m_impl->cleanupPosted) return;
    m_impl->cleanupPosted = true;
    CPaintManagerUI* self = this;
    HWND h = m_hwnd;
    auto run = [self] {
        self->m_impl->cleanupPosted = false;
        // The list is moved out first, since deleting a control may queue others. Those land in
        // the emptied list with a cleanup of their own.
        auto list = std::move(self->m_impl->delayedCleanup);
        self->m_impl->delayedCleanup.clear();
        for (CControlUI* c : list) delete c;
    };
    if (!h) {
        run();
        return;
    }
    PostTask([h, self, run] {
        WindowEntry* e = FindEntry(h);
        if (!e || e->manager != self) return;  // the manager's destructor deletes them
        run();
    });
}

// Starts a repeating timer, or restarts the existing one for the same control and id with the new
// interval. Works only on the UI thread and returns false elsewhere.
bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapse) {
    if (!control || !IsUiThread()) return false;
    QTimer*& t = m_impl->timers[{control, id}];
    if (!t) {
        t = new QTimer;
        // The callback holds the plain control pointer, so the timer must be killed before the
        // control dies; ReapObjects does that.
        QObject::connect(t, &QTimer::timeout, [control, id] {
            TEventUI ev;
            ev.Type = UIEVENT_TIMER;
            ev.pSender = control;
            ev.wParam = id;
            ev.dwTimestamp = NowMs();
            control->Event(ev);
        });
    }
    t->start(static_cast<int>(elapse));
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) {
    auto it = m_impl->timers.find({control, id});
    if (it == m_impl->timers.end()) return false;
    it->second->stop();
    // deleteLater, because a control may kill its timer from within that timer's own event, while
    // the QTimer is still emitting.
    it->second->deleteLater();
    m_impl->timers.erase(it);
    return true;
}

void CPaintManagerUI::KillTimer(CControlUI* control) {
    for (auto it = m_impl->timers.begin(); it != m_impl->timers.end();) {
        if (it->first.first == control) {
            it->second->stop();
            it->second->deleteLater();
            it = m_impl->timers.erase(it);
        } else {
            ++it;
        }
    }
}

void CPaintManagerUI::RemoveAllTimers() {
    for (auto& [k, t] : m_impl->timers) {
        t->stop();
        t->deleteLater();
    }
    m_impl->timers.clear();
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
    if (control == m_focus) return;
    CControlUI* old = m_focus;
    // Changed before the events go out, so a kill-focus handler already sees the new owner. A
    // nested SetFocus back to the old control also counts as a real change.
    m_focus = control;
    if (old) {
        TEventUI ev;
        ev.Type = UIEVENT_KILLFOCUS;
        // The losing control is told who gains the focus; this is null when the focus is simply
        // cleared.
        ev.pSender = control;
        ev.dwTimestamp = NowMs();
        old->Event(ev);
    }
    // The kill-focus handler may have moved the focus on or removed the control, and then it gets
    // no set-focus event.
    if (control && m_focus == control) {
        TEventUI ev;
        ev.Type = UIEVENT_SETFOCUS;
        ev.pSender = control;
        ev.dwTimestamp = NowMs();
        control->Event(ev);
    }
}

// Sets a flag and nothing else. Moves reach a pressed control because MessageHandler sends them to
// m_click.
void CPaintManagerUI::SetCapture() {
    m_captured = true;
}
void CPaintManagerUI::ReleaseCapture() {
    m_captured = false;
}

void CPaintManagerUI::AddSlide(CControlUI* slide) {
    AddOnce(m_impl->slides, slide);
}

void CPaintManagerUI::RemoveSlide(CControlUI* slide) {
    auto& v = m_impl->slides;
    v.erase(std::remove(v.begin(), v.end(), slide), v.end());
}

void CPaintManagerUI::FinishSlides() {
    if (m_impl->slides.empty()) return;
    // StopAnimation takes each one off the list.
    const std::vector<CControlUI*> running = m_impl->slides;
    for (CControlUI* c : running)
        if (auto* tab = static_cast<CAnimationTabLayoutUI*>(c->GetInterface(L"AnimationTabLayout")))
            tab->StopAnimation();
    // Entries without the tab interface were not stopped above, so they are dropped here.
    m_impl->slides.clear();
    UpdateLayout();
}

void CPaintManagerUI::Invalidate() {
    if (QWidget* w = WidgetOf(m_hwnd)) w->update();
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
    if (IsRectEmpty(rc)) return;
    if (QWidget* w = WidgetOf(m_hwnd)) w->update(ToQRect(rc));
}

// Before a window exists, the initial size stands in, so a layout can already be computed.
SIZE CPaintManagerUI::GetClientSize() const {
    if (QWidget* w = WidgetOf(m_hwnd)) return SIZE{w->width(), w->height()};
    return m_initSize;
}

void CPaintManagerUI::UpdateLayout() {
    if (!m_root) return;
    SIZE sz = GetClientSize();
    // Makes repeated calls cheap: without a request or a change of size there is nothing to do.
    if (!m_updateNeeded && sz == m_impl->lastLayoutSize) return;
    // Cleared before the pass, so a request made during it can be told apart from the one being
    // served.
    m_updateNeeded = false;
    m_impl->lastLayoutSize = sz;
    m_root->SetPos(RECT{0, 0, sz.cx, sz.cy}, false);
    // Layout may ask for another pass (e.g. scroll bars appearing); one more settles it.
    if (m_updateNeeded) {
        m_updateNeeded = false;
        m_root->SetPos(RECT{0, 0, sz.cx, sz.cy}, false);
        // A request from the second pass is dropped. Controls that keep asking would otherwise
        // force a layout on every call.
        m_updateNeeded = false;
    }
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
    m_initSize = SIZE{cx, cy};
}
void CPaintManagerUI::SetMinInfo(int cx, int cy) {
    m_minInfo = SIZE{cx, cy};
}
void CPaintManagerUI::SetMaxInfo(int cx, int cy) {
    m_maxInfo = SIZE{cx, cy};
}

void CPaintManagerUI::AddFont(int id, LPCTSTR name, int size, bool bold, bool underline,
                              bool italic, bool isDefault) {
    TFontInfo f;
    f.sFontName = name ? name : L"";
    f.iSize = size;
    f.bBold = bold;
    f.bUnderline = underline;
    f.bItalic = italic;
    // A negative id sets just the default font. With an id of 0 or more and isDefault, the font is
    // stored in both places.
    if (id >= 0) m_impl->fonts[id] = f;
    if (isDefault || id < 0) m_impl->defaultFont = f;
    Invalidate();
}

// Negative ids mean the default font, and an unknown id gives null, which callers must expect.
TFontInfo* CPaintManagerUI::GetFontInfo(int id) {
    if (id < 0) return &m_impl->defaultFont;
    auto it = m_impl->fonts.find(id);
    return it == m_impl->fonts.end() ? nullptr : &it->second;
}

TFontInfo* CPaintManagerUI::GetDefaultFontInfo() {
    return &m_impl->defaultFont;
}

void CPaintManagerUI::SetDefaultFont(LPCTSTR name, int size, bool bold, bool underline,
                                     bool italic) {
    AddFont(-1, name, size, bold, underline, italic, true);
}

void CPaintManagerUI::RebuildFont(int) {
    NeedUpdate();
}

// False for negative ids, although GetFontInfo answers them with the default font, because AddFont
// never stores those in the map.
bool CPaintManagerUI::HasFont(int id) const {
    return m_impl->fonts.count(id) > 0;
}

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR controlName, LPCTSTR attrList) {
    m_impl->defaultAttrs[Lower(controlName)] = attrList ? attrList : L"";
}

CDuiString CPaintManagerUI::GetDefaultAttributeList(LPCTSTR controlName) const {
    auto it = m_impl->defaultAttrs.find(Lower(controlName));
    return it == m_impl->defaultAttrs.end() ? CDuiString() : it->second;
}

void CPaintManagerUI::SetTitleControl(LPCTSTR name) {
    m_impl->titleControl = name ? name : L"";
}

CDuiString CPaintManagerUI::GetTitleControl() const {
    return m_impl->titleControl;
}

// Copies the title control's text to the window. It uses the search that builds nothing, so a text
// change cannot trigger a deferred build, and an empty text leaves the present title alone.
void CPaintManagerUI::ShowTitle() {
    if (m_impl->titleControl.IsEmpty()) return;
    CControlUI* c = FindBuiltControl(m_impl->titleControl);
    QWidget* w = WidgetOf(m_hwnd);
    if (!c || !w || c->GetText().IsEmpty()) return;
    w->setWindowTitle(ToQ(c->GetText()));
}

void CPaintManagerUI::TextChanged(CControlUI* control) {
    if (!m_impl->titleControl.IsEmpty() && control->GetName() == m_impl->titleControl) ShowTitle();
}

void CPaintManagerUI::ReloadText() {
    if (!m_root) return;
    std::vector<CControlUI*> all;
    // Collected first and reloaded afterwards, so changing texts cannot disturb the walk through
    // the tree.
    m_root->FindControl(CollectAll, &all, UIFIND_ALL);
    for (CControlUI* c : all) c->ReloadText();
    NeedUpdate();
}

bool CPaintManagerUI::PreMessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    return RunFilters(m_impl->preFilters, msg, wParam, lParam, result);
}

namespace {
TEventUI MakeEvent(int type, CControlUI* sender, POINT pt, WPARAM w, LPARAM l) {
    TEventUI ev;
    ev.Type = type;
    ev.pSender = sender;
    ev.ptMouse = pt;
    ev.wParam = w;
    ev.lParam = l;
    ev.dwTimestamp = NowMs();
    ev.wKeyState = static_cast<WORD>(w);
    return ev;
}
}  // namespace

// Offers a message to the pre-filters, then the filters, then the controls; the first filter to
// handle it keeps it from the rest. Events are sent synchronously and a handler may remove
// controls, which is why m_hover, m_click and m_focus are read again between events.
bool CPaintManagerUI::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    if (PreMessageHandler(msg, wParam, lParam, result)) return true;
    if (RunFilters(m_impl->filters, msg, wParam, lParam, result)) return true;
    if (!m_root) return false;
    // The coordinates are signed, so a drag past the left or top edge gives negative values
    // instead of huge ones.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
        case WM_SIZE:
            NeedUpdate();
            return false;
        case WM_MOUSEMOVE: {
            m_impl->lastMouse = pt;
            // While a button press is held, moves go to the pressed control wherever the pointer
            // is, and hover does not change. This keeps drags alive outside the control.
            if (m_click) {
                TEventUI ev = MakeEvent(UIEVENT_MOUSEMOVE, m_click, pt, wParam, lParam);
                m_click->Event(ev);
                return true;
            }
            CControlUI* c = FindControl(pt);
            if (c != m_hover) {
                CControlUI* old = m_hover;
                m_hover = c;
                if (old) {
                    TEventUI ev = MakeEvent(UIEVENT_MOUSELEAVE, old, pt, wParam, lParam);
                    old->Event(ev);
                }
                // The leave handler may have changed the hover or removed the new control, and
                // ReapObjects would then have cleared m_hover.
                if (c && m_hover == c) {
                    TEventUI ev = MakeEvent(UIEVENT_MOUSEENTER, c, pt, wParam, lParam);
                    c->Event(ev);
                }
                if (QWidget* w = WidgetOf(m_hwnd))
                    w->setToolTip(m_hover ? ToQ(m_hover->GetToolTip()) : QString());
            }
            if (m_hover) {
                TEventUI ev = MakeEvent(UIEVENT_MOUSEMOVE, m_hover, pt, wParam, lParam);
                m_hover->Event(ev);
            }
            return false;
        }
        case WM_MOUSELEAVE:
            // Ignored during a press, because the pointer may leave the window in the middle of a
            // drag.
            if (m_hover && !m_click) {
                CControlUI* old = m_hover;
                m_hover = nullptr;
                TEventUI ev = MakeEvent(UIEVENT_MOUSELEAVE, old, m_impl->lastMouse, 0, 0);
                old->Event(ev);
            }
            return false;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            m_impl->lastMouse = pt;
            CControlUI* c = FindControl(pt);
            if (!c || c->GetManager() != this) return false;
            // Set before the focus change, so ReapObjects can clear it if a focus handler removes
            // the control.
            m_click = c;
            SetCapture();
            c->SetFocus();
            if (m_click != c) return false;  // focus change removed it
            TEventUI ev = MakeEvent(msg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK,
                                    c, pt, wParam, lParam);
            c->Event(ev);
            return false;
        }
        case WM_LBUTTONUP: {
            m_impl->lastMouse = pt;
            ReleaseCapture();
            CControlUI* c = m_click;
            // Cleared before the event, so a handler that runs its own message loop or deletes the
            // control leaves no stale press behind. The release goes to the pressed control even
            // when the pointer is elsewhere.
            m_click = nullptr;
            if (!c) return false;
            TEventUI ev = MakeEvent(UIEVENT_BUTTONUP, c, pt, wParam, lParam);
            c->Event(ev);
            return false;
        }
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK: {
            m_impl->lastMouse = pt;
            CControlUI* c = FindControl(pt);
            if (!c) return false;
            if (msg == WM_RBUTTONDOWN) c->SetFocus();
            int type = msg == WM_RBUTTONDOWN ? UIEVENT_RBUTTONDOWN
                       : msg == WM_RBUTTONUP ? UIEVENT_RBUTTONUP
                                             : UIEVENT_DBLCLICK;
            TEventUI ev = MakeEvent(type, c, pt, wParam, lParam);
            c->Event(ev);
            if (msg == WM_RBUTTONUP) {
                TEventUI cm = MakeEvent(UIEVENT_CONTEXTMENU, c, pt, wParam, lParam);
                // The release handler may have removed or covered the control, so the menu event
                // is sent only if the same one is still under the pointer.
                if (FindControl(pt) == c) c->Event(cm);
            }
            return false;
        }
        case WM_MOUSEWHEEL: {
            CControlUI* c = FindControl(pt);
            if (!c) return false;
            // The cast keeps the sign: a high word of 0xFF88 becomes -120. The event then carries
            // 0 for a positive delta and 1 otherwise, so the distance is not passed on.
            int delta = static_cast<short>(HIWORD(wParam));
            TEventUI ev = MakeEvent(UIEVENT_SCROLLWHEEL, c, pt, delta > 0 ? 0 : 1, lParam);
            c->Event(ev);
            return true;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN: {
            // Keys go to the focused control, not to the one under the pointer. Without a focus
            // they are left unhandled.
            if (!m_focus) return false;
            int type = msg == WM_KEYUP        ? UIEVENT_KEYUP
                       : msg == WM_CHAR       ? UIEVENT_CHAR
                       : msg == WM_SYSKEYDOWN ? UIEVENT_SYSKEY
                                              : UIEVENT_KEYDOWN;
            TEventUI ev = MakeEvent(type, m_focus, m_impl->lastMouse, wParam, lParam);
            ev.chKey = static_cast<TCHAR>(wParam);
            m_focus->Event(ev);
            return false;
        }
        default:
            return false;
    }
}

void CPaintManagerUI::PaintTo(HDC hdc, const RECT& rc) {
    // Done before painting so that controls draw at their final positions, even when a layout
    // request is still pending.
    UpdateLayout();
    if (!m_root) return;
    hdc->manager = this;
    m_root->Paint(hdc, rc, nullptr);
}
