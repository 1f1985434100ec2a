/*
 * Judges a window from two sources: the geometry of its item tree and the pixels of a rendered
 * frame. LayoutFaults walks the tree and tests each shown text against the boxes around it and the
 * items drawn above it. ButtonContrasts and ColourShare map item rectangles to frame pixels and
 * read the colours there. Both sides compare in scene coordinates, so the frame has to show the
 * window in the same state as the tree.
 */
#include "ScreenChecks.h"

#include <QJSValue>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <functional>

namespace HDS::Test {

namespace {

// Tolerance of the layout check, in pixels: text rectangles are whole lines.
constexpr double kEdgeTolerance = 1.5;
// An overlap must exceed this in both directions to count: 30 by 2 pixels passes, 30 by 2.5 is a
// fault.
constexpr double kOverlapMinimum = 2.0;

// An item's visible flag already takes its ancestors into account, but its opacity is only its
// own, hence the climb. Each opacity is tested singly, not as a product.
bool Shown(const QQuickItem* item)
{
    if (!item || !item->isVisible()) return false;
    for (const QQuickItem* p = item; p; p = p->parentItem())
        if (p->opacity() < 0.05) return false;
    return true;
}

// Climbs above the content item, so that anything placed beside it under the same root is walked
// too.
QQuickItem* SceneRoot(QQuickWindow* window)
{
    QQuickItem* root = window->contentItem();
    while (root && root->parentItem()) root = root->parentItem();
    return root;
}

// Visits parents before children and drops the whole subtree of an invisible item. Opacity is not
// looked at here, so visitors call Shown themselves.
void Walk(QQuickItem* item, const std::function<void(QQuickItem*)>& visit)
{
    if (!item || !item->isVisible()) return;
    visit(item);
    for (QQuickItem* child : item->childItems()) Walk(child, visit);
}

QRectF SceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

bool IsText(const QQuickItem* item)
{
    return item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty();
}

// Where a text's glyphs are, in scene coordinates.
QRectF InkRect(const QQuickItem* text) { return text->mapRectToScene(text->boundingRect()); }

// The property may arrive wrapped in a QJSValue, which is a valid variant even when it holds null
// or undefined; those count as no gradient.
bool HasGradient(const QQuickItem* item)
{
    const QVariant v = item->property("gradient");
    if (!v.isValid()) return false;
    if (v.canConvert<QJSValue>()) {
        const QJSValue js = v.value<QJSValue>();
        return !(js.isUndefined() || js.isNull());
    }
    return !v.isNull();
}

// A rectangle whose fill or border the user sees as the edge of a box.
bool DrawsBox(const QQuickItem* item)
{
    if (!item->inherits("QQuickRectangle")) return false;
    if (HasGradient(item) || item->property("color").value<QColor>().alphaF() > 0.1) return true;
    if (const QObject* border = item->property("border").value<QObject*>())
        return border->property("width").toReal() > 0 && border->property("color").value<QColor>().alphaF() > 0.1;
    return false;
}

// What covers the text when drawn over it: solid fills, pictures and text.
bool IsOpaqueLeaf(const QQuickItem* item)
{
    if (IsText(item)) return true;
    if (item->inherits("QQuickRectangle"))
        return !HasGradient(item) && item->property("color").value<QColor>().alphaF() >= 0.5;
    if (item->inherits("QQuickImage")) return !item->property("source").toUrl().isEmpty();
    return false;
}

QRectF LeafRect(const QQuickItem* item) { return IsText(item) ? InkRect(item) : SceneRect(item); }

// The part of a scene rectangle that the item's clipping ancestors let show.
QRectF Clipped(const QQuickItem* item, QRectF rect)
{
    for (const QQuickItem* a = item->parentItem(); a; a = a->parentItem())
        if (a->clip()) rect &= SceneRect(a);
    return rect;
}

// The nearest item that has the property decides, so a `false` further in overrides a `true`
// further out.
bool MayElide(const QQuickItem* item)
{
    for (const QQuickItem* a = item; a; a = a->parentItem()) {
        const QVariant v = a->property("mayElide");
        if (v.isValid()) return v.toBool();
    }
    return false;
}

// The place is the nearest objectName, starting with the item itself.
QString Describe(const QQuickItem* item)
{
    QString text = item->property("text").toString().simplified();
    if (text.size() > 40) text = text.left(40) + QStringLiteral("…");
    QString where;
    for (const QQuickItem* a = item; a; a = a->parentItem()) {
        if (!a->objectName().isEmpty()) {
            where = a->objectName();
            break;
        }
    }
    return QStringLiteral("\"%1\" (in %2)").arg(text, where.isEmpty() ? QStringLiteral("?") : where);
}

QString DescribeBox(const QQuickItem* item)
{
    QString name = item->objectName();
    if (name.isEmpty()) name = QString::fromLatin1(item->metaObject()->className());
    const QRectF r = SceneRect(item);
    return QStringLiteral("%1 [%2,%3 %4x%5]").arg(name).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A leaf's children are searched as well, since a label can reach beyond the rectangle it sits in.
void CollectLeaves(QQuickItem* item, QList<QQuickItem*>& out)
{
    if (!Shown(item)) return;
    if (IsOpaqueLeaf(item)) out << item;
    for (QQuickItem* child : item->childItems()) CollectLeaves(child, out);
}

// Empty when the text sits inside every box around it; else the fault. Sets
// hidden when a scrolling view has moved it out of sight.
QString ClipFault(QQuickItem* text, QRectF ink, QQuickWindow* window, bool& hidden)
{
    hidden = false;
    for (QQuickItem* a = text->parentItem(); a; a = a->parentItem()) {
        const bool flick = a->inherits("QQuickFlickable");
        // A box is whatever cuts the text or looks like an edge to the user; plain layout items
        // are passed over, as text may overhang them unseen.
        const bool box = a->clip() || flick || a == window->contentItem() || DrawsBox(a);
        if (!box || a->width() <= 0 || a->height() <= 0) continue;
        const QRectF b = SceneRect(a);
        bool freeX = false, freeY = false;
        if (flick) {
            // Content more than a pixel larger than the view can be scrolled, so running out in
            // that direction is no fault.
            freeX = a->property("contentWidth").toReal() > a->width() + 1;
            freeY = a->property("contentHeight").toReal() > a->height() + 1;
            // Text wholly outside the view is scrolled away, and the caller then reports nothing
            // about it.
            if (!ink.intersects(b)) {
                hidden = true;
                return {};
            }
        }
        // With a box ending at 100, ink up to 101.5 still passes and 101.6 is out.
        const bool outX = ink.left() < b.left() - kEdgeTolerance || ink.right() > b.right() + kEdgeTolerance;
        const bool outY = ink.top() < b.top() - kEdgeTolerance || ink.bottom() > b.bottom() + kEdgeTolerance;
        if ((outX && !freeX) || (outY && !freeY))
            return QStringLiteral("%1 runs out of %2").arg(Describe(text), DescribeBox(a));
        // Boxes further out see only what this one lets through: a card
        // scrolled half out of a carousel is cut by the carousel, not by the
        // window.
        if (a->clip()) ink &= b;
    }
    return {};
}

QString OverlapFault(QQuickItem* text, const QRectF& ink)
{
    // Only the part of the text that its clipping ancestors let through can be covered.
    const QRectF shown = Clipped(text, ink);
    // At each level up to the root, `node` is the branch holding the text. A sibling drawn above
    // that branch is drawn above the text too, however deep either lies.
    for (QQuickItem* node = text; node->parentItem(); node = node->parentItem()) {
        QQuickItem* parent = node->parentItem();
        const auto siblings = parent->childItems();
        const qsizetype index = siblings.indexOf(node);
        for (qsizetype k = 0; k < siblings.size(); ++k) {
            QQuickItem* s = siblings[k];
            if (s == node) continue;
            // Qt Quick paints siblings by z, and those of equal z in child order, so the later one
            // ends on top.
            const bool above = s->z() > node->z() || (s->z() == node->z() && k > index);
            if (!above || !Shown(s)) continue;
            QList<QQuickItem*> leaves;
            CollectLeaves(s, leaves);
            for (QQuickItem* leaf : leaves) {
                // The leaf is clipped as well: a part of it that is cut off covers nothing.
                const QRectF overlap = shown & Clipped(leaf, LeafRect(leaf));
                if (overlap.width() > kOverlapMinimum && overlap.height() > kOverlapMinimum)
                    return QStringLiteral("%1 is covered by %2").arg(Describe(text),
                                                                     IsText(leaf) ? Describe(leaf) : DescribeBox(leaf));
            }
        }
    }
    return {};
}

// Drops the two lowest bits of each channel, so that slight shading counts as one colour: 0x21 and
// 0x23 both become 0x20.
QRgb Quantised(QRgb c) { return qRgb(qRed(c) & 0xFC, qGreen(c) & 0xFC, qBlue(c) & 0xFC); }

// Turns an sRGB channel of 0 to 255 into linear light of 0 to 1, as the luminance formula needs.
double Channel(double c)
{
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) { return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue()); }

QRect ImageRect(const QRectF& scene, const QImage& frame)
{
    const double dpr = frame.devicePixelRatio();
    const QRect r = QRectF(scene.x() * dpr, scene.y() * dpr, scene.width() * dpr, scene.height() * dpr).toAlignedRect();
    return r & frame.rect();
}

// A stock button, or one of the program's own made of plain items: a face
// in `background` and a `clicked()` signal.
bool IsButton(const QQuickItem* item)
{
    // Other abstract buttons, such as switches and check boxes, are left out.
    if (item->inherits("QQuickAbstractButton")) return item->inherits("QQuickButton");
    return item->metaObject()->indexOfSignal("clicked()") >= 0 &&
           item->property("background").value<QQuickItem*>() != nullptr;
}

// Searches depth first in child order and skips hidden branches, so an invisible label never
// stands for the button.
QQuickItem* FirstLabel(QQuickItem* item)
{
    for (QQuickItem* child : item->childItems()) {
        if (!Shown(child)) continue;
        if (IsText(child)) return child;
        if (QQuickItem* found = FirstLabel(child)) return found;
    }
    return nullptr;
}

} // namespace

QStringList LayoutFaults(QQuickWindow* window)
{
    QStringList faults;
    Walk(SceneRoot(window), [&](QQuickItem* item) {
        if (!IsText(item) || !Shown(item)) return;
        const QRectF ink = InkRect(item);
        if (ink.isEmpty()) return;
        bool hidden = false;
        // Runs before any fault is noted, because it also tells whether the text is scrolled out
        // of sight. One text can yield up to three faults.
        const QString clip = ClipFault(item, ink, window, hidden);
        if (hidden) return;
        if (item->property("truncated").toBool() && !MayElide(item))
            faults << QStringLiteral("%1 is cut short").arg(Describe(item));
        if (!clip.isEmpty()) faults << clip;
        if (const QString overlap = OverlapFault(item, ink); !overlap.isEmpty()) faults << overlap;
    });
    return faults;
}

// The order of the colours does not matter. Black on white gives 1.05 / 0.05 = 21, equal colours
// give 1.
double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<ButtonContrast> ButtonContrasts(QQuickWindow* window, const QImage& frame)
{
    std::vector<ButtonContrast> result;
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    QList<QQuickItem*> buttons;
    Walk(SceneRoot(window), [&](QQuickItem* item) {
        if (IsButton(item) && Shown(item)) buttons << item;
    });
    for (QQuickItem* button : buttons) {
        if (!button->isEnabled()) continue;
        QQuickItem* label = FirstLabel(button);
        if (!label) continue;
        auto* face = button->property("background").value<QQuickItem*>();
        // A face that is not shown leaves the whole button as the area to sample.
        const QRect faceRect = ImageRect(face && Shown(face) ? SceneRect(face) : SceneRect(button), image);
        const QRect labelRect = ImageRect(InkRect(label), image) & faceRect;
        if (faceRect.isEmpty() || labelRect.isEmpty()) continue;
        QMap<QRgb, int> counts;
        // The label's pixels are left out, so that dense text cannot outvote the face. A label
        // filling the face leaves nothing to count, and the button is skipped.
        for (int y = faceRect.top(); y <= faceRect.bottom(); ++y)
            for (int x = faceRect.left(); x <= faceRect.right(); ++x)
                if (!labelRect.contains(x, y)) ++counts[Quantised(image.pixel(x, y))];
        if (counts.isEmpty()) continue;
        const QRgb commonest = std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(),
                                                [](const auto& a, const auto& b) { return a.second < b.second; })
                                   ->first;
        ButtonContrast c;
        c.button = button->objectName().isEmpty() ? label->property("text").toString() : button->objectName();
        c.text = label->property("text").toString();
        c.background = QColor(commonest);
        for (int y = labelRect.top(); y <= labelRect.bottom(); ++y) {
            for (int x = labelRect.left(); x <= labelRect.right(); ++x) {
                const QColor p(image.pixel(x, y));
                // Glyph edges are blended with the face, so the pixel of highest contrast comes
                // closest to the real text colour. The ratio starts at 0 and any contrast is at
                // least 1, so the first pixel already sets the foreground.
                const double r = ContrastRatio(p, c.background);
                if (r > c.ratio) {
                    c.ratio = r;
                    c.foreground = p;
                }
            }
        }
        result.push_back(c);
    }
    return result;
}

// `inItem` is in the item's own coordinates; a null rectangle means the whole item.
double ColourShare(QQuickItem* item, const QImage& frame, const QColor& colour, const QRectF& inItem)
{
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    const QRectF local = inItem.isNull() ? QRectF(0, 0, item->width(), item->height()) : inItem;
    const QRect r = ImageRect(item->mapRectToScene(local), image);
    // Also keeps the division at the end from dividing by zero.
    if (r.isEmpty()) return 0;
    int hits = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Each channel may be off by 3: a wanted 100 accepts 97 to 103.
            if (std::abs(qRed(p) - colour.red()) <= 3 && std::abs(qGreen(p) - colour.green()) <= 3 &&
                std::abs(qBlue(p) - colour.blue()) <= 3)
                ++hits;
        }
    }
    // The divisor is the area inside the frame, so parts of the item beyond its edge do not lower
    // the share.
    return double(hits) / (r.width() * r.height());
}

// Parents come before their children in the list, and subclasses of the class match too.
QList<QQuickItem*> VisibleItemsOf(QQuickWindow* window, const char* className)
{
    QList<QQuickItem*> items;
    Walk(SceneRoot(window), [&](QQuickItem* item) {
        if (item->inherits(className) && Shown(item)) items << item;
    });
    return items;
}

} // namespace HDS::Test
