// Geometry, colours, clips, and the drawing of colours, borders, text and images.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainterPath>
#include <algorithm>
#include <deque>
#include <cwchar>
#include <unordered_map>

#include "platform/Hex.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "toolkit/UIPrivate.h"

bool IntersectRect(RECT* out, const RECT* a, const RECT* b) {
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (r.right <= r.left || r.bottom <= r.top) {
        *out = RECT{};
        return false;
    }
    *out = r;
    return true;
}

bool UnionRect(RECT* out, const RECT* a, const RECT* b) {
    if (IsRectEmpty(*a)) {
        *out = *b;
    } else if (IsRectEmpty(*b)) {
        *out = *a;
    } else {
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                    std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(*out);
}

bool CStdPtrArray::InsertAt(int index, void* p) {
    if (index < 0 || index > GetSize()) return false;
    m_items.insert(m_items.begin() + index, p);
    return true;
}
bool CStdPtrArray::SetAt(int index, void* p) {
    if (index < 0 || index >= GetSize()) return false;
    m_items[index] = p;
    return true;
}
bool CStdPtrArray::Remove(int index) {
    if (index < 0 || index >= GetSize()) return false;
    m_items.erase(m_items.begin() + index);
    return true;
}
int CStdPtrArray::Find(void* p) const {
    auto it = std::find(m_items.begin(), m_items.end(), p);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}
void* CStdPtrArray::GetAt(int index) const {
    if (index < 0 || index >= GetSize()) return nullptr;
    return m_items[index];
}

DWORD ParseColorText(LPCTSTR text) {
    if (!text) return 0;
    std::wstring s(text);
    while (!s.empty() && s.front() == L' ') s.erase(s.begin());
    if (!s.empty() && s[0] == L'#') {
        s.erase(0, 1);
    } else if (s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) {
        s.erase(0, 2);
    } else {
        return 0;
    }
    if (s.size() > 8) return 0;
    const auto parsed = ParseHex(std::wstring_view(s));
    if (!parsed) return 0;
    DWORD v = *parsed;
    if (s.size() <= 6) v |= 0xFF000000;
    return v;
}

RECT ParseRectText(LPCTSTR text) {
    RECT r;
    if (!text) return r;
    int* parts[4] = {&r.left, &r.top, &r.right, &r.bottom};
    const wchar_t* p = text;
    for (int i = 0; i < 4 && *p; ++i) {
        wchar_t* end = nullptr;
        long v = std::wcstol(p, &end, 10);
        if (end == p) break;
        *parts[i] = static_cast<int>(v);
        p = end;
        while (*p == L',' || *p == L' ') ++p;
    }
    return r;
}

CRenderClip::~CRenderClip() {
    while (m_hdc && m_depth > 0) {
        m_hdc->painter->restore();
        --m_depth;
    }
}

void CRenderClip::GenerateClip(HDC hdc, RECT rc, CRenderClip& clip) {
    if (!hdc || !hdc->painter) return;
    clip.m_hdc = hdc;
    clip.m_rc = rc;
    hdc->painter->save();
    ++clip.m_depth;
    hdc->painter->setClipRect(dui::ToQRect(rc), Qt::IntersectClip);
}

void CRenderClip::UseOldClipBegin(HDC hdc, CRenderClip& clip) {
    // Paint under the clip that was active before this one.
    if (!hdc || clip.m_depth == 0) return;
    hdc->painter->restore();
    --clip.m_depth;
}

void CRenderClip::UseOldClipEnd(HDC hdc, CRenderClip& clip) {
    if (!hdc || !hdc->painter) return;
    hdc->painter->save();
    ++clip.m_depth;
    hdc->painter->setClipRect(dui::ToQRect(clip.m_rc), Qt::IntersectClip);
}

namespace dui {

namespace {
CDuiString g_fallbackFace = L"DejaVu Sans";

struct ImageKey {
    std::wstring path;
    DWORD mask;
    bool operator==(const ImageKey& o) const { return path == o.path && mask == o.mask; }
};
struct ImageKeyHash {
    size_t operator()(const ImageKey& k) const {
        return std::hash<std::wstring>{}(k.path) ^ k.mask;
    }
};
std::unordered_map<ImageKey, QImage, ImageKeyHash>& ImageCache() {
    static std::unordered_map<ImageKey, QImage, ImageKeyHash> cache;
    return cache;
}

// Parts of images drawn through a source rectangle (the state sprites: a card's normal, hot and
// pushed looks are rectangles cut from pictures as large as the whole bar). Only the parts are
// kept; the whole picture they come from is kept while it is among the last two cut from, and
// only until the paint ends, so a paint that cuts several parts from one picture decodes it once.
struct PartKey {
    std::wstring path;
    DWORD mask;
    int left, top, right, bottom;
    bool operator==(const PartKey& o) const {
        return path == o.path && mask == o.mask && left == o.left && top == o.top &&
               right == o.right && bottom == o.bottom;
    }
};
struct PartKeyHash {
    size_t operator()(const PartKey& k) const {
        size_t h = std::hash<std::wstring>{}(k.path) ^ k.mask;
        for (int v : {k.left, k.top, k.right, k.bottom}) h = h * 31 + static_cast<size_t>(v);
        return h;
    }
};
std::unordered_map<PartKey, QImage, PartKeyHash>& PartCache() {
    static std::unordered_map<PartKey, QImage, PartKeyHash> cache;
    return cache;
}
std::deque<std::pair<ImageKey, QImage>>& RecentWholes() {
    static std::deque<std::pair<ImageKey, QImage>> recent;
    return recent;
}

// A part of a picture that is kept whole anyway (drawn whole elsewhere, as a key picture is
// under its keys): the part reads the whole's pixels instead of holding a copy, and keeps the
// whole alive while it is used. Drawing never writes to it; a write would copy it first.
QImage SharedPart(const QImage& whole, const QRect& rect) {
    auto* owner = new QImage(whole);
    const uchar* first = owner->constBits() + rect.top() * owner->bytesPerLine() +
                         rect.left() * (owner->depth() / 8);
    return QImage(
        first, rect.width(), rect.height(), owner->bytesPerLine(), owner->format(),
        [](void* p) { delete static_cast<QImage*>(p); }, owner);
}

QImage DecodeImage(const CDuiString& path, DWORD mask) {
    QImage img = ReadImageFile(ToQ(path));
    if (img.isNull()) return img;
    // In place where the pixel size stays: no second copy of a large picture.
    img.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (mask) {
        // Pixels of the mask colour become transparent.
        img.convertTo(QImage::Format_ARGB32);
        const QRgb key = mask & 0x00FFFFFF;
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] & 0x00FFFFFF) == key) line[x] = 0;
        }
        img.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    return img;
}
}  // namespace

std::map<std::wstring, QFont>& FontCache() {
    static std::map<std::wstring, QFont> cache;
    return cache;
}

void ClearFontCache() {
    FontCache().clear();
}

void SetFallbackFace(const CDuiString& face) {
    g_fallbackFace = face;
}

QFont FontFor(CPaintManagerUI* pm, int id) {
    TFontInfo info;
    if (pm) {
        if (TFontInfo* f = pm->GetFontInfo(id))
            info = *f;
        else if (TFontInfo* d = pm->GetDefaultFontInfo())
            info = *d;
    }
    // The same QFont object is handed out again: Qt then reuses its resolved font.
    auto& cache = FontCache();
    std::wstring key = info.sFontName.str() + L"|" + g_fallbackFace.str() + L"|" +
                       std::to_wstring(info.iSize) + (info.bBold ? L"b" : L"") +
                       (info.bUnderline ? L"u" : L"") + (info.bItalic ? L"i" : L"");
    auto hit = cache.find(key);
    if (hit != cache.end()) return hit->second;
    QFont font;
    QString family = ToQ(info.sFontName);
    bool known = !family.isEmpty() && QFontDatabase::hasFamily(family);
    font.setFamilies(known ? QStringList{family, ToQ(g_fallbackFace)}
                           : QStringList{ToQ(g_fallbackFace)});
    font.setPixelSize(std::max(1, info.iSize));
    font.setBold(info.bBold);
    font.setUnderline(info.bUnderline);
    font.setItalic(info.bItalic);
    cache.emplace(key, font);
    return font;
}

void FillColor(HDC hdc, const RECT& rc, DWORD color) {
    if (!hdc || !hdc->painter || (color >> 24) == 0) return;
    hdc->painter->fillRect(ToQRect(rc), ToColor(color));
}

void FillGradient(HDC hdc, const RECT& rc, DWORD c1, DWORD c2, bool vertical) {
    if (!hdc || !hdc->painter) return;
    QLinearGradient g(rc.left, rc.top, vertical ? rc.left : rc.right,
                      vertical ? rc.bottom : rc.top);
    g.setColorAt(0, ToColor(c1));
    g.setColorAt(1, ToColor(c2));
    hdc->painter->fillRect(ToQRect(rc), QBrush(g));
}

void DrawBorder(HDC hdc, const RECT& rc, int size, DWORD color, SIZE round) {
    if (!hdc || !hdc->painter || size <= 0 || (color >> 24) == 0) return;
    QPainter* p = hdc->painter;
    p->save();
    QPen pen(ToColor(color));
    pen.setWidth(size);
    pen.setJoinStyle(Qt::MiterJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    double half = size / 2.0;
    QRectF r(rc.left + half, rc.top + half, rc.right - rc.left - size, rc.bottom - rc.top - size);
    if (round.cx > 0 || round.cy > 0) {
        p->setRenderHint(QPainter::Antialiasing, true);
        p->drawRoundedRect(r, round.cx / 2.0, round.cy / 2.0);
    } else {
        p->drawRect(r);
    }
    p->restore();
}

// Qt flags of a DT_* style. Right to left, "left" and "right" trade places (centred stays);
// the result is absolute, so Qt does not swap them a second time. The paragraph runs in the
// text's own direction: right to left when the interface does and the text has a letter written
// that way; a text without one (a number, a range, a unit, a name in Latin letters) runs left to
// right wherever it stands, so "/ 12000" and "125 Hz" read as written.
static int QtAlign(UINT style, bool rightToLeft, const QString& text) {
    int flags = Qt::AlignAbsolute;
    if (style & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (style & DT_RIGHT)
        flags |= rightToLeft ? Qt::AlignLeft : Qt::AlignRight;
    else
        flags |= rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    if (style & DT_VCENTER)
        flags |= Qt::AlignVCenter;
    else if (style & DT_BOTTOM)
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (style & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    else
        flags |= Qt::TextSingleLine;
    // The paragraph's base direction; Qt's bidi and shaping order the runs within it.
    if (rightToLeft) {
        const bool letters = std::any_of(text.begin(), text.end(), [](QChar c) {
            return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
        });
        flags |= letters ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    }
    return flags;
}

namespace {
PaintedTextObserver& TextObserver() {
    static PaintedTextObserver observer;
    return observer;
}
const CControlUI*& CurrentPaintingControl() {
    static const CControlUI* control = nullptr;
    return control;
}

void ReportText(QPainter* p, const RECT& rc, const CDuiString& text, int font, UINT style) {
    PaintedText t{CurrentPaintingControl(), text, rc, rc, font, style};
    QRect visible = ToQRect(rc);
    if (p->hasClipping()) visible &= p->clipBoundingRect().toAlignedRect();
    t.visible = visible.isEmpty() ? RECT{rc.left, rc.top, rc.left, rc.top} : FromQRect(visible);
    TextObserver()(t);
}
// The text cut to width with an ellipsis at its end. A cut inside a word leaves a space before
// the ellipsis, as a cut between words does, so the dots never run into the last letter.
QString ElideWithGap(const QFontMetrics& fm, const QString& text, int width) {
    if (fm.horizontalAdvance(text) <= width) return text;
    // Qt ends a cut text with the ellipsis character, or with three full stops in a font that
    // lacks it.
    QString cut = fm.elidedText(text, Qt::ElideRight, width - fm.horizontalAdvance(QLatin1Char(' ')));
    QString ellipsis;
    for (const QString& mark : {QString(QChar(0x2026)), QStringLiteral("...")}) {
        if (cut.endsWith(mark) && !text.startsWith(cut)) {
            ellipsis = mark;
            break;
        }
    }
    if (ellipsis.isEmpty()) return fm.elidedText(text, Qt::ElideRight, width);
    cut.chop(ellipsis.size());
    while (!cut.isEmpty() && cut.back().isSpace()) cut.chop(1);
    // Nothing of the text fits beside the gap: the ellipsis alone, as far as it goes.
    if (cut.isEmpty()) return fm.elidedText(text, Qt::ElideRight, width);
    QString elided = cut + QLatin1Char(' ') + ellipsis;
    // A left-to-right text in a right-to-left window keeps its ellipsis at its own end.
    if (!text.isRightToLeft()) elided += QChar(0x200E);
    return elided;
}
// A text that wraps keeps its lines about equally long: it is wrapped in the narrowest part of
// r that needs no more lines than r itself, so no word is left alone on a last line. The part
// keeps the side the text is aligned to (both sides when centred).
QRect BalancedWrapRect(const QFontMetrics& fm, const QString& text, const QRect& r, int flags) {
    const int wrap = flags & ~(Qt::AlignVertical_Mask | Qt::AlignHorizontal_Mask);
    auto heightAt = [&](int width) {
        return fm.boundingRect(QRect(0, 0, width, 100000), wrap, text).height();
    };
    if (r.width() <= 1) return r;
    const int full = heightAt(r.width());
    if (full < 2 * fm.lineSpacing()) return r;  // one line
    int lo = 1, hi = r.width();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (heightAt(mid) <= full)
            hi = mid;
        else
            lo = mid + 1;
    }
    // A line that ends at a space is set with the space; it is given room.
    hi = std::min(r.width(), hi + fm.horizontalAdvance(QLatin1Char(' ')));
    const int spare = r.width() - hi;
    if (flags & Qt::AlignHCenter) return r.adjusted(spare / 2, 0, -(spare - spare / 2), 0);
    if (flags & Qt::AlignRight) return r.adjusted(spare, 0, 0, 0);
    return r.adjusted(0, 0, -spare, 0);
}

// How far the ink of a text drawn in a box of the given width reaches out of it on the left and
// on the right (negative: how far inside it stays): a letter may reach past its own advance (an
// Arabic word's last letter does, at the line's left end). Found by drawing it once; kept for
// the next paints.
std::pair<int, int> InkOverhang(const QFont& font, const QString& text, int width, int flags) {
    struct Key {
        QString text, font;
        int width, flags;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return qHash(k.text) ^ (qHash(k.font) << 1) ^ std::hash<int>()(k.width * 131 + k.flags);
        }
    };
    static std::unordered_map<Key, std::pair<int, int>, KeyHash> cache;
    Key key{text, font.key(), width, flags};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const QFontMetrics fm(font);
    const int margin = fm.height();
    const int height = fm.boundingRect(QRect(0, 0, width, 100000), flags, text).height() + 2 * margin;
    QImage img(width + 2 * margin, height, QImage::Format_Alpha8);
    img.fill(0);
    {
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(margin, margin, width, height - 2 * margin), flags, text);
    }
    int left = img.width(), right = -1;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* row = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x)
            if (row[x]) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    }
    std::pair<int, int> out{-width, -width};
    if (right >= 0) out = {margin - left, right + 1 - (margin + width)};
    if (cache.size() > 512) cache.clear();
    cache.emplace(std::move(key), out);
    return out;
}

// Where a wrapped text is drawn within r: balanced, and so that no letter reaches out of r,
// and the letters at the lines' ends (at the left in a right-to-left text) keep a column of
// paper from r's edge. The room a balanced text leaves beside it takes such a letter; only a
// text that fills r is wrapped narrower.
QRect WrapRect(const QFont& font, const QString& text, const QRect& r, int flags) {
    const QFontMetrics fm(font);
    const bool rightToLeft = flags & Qt::TextForceRightToLeft;
    QRect room = r;
    QRect box = BalancedWrapRect(fm, text, room, flags);
    for (int i = 0; i < 3 && box.width() > 1; ++i) {
        const auto [left, right] = InkOverhang(font, text, box.width(), flags);
        const int firstInk = box.left() - left, lastInk = box.right() + right;
        const int outLeft = std::max(0, r.left() + (rightToLeft ? 1 : 0) - firstInk);
        const int outRight = std::max(0, lastInk - (r.right() - (rightToLeft ? 0 : 1)));
        if (outLeft == 0 && outRight == 0) break;
        room.adjust(outLeft, 0, -outRight, 0);
        box = BalancedWrapRect(fm, text, room, flags);
    }
    return box;
}
}  // namespace

PaintedTextObserver SetPaintedTextObserver(PaintedTextObserver observer) {
    std::swap(TextObserver(), observer);
    return observer;
}

PaintingControl::PaintingControl(const CControlUI* control) : m_previous(CurrentPaintingControl()) {
    CurrentPaintingControl() = control;
}
PaintingControl::~PaintingControl() {
    CurrentPaintingControl() = m_previous;
}

void DrawText(HDC hdc, CPaintManagerUI* pm, RECT rc, const CDuiString& text, DWORD color, int font,
              UINT style) {
    if (!hdc || !hdc->painter || text.IsEmpty()) return;
    // A text given no room at all is still a text that does not show.
    if (TextObserver()) ReportText(hdc->painter, rc, text, font, style);
    if (IsRectEmpty(rc)) return;
    QPainter* p = hdc->painter;
    p->save();
    QFont f = FontFor(pm, font);
    p->setFont(f);
    p->setPen(ToColor(color ? color : 0xFF000000));
    QString s = ToQ(text);
    QRect r = ToQRect(rc);
    if (style & DT_END_ELLIPSIS && !(style & DT_WORDBREAK)) s = ElideWithGap(QFontMetrics(f), s, r.width());
    const int flags = QtAlign(style, CPaintManagerUI::IsRightToLeft(), s);
    if (style & DT_WORDBREAK) r = WrapRect(f, s, r, flags);
    p->drawText(r, flags, s);
    p->restore();
}

SIZE MeasureText(CPaintManagerUI* pm, const CDuiString& text, int font, UINT style, int maxWidth) {
    const QFont f = FontFor(pm, font);
    QFontMetrics fm(f);
    QString s = ToQ(text);
    QRect r;
    if (style & DT_WORDBREAK && maxWidth > 0) {
        // Wrapped where it is drawn.
        const int flags = QtAlign(style, CPaintManagerUI::IsRightToLeft(), s);
        const int wrap = flags & ~(Qt::AlignVertical_Mask | Qt::AlignHorizontal_Mask);
        const QRect room = WrapRect(f, s, QRect(0, 0, maxWidth, 100000), flags);
        r = fm.boundingRect(room, wrap, s);
    } else {
        r = QRect(0, 0, fm.horizontalAdvance(s), fm.height());
    }
    return SIZE{r.width(), r.height()};
}

CDuiString ResolveResource(const CDuiString& file) {
    std::string f = WideToUtf8(file.str());
    if (f.empty()) return {};
    std::vector<std::string> candidates;
    if (f[0] == '/') {
        candidates.push_back(f);
    } else {
        candidates.push_back(PathJoin(WideToUtf8(CPaintManagerUI::GetResourcePath().str()), f));
        candidates.push_back(PathJoin(WideToUtf8(CPaintManagerUI::GetInstancePath().str()), f));
        candidates.push_back(f);
    }
    for (const auto& c : candidates) {
        if (auto found = FindPathNoCase(c)) return Utf8ToDui(*found);
    }
    return {};
}

QImage ReadImageFile(const QString& file) {
    // The skins' pictures are PNG files, which Qt reads itself: told so, it does not load every
    // image plugin (and the libraries behind them) to ask each whether it knows the file.
    if (file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        QImageReader reader(file, "png");
        reader.setAutoDetectImageFormat(false);
        QImage img = reader.read();
        if (!img.isNull()) return img;
    }
    return QImage(file);
}

QImage LoadImageFile(const CDuiString& file, DWORD mask) {
    CDuiString path = ResolveResource(file);
    if (path.IsEmpty()) return {};
    ImageKey key{path.str(), mask};
    auto& cache = ImageCache();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    QImage img;
    auto& recent = RecentWholes();
    if (auto r = std::find_if(recent.begin(), recent.end(), [&](auto& e) { return e.first == key; });
        r != recent.end()) {
        img = r->second;
        recent.erase(r);
    } else {
        img = DecodeImage(path, mask);
    }
    cache.emplace(key, img);
    return img;
}

QImage LoadImagePart(const CDuiString& file, DWORD mask, const RECT& source) {
    CDuiString path = ResolveResource(file);
    if (path.IsEmpty()) return {};
    PartKey partKey{path.str(), mask, source.left, source.top, source.right, source.bottom};
    auto& parts = PartCache();
    if (auto it = parts.find(partKey); it != parts.end()) return it->second;
    ImageKey key{path.str(), mask};
    QImage whole;
    bool kept = false;
    if (auto it = ImageCache().find(key); it != ImageCache().end()) {
        whole = it->second;
        kept = true;
    } else {
        auto& recent = RecentWholes();
        auto r = std::find_if(recent.begin(), recent.end(), [&](auto& e) { return e.first == key; });
        if (r != recent.end()) {
            whole = r->second;
        } else {
            whole = DecodeImage(path, mask);
            recent.emplace_front(key, whole);
            if (recent.size() > 2) recent.pop_back();
            // Kept for the rest of this paint only.
            static bool clearPosted = false;
            if (!clearPosted) {
                clearPosted = true;
                PostTask([] {
                    clearPosted = false;
                    RecentWholes().clear();
                });
            }
        }
    }
    QImage part;
    if (!whole.isNull()) {
        const QRect rect = QRect(source.left, source.top, source.right - source.left,
                                 source.bottom - source.top)
                               .intersected(whole.rect());
        if (!rect.isEmpty())
            part = kept && whole.depth() % 8 == 0 ? SharedPart(whole, rect) : whole.copy(rect);
    }
    parts.emplace(std::move(partKey), part);
    return part;
}

void ClearImageCache() {
    ImageCache().clear();
    PartCache().clear();
    RecentWholes().clear();
}

namespace {
struct ImageDesc {
    CDuiString file;
    RECT source;
    bool hasSource = false;
    RECT dest;
    bool hasDest = false;
    RECT corner;
    DWORD mask = 0;
    int fade = 255;
    bool hole = false;
    bool xtiled = false, ytiled = false;
};

// "file" or "file='a.png' source='0,0,10,10' ...".
ImageDesc ParseDesc(const CDuiString& text) {
    ImageDesc d;
    const std::wstring& s = text.str();
    if (s.find(L'=') == std::wstring::npos) {
        d.file = text;
        return d;
    }
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == L' ' || s[i] == L',')) ++i;
        size_t eq = s.find(L'=', i);
        if (eq == std::wstring::npos) break;
        std::wstring key = s.substr(i, eq - i);
        while (!key.empty() && key.back() == L' ') key.pop_back();
        i = eq + 1;
        while (i < s.size() && s[i] == L' ') ++i;
        std::wstring value;
        if (i < s.size() && (s[i] == L'\'' || s[i] == L'"')) {
            wchar_t q = s[i++];
            size_t end = s.find(q, i);
            if (end == std::wstring::npos) end = s.size();
            value = s.substr(i, end - i);
            i = end + 1;
        } else {
            size_t end = s.find(L' ', i);
            if (end == std::wstring::npos) end = s.size();
            value = s.substr(i, end - i);
            i = end;
        }
        CDuiString k(key);
        if (k.CompareNoCase(L"file") == 0 || k.CompareNoCase(L"res") == 0)
            d.file = value;
        else if (k.CompareNoCase(L"source") == 0)
            d.source = ParseRectText(value.c_str()), d.hasSource = true;
        else if (k.CompareNoCase(L"dest") == 0)
            d.dest = ParseRectText(value.c_str()), d.hasDest = true;
        else if (k.CompareNoCase(L"corner") == 0)
            d.corner = ParseRectText(value.c_str());
        else if (k.CompareNoCase(L"mask") == 0)
            d.mask = ParseColorText(value.c_str());
        else if (k.CompareNoCase(L"fade") == 0)
            d.fade = std::clamp(static_cast<int>(std::wcstol(value.c_str(), nullptr, 10)), 0, 255);
        else if (k.CompareNoCase(L"hole") == 0)
            d.hole = IsTrue(value.c_str());
        else if (k.CompareNoCase(L"xtiled") == 0)
            d.xtiled = IsTrue(value.c_str());
        else if (k.CompareNoCase(L"ytiled") == 0)
            d.ytiled = IsTrue(value.c_str());
    }
    return d;
}
}  // namespace

bool DrawImageDesc(HDC hdc, const RECT& rcItem, const RECT& rcPaint, const CDuiString& desc,
                   bool mirrorDest, bool flip) {
    if (!hdc || !hdc->painter || desc.IsEmpty()) return false;
    ImageDesc d = ParseDesc(desc);
    if (d.file.IsEmpty()) return false;
    // A source rectangle draws from the cut part, whose own origin is the rectangle's.
    QImage img = d.hasSource ? LoadImagePart(d.file, d.mask, d.source) : LoadImageFile(d.file, d.mask);
    if (img.isNull()) return false;
    // (A source reaching past the picture is cut to it, and the cut part fills the destination.)
    const RECT src{0, 0, img.width(), img.height()};
    if (IsRectEmpty(src)) return false;
    RECT dst = rcItem;
    if (d.hasDest && mirrorDest) {
        const int w = rcItem.right - rcItem.left;
        d.dest = RECT{w - d.dest.right, d.dest.top, w - d.dest.left, d.dest.bottom};
    }
    if (d.hasDest) {
        dst = RECT{rcItem.left + d.dest.left, rcItem.top + d.dest.top, rcItem.left + d.dest.right,
                   rcItem.top + d.dest.bottom};
        dst.right = std::min(dst.right, rcItem.right);
        dst.bottom = std::min(dst.bottom, rcItem.bottom);
    }
    RECT tmp;
    if (flip) dst = RECT{rcItem.left + rcItem.right - dst.right, dst.top,
                         rcItem.left + rcItem.right - dst.left, dst.bottom};
    if (!IntersectRect(&tmp, &dst, &rcPaint)) return true;
    QPainter* p = hdc->painter;
    p->save();
    if (flip) {
        // Mirrored about rcItem's vertical centre line: dst goes back to where it was drawn for
        // left to right, and lands mirrored.
        dst = RECT{rcItem.left + rcItem.right - dst.right, dst.top,
                   rcItem.left + rcItem.right - dst.left, dst.bottom};
        p->translate(rcItem.left + rcItem.right, 0);
        p->scale(-1, 1);
    }
    p->setOpacity(d.fade / 255.0);
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    const RECT& c = d.corner;
    if (c.left || c.top || c.right || c.bottom) {
        // Nine parts: corners keep their size, edges and centre stretch.
        int sx[4] = {src.left, src.left + c.left, src.right - c.right, src.right};
        int sy[4] = {src.top, src.top + c.top, src.bottom - c.bottom, src.bottom};
        int dx[4] = {dst.left, dst.left + c.left, dst.right - c.right, dst.right};
        int dy[4] = {dst.top, dst.top + c.top, dst.bottom - c.bottom, dst.bottom};
        for (int yi = 0; yi < 3; ++yi)
            for (int xi = 0; xi < 3; ++xi) {
                if (d.hole && xi == 1 && yi == 1) continue;
                QRect s(sx[xi], sy[yi], sx[xi + 1] - sx[xi], sy[yi + 1] - sy[yi]);
                QRect t(dx[xi], dy[yi], dx[xi + 1] - dx[xi], dy[yi + 1] - dy[yi]);
                if (s.width() > 0 && s.height() > 0 && t.width() > 0 && t.height() > 0)
                    p->drawImage(t, img, s);
            }
    } else if (d.xtiled || d.ytiled) {
        QImage part = img.copy(ToQRect(src));
        p->setClipRect(ToQRect(dst), Qt::IntersectClip);
        int w = d.xtiled ? part.width() : dst.right - dst.left;
        int h = d.ytiled ? part.height() : dst.bottom - dst.top;
        for (int y = dst.top; y < dst.bottom; y += std::max(1, h))
            for (int x = dst.left; x < dst.right; x += std::max(1, w))
                p->drawImage(QRect(x, y, w, h), part);
    } else {
        p->drawImage(ToQRect(dst), img, ToQRect(src));
    }
    p->restore();
    return true;
}

}  // namespace dui
