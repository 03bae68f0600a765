// Menus, the tray icon, the text provider, system dialogs and application fonts.
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <algorithm>

#include "platform/TextCodec.h"
#include "platform/Log.h"
#include "toolkit/UIWindowImpl.h"

using namespace dui;

// ---- menu ------------------------------------------------------------------------------

CMenuWnd::CMenuWnd() {
    // Set in the constructor, so the flag is in place before Init creates the window.
    m_impl->closeOnOutsideClick = true;
}

CMenuWnd::~CMenuWnd() = default;

// Creates and opens in one call. The caller gets a plain pointer and owns it. The pointer is
// non-null even when no window could be made, so IsOpen tells whether the menu really opened.
CMenuWnd* CMenuWnd::CreateMenu(CControlUI* ownerControl, LPCTSTR xml, POINT point,
                               CPaintManagerUI* mainManager, void*, DWORD alignment) {
    auto* menu = new CMenuWnd;
    menu->Init(ownerControl, xml, point, mainManager, alignment);
    return menu;
}

// The members are filled before Create because GetSkinFile hands out m_xml, and Place later reads
// m_point, m_alignment and m_owner. With no main manager the owner is null: the menu still opens,
// but a choice is posted to nobody.
void CMenuWnd::Init(CControlUI*, LPCTSTR xml, POINT point, CPaintManagerUI* mainManager,
                    DWORD alignment) {
    m_xml = xml ? xml : L"";
    m_point = point;
    m_alignment = alignment;
    m_owner = mainManager ? mainManager->GetPaintWindow() : nullptr;
    Create(m_owner, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, point.x, point.y,
           CW_USEDEFAULT, CW_USEDEFAULT);
    if (!m_hwnd) return;
    // Sized and placed while still hidden, so the menu does not first appear at the raw point with
    // a default size.
    ResizeMenu();
    ShowWindow(true, true);
}

namespace {
// GetInterface serves as the type test: a non-null answer means the control can act as that kind.
bool IsMenuItem(CControlUI* c) {
    return c->GetInterface(L"ListItem") || c->GetInterface(L"Button");
}

// Returns the container that directly holds at least one menu item, or null when the tree has
// none. A null control or one that is no container also gives null, which ends the recursion.
CContainerUI* FindItemContainer(CControlUI* c) {
    auto* cont = static_cast<CContainerUI*>(c ? c->GetInterface(L"Container") : nullptr);
    if (!cont) return nullptr;
    for (int i = 0; i < cont->GetCount(); ++i)
        if (IsMenuItem(cont->GetItemAt(i))) return cont;
    // The second pass goes deeper only after no direct child was an item. A container with both an
    // item and a nested list of items is therefore itself the answer.
    for (int i = 0; i < cont->GetCount(); ++i)
        if (CContainerUI* inner = FindItemContainer(cont->GetItemAt(i))) return inner;
    return nullptr;
}
}  // namespace

void CMenuWnd::InitWindow() {
    // Stays null for a skin without items. ResizeMenu and Notify both test for that and then do
    // nothing.
    m_menu = FindItemContainer(m_pm.GetRoot());
}

// Maps the tag Menu to a plain list. Null for other names means that this class makes no control
// for them.
CControlUI* CMenuWnd::CreateControl(LPCTSTR className) {
    if (CDuiString(className) == L"Menu") return new CListUI;
    return nullptr;
}

// Adds up the height of the visible items and takes the width from the skin's initial size where
// it gives one. Call it again after hiding or showing items. Three visible items of 26 with no
// padding of their own, a child padding of 2 and no insets give 3 * 26 + 2 * 2 = 82.
void CMenuWnd::ResizeMenu() {
    if (!m_hwnd || !m_menu) return;
    SIZE init = m_pm.GetInitSize();
    int width = init.cx;
    int height = 0;
    RECT inset = m_menu->GetInset();
    int counted = 0;
    for (int i = 0; i < m_menu->GetCount(); ++i) {
        CControlUI* c = m_menu->GetItemAt(i);
        if (!c->GetVisible()) continue;
        SIZE sz = c->EstimateSize(SIZE{width, 0});
        // An item that reports no height of its own counts as 26 pixels.
        int h = sz.cy > 0 ? sz.cy : 26;
        RECT pad = c->GetPadding();
        height += h + pad.top + pad.bottom;
        ++counted;
        if (width <= 0) {
            SIZE t = MeasureText(&m_pm, c->GetText(), -1, DT_SINGLELINE, 0);
            width = std::max(width, t.cx + 40);
        }
    }
    // The child padding lies between items, so there is one gap fewer than there are visible
    // items.
    if (counted > 1) height += (counted - 1) * m_menu->GetChildPadding();
    height += inset.top + inset.bottom;
    // The containers around the item list add their insets too.
    for (CControlUI* p = m_menu->GetParent(); p; p = p->GetParent()) {
        if (auto* cont = static_cast<CContainerUI*>(p->GetInterface(L"Container"))) {
            RECT in = cont->GetInset();
            height += in.top + in.bottom;
        }
    }
    // Last resort when neither the skin nor an item's text gave a width.
    if (width <= 0) width = 120;
    // With every item hidden the sum can be 0, so the height is kept at 1 or more. The resize
    // comes before Place, which reads the widget's new width and height.
    ResizeClient(width, std::max(1, height));
    Place();
    m_pm.NeedUpdate();
}

namespace {
// One axis of a menu's place: its preferred start (the anchor is its start, or its end when
// endAligned), else the other side of the anchor, else as far in as the area lets it be.
int FitSpan(int anchor, int size, bool endAligned, int lo, int hi) {
    // The range is lo up to but not including hi. With anchor 180, size 100 and range 0 to 250,
    // the preferred span 180 to 280 overruns, so the flipped start 80 is used. With anchor 100 and
    // size 200 neither 100 nor -100 fits, and the clamp gives 50.
    const int preferred = endAligned ? anchor - size : anchor;
    const int flipped = endAligned ? anchor : anchor - size;
    if (preferred >= lo && preferred + size <= hi) return preferred;
    if (flipped >= lo && flipped + size <= hi) return flipped;
    // The inner max keeps the upper bound from dropping below lo, which std::clamp does not allow.
    // A menu larger than the area starts at lo and runs over the far end.
    return std::clamp(preferred, lo, std::max(lo, hi - size));
}
}  // namespace

// Chooses the area the menu may cover, the owner window if possible and else the screen, then fits
// both axes to it separately. It needs the final widget size, so it runs after each resize.
void CMenuWnd::Place() {
    QWidget* w = m_impl->widget;
    if (!w) return;
    const QPoint anchor(m_point.x, m_point.y);
    QScreen* s = QGuiApplication::screenAt(anchor);
    // screenAt gives null for a point that lies on no screen, such as a gap between monitors.
    if (!s) s = QGuiApplication::primaryScreen();
    QRect area = s ? s->availableGeometry() : QRect();
    // A menu opened from inside its window stays inside that window (on its screen), flipped to
    // the other side of its anchor where the window has no room on the side asked for; opened
    // below the window's caption, it stays below the caption too.
    if (QWidget* owner = WidgetOf(m_owner);
        owner && owner->isVisible() && !owner->isMinimized()) {
        QRect window = owner->geometry();
        if (WindowEntry* e = FindEntry(m_owner); e && e->manager) {
            const int caption = e->manager->GetCaptionRect().bottom;
            // Moving the top edge down leaves the bottom where it is, so the area shrinks by the
            // caption. With the window's top at 100 and a caption of 40, an anchor at y 150 limits
            // the menu to y 140 and below, while an anchor at 120 leaves the whole window.
            if (caption > 0 && caption < window.height() && anchor.y() >= window.top() + caption)
                window.setTop(window.top() + caption);
        }
        const QRect inside = area.isNull() ? window : window & area;
        // The window replaces the screen area only when it contains the anchor and has room for
        // the whole menu. A small window would otherwise force the menu over its anchor or out of
        // the area.
        if (window.contains(anchor) && inside.width() >= w->width() &&
            inside.height() >= w->height())
            area = inside;
    }
    // These plain aligned positions remain in use only when there is neither a screen nor a usable
    // window area.
    int x = (m_alignment & eMenuAlignment_Right) ? m_point.x - w->width() : m_point.x;
    int y = (m_alignment & eMenuAlignment_Bottom) ? m_point.y - w->height() : m_point.y;
    if (!area.isNull()) {
        // The end is computed as left + width because FitSpan wants an exclusive end, while
        // QRect::right() is one less: for an area from 0 with width 1920 it is 1919, not 1920.
        x = FitSpan(m_point.x, w->width(), m_alignment & eMenuAlignment_Right, area.left(),
                    area.left() + area.width());
        y = FitSpan(m_point.y, w->height(), m_alignment & eMenuAlignment_Bottom, area.top(),
                    area.top() + area.height());
    }
    w->move(x, y);
}

bool CMenuWnd::IsOpen() const {
    return m_hwnd != nullptr;
}

// Shared by real clicks, through Notify, and by callers that name an item. A closed menu, an
// unknown name and a hidden or disabled control are refused with false, and the menu stays as it
// is.
bool CMenuWnd::ChooseItem(LPCTSTR name) {
    if (!m_hwnd || !name) return false;
    CControlUI* c = m_pm.FindControl(name);
    if (!c || !c->IsVisible() || !c->IsEnabled()) return false;
    // Posted before the menu closes, with the name as a string object built here rather than the
    // control's own pointer. m_lParam is read at this moment, so SetMenuLParam still takes effect
    // after CreateMenu has shown the menu.
    if (m_owner) PostTextMessage(m_owner, WM_USER + 3, CDuiString(name), m_lParam);
    Close(IDOK);
    return true;
}

// List rows report an item click and buttons a click, so both count. The sender must also be an
// item of m_menu, which keeps other controls of the skin from choosing anything.
void CMenuWnd::Notify(TNotifyUI& msg) {
    if (!m_menu || !msg.pSender) return;
    if (msg.sType != DUI_MSGTYPE_ITEMCLICK && msg.sType != DUI_MSGTYPE_CLICK) return;
    if (m_menu->GetItemIndex(msg.pSender) < 0) return;
    ChooseItem(msg.pSender->GetName());
}

LRESULT CMenuWnd::HandleCustomMessage(UINT msg, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    if (msg == WM_KEYDOWN) {
        // Escape closes without a choice.
    }
    return 0;
}

// ---- tray icon -------------------------------------------------------------------------

struct CTrayIcon::Impl {
    // Null while no icon exists, including on a desktop without a tray. The setters test it and
    // return false then.
    QSystemTrayIcon* icon = nullptr;
    HWND receiver = nullptr;
    UINT message = 0;
    // Used twice: it forms the icon's file name and is the wParam of the callback message.
    UINT iconResource = 0;
};

CTrayIcon::CTrayIcon() : m_impl(std::make_unique<Impl>()) {}

CTrayIcon::~CTrayIcon() {
    // The icon's signal handler holds this object's address, so the icon must not outlive it.
    DeleteTrayIcon();
}

bool CTrayIcon::IsTrayAvailable() {
    // The override is tested first, so a test that sets it needs no application object for the
    // answer.
    if (TrayOverride >= 0) return TrayOverride != 0;
    EnsureApplication();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Replaces any earlier icon. The old one is deleted first because DeleteTrayIcon also clears the
// receiver, which would wipe the new one if it ran later. Receiver, message and id are stored even
// without a tray, so OnAction still delivers there.
void CTrayIcon::CreateTrayIcon(HWND receiver, UINT iconResource, LPCTSTR tip, UINT message) {
    DeleteTrayIcon();
    m_tip = tip ? tip : L"";
    m_impl->receiver = receiver;
    m_impl->message = message;
    m_impl->iconResource = iconResource;
    if (!IsTrayAvailable()) {
        // Static, so the notice is logged once per process, however many icons are created.
        static bool told = false;
        if (!told) {
            told = true;
            TALQ_LOG(LogCat::Ui,
                     "toolkit: this desktop has no system tray; the tray icon is not shown");
        }
        return;
    }
    auto* icon = new QSystemTrayIcon;
    CDuiString file;
    // Resource 128, for example, looks for res/icon/128.png. If that is not found, the receiver
    // window's own icon is used.
    file.Format(L"res/icon/%u.png", iconResource);
    CDuiString path = ResolveResource(file);
    QWidget* w = WidgetOf(receiver);
    if (!path.IsEmpty())
        icon->setIcon(IconFromFile(path));
    else if (w)
        icon->setIcon(w->windowIcon());
    icon->setToolTip(ToQ(m_tip));
    // The handler captures this without a context object. The connection ends with the icon, which
    // DeleteTrayIcon destroys.
    QObject::connect(icon, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason r) {
                         if (r == QSystemTrayIcon::Context)
                             OnAction(Action::ContextMenu);
                         else if (r == QSystemTrayIcon::DoubleClick)
                             OnAction(Action::DoubleClick);
                         else if (r == QSystemTrayIcon::Trigger)
                             OnAction(Action::Click);
                     });
    icon->show();
    m_impl->icon = icon;
    m_enabled = true;
    m_visible = true;
}

// Translates an action into the mouse message of a Windows tray callback. The message is posted,
// not sent, so a receiver that deletes the icon in response does not do so inside the icon's own
// signal.
void CTrayIcon::OnAction(Action action) {
    if (!m_impl->receiver) return;
    const LPARAM mouse = action == Action::ContextMenu   ? WM_RBUTTONUP
                         : action == Action::DoubleClick ? WM_LBUTTONDBLCLK
                                                         : WM_LBUTTONUP;
    ::PostMessage(m_impl->receiver, m_impl->message, m_impl->iconResource, mouse);
}

// May be called repeatedly or with no icon. Clearing the receiver makes later actions go nowhere,
// while the tooltip text is kept.
void CTrayIcon::DeleteTrayIcon() {
    if (m_impl->icon) {
        m_impl->icon->hide();
        delete m_impl->icon;
        m_impl->icon = nullptr;
    }
    m_impl->receiver = nullptr;
    m_enabled = false;
    m_visible = false;
}

bool CTrayIcon::SetTooltipText(LPCTSTR tip) {
    // The text is remembered even when there is no icon and the result is false, so GetTooltipText
    // still returns it.
    m_tip = tip ? tip : L"";
    if (!m_impl->icon) return false;
    m_impl->icon->setToolTip(ToQ(m_tip));
    return true;
}

bool CTrayIcon::SetIcon(LPCTSTR iconFile) {
    if (!m_impl->icon) return false;
    CDuiString path = ResolveResource(iconFile ? iconFile : L"");
    // A file that cannot be resolved leaves the present icon in place.
    if (path.IsEmpty()) return false;
    m_impl->icon->setIcon(IconFromFile(path));
    return true;
}

bool CTrayIcon::SetShowIcon() {
    if (!m_impl->icon) return false;
    m_impl->icon->show();
    m_visible = true;
    return true;
}

// The icon object survives hiding and IsEnabled stays true, so SetShowIcon can bring it back
// without a new CreateTrayIcon.
bool CTrayIcon::SetHideIcon() {
    if (!m_impl->icon) return false;
    m_impl->icon->hide();
    m_visible = false;
    return true;
}

// ---- text provider ---------------------------------------------------------------------

CResourceManager* CResourceManager::GetInstance() {
    static CResourceManager instance;
    return &instance;
}

LPCTSTR CResourceManager::GetText(LPCTSTR id, LPCTSTR type) {
    if (!m_query || !id) return nullptr;
    LPCTSTR r = m_query->QueryControlText(id, type);
    if (!r) return nullptr;
    // The answer is kept in one shared member and the returned pointer leads into it. The next
    // successful GetText overwrites it, so a caller that needs two texts must copy the first.
    m_lastText = r;
    return m_lastText.GetData();
}

void CResourceManager::ReloadText() {
    for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) pm->ReloadText();
}

// ---- system dialogs --------------------------------------------------------------------

namespace {
class QtDialogs : public ISystemDialogs {
public:
    int MessageBox(HWND owner, const CDuiString& text, const CDuiString& caption,
                   UINT type) override {
        EnsureApplication();
        QMessageBox box(WidgetOf(owner));
        box.setText(ToQ(text));
        box.setWindowTitle(ToQ(caption));
        // The low four bits select the buttons and the next four the icon. With the usual Windows
        // values MB_YESNO | MB_ICONWARNING is 0x34, which splits into 0x4 and 0x30. A button set
        // not listed here shows Ok alone.
        UINT buttons = type & 0xF;
        if (buttons == MB_OKCANCEL)
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        else if (buttons == MB_YESNO)
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        else if (buttons == MB_YESNOCANCEL)
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        else
            box.setStandardButtons(QMessageBox::Ok);
        UINT icon = type & 0xF0;
        if (icon == MB_ICONERROR)
            box.setIcon(QMessageBox::Critical);
        else if (icon == MB_ICONWARNING)
            box.setIcon(QMessageBox::Warning);
        else if (icon == MB_ICONQUESTION)
            box.setIcon(QMessageBox::Question);
        else if (icon == MB_ICONINFORMATION)
            box.setIcon(QMessageBox::Information);
        int r = box.exec();
        switch (r) {
            case QMessageBox::Ok:
                return IDOK;
            case QMessageBox::Yes:
                return IDYES;
            case QMessageBox::No:
                return IDNO;
            // Takes in Cancel and whatever other result the box may end with.
            default:
                return IDCANCEL;
        }
    }
    std::vector<CDuiString> OpenFile(HWND owner, const CDuiString& filterName,
                                     const CDuiString& pattern, bool multiSelect) override {
        EnsureApplication();
        // Builds Qt's filter form, a name followed by the patterns in brackets, as in "Keyboard
        // settings (*.KB.Config)".
        QString filter = ToQ(filterName) + " (" + ToQ(pattern) + ")";
        std::vector<CDuiString> out;
        if (multiSelect) {
            for (const QString& f :
                 QFileDialog::getOpenFileNames(WidgetOf(owner), QString(), ToQ(FileDialogFolder()),
                                               filter))
                out.push_back(FromQ(f));
        } else {
            QString f = QFileDialog::getOpenFileName(WidgetOf(owner), QString(),
                                                     ToQ(FileDialogFolder()), filter);
            // Qt returns an empty string on cancel. It is left out so that the result is an empty
            // list, as in the multiple choice branch.
            if (!f.isEmpty()) out.push_back(FromQ(f));
        }
        return out;
    }
    CDuiString SaveFile(HWND owner, const CDuiString& filterName, const CDuiString& pattern,
                        const CDuiString& defaultExt, bool overwritePrompt) override {
        EnsureApplication();
        // A dialog object is used instead of Qt's static save call because the default suffix has
        // to be set on it.
        QFileDialog dlg(WidgetOf(owner), QString(), ToQ(FileDialogFolder()),
                        ToQ(filterName) + " (" + ToQ(pattern) + ")");
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(ToQ(defaultExt));
        if (!overwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
        return FromQ(dlg.selectedFiles().first());
    }
};

// Has no data of its own, and its methods call EnsureApplication first, so it can be built at
// program start before any Qt application exists.
QtDialogs g_qtDialogs;
// Null means that the Qt dialogs are used. The pointer is borrowed: whoever sets it keeps the
// object alive until it is replaced.
ISystemDialogs* g_dialogs = nullptr;
CDuiString g_dialogFolder;
// Maps the font path, exactly as the caller wrote it, to Qt's font id. Two spellings of the same
// file are two entries.
std::map<std::wstring, int> g_appFonts;
}  // namespace

void SetFileDialogFolder(const CDuiString& folder) {
    g_dialogFolder = folder;
}
CDuiString FileDialogFolder() {
    return g_dialogFolder;
}

ISystemDialogs* GetSystemDialogs() {
    return g_dialogs ? g_dialogs : &g_qtDialogs;
}
void SetSystemDialogs(ISystemDialogs* dialogs) {
    g_dialogs = dialogs;
}

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
    return GetSystemDialogs()->MessageBox(owner, text ? text : L"", caption ? caption : L"", type);
}

bool AddApplicationFont(LPCTSTR fontFile) {
    EnsureApplication();
    if (!fontFile) return false;
    std::wstring key = fontFile;
    // Adding a file again succeeds without registering it twice. There is no count, so one
    // RemoveApplicationFont undoes any number of adds.
    if (g_appFonts.count(key)) return true;
    int id = QFontDatabase::addApplicationFont(ToQ(fontFile));
    if (id < 0) return false;
    g_appFonts[key] = id;
    // Fonts cached before this point may have been resolved to a substitute for the new family.
    ClearFontCache();
    return true;
}

std::vector<CDuiString> ApplicationFontFamilies(LPCTSTR fontFile) {
    std::vector<CDuiString> out;
    auto it = fontFile ? g_appFonts.find(fontFile) : g_appFonts.end();
    if (it == g_appFonts.end()) return out;
    for (const QString& family : QFontDatabase::applicationFontFamilies(it->second))
        out.push_back(FromQ(family));
    return out;
}

bool IsFontFamilyKnown(LPCTSTR family) {
    EnsureApplication();
    return family && *family && QFontDatabase::hasFamily(ToQ(family));
}

bool RemoveApplicationFont(LPCTSTR fontFile) {
    if (!fontFile) return false;
    auto it = g_appFonts.find(fontFile);
    if (it == g_appFonts.end()) return false;
    bool ok = QFontDatabase::removeApplicationFont(it->second);
    // The entry goes even if Qt reports failure, so a later add registers the file afresh. The id
    // has to be read before this, as erasing invalidates the iterator.
    g_appFonts.erase(it);
    ClearFontCache();
    return ok;
}
