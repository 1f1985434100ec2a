#pragma once
// Checks of what a user sees on a rendered window:
// - the layout check: no visible text (a Text, or a control's label) is
//   elided, clipped by a box it sits in, or covered by something drawn over
//   it, unless the text (or an item around it) says it may elide with a
//   property `mayElide: true`;
// - the colour checks read from the window's pixels: the contrast of every
//   enabled button's text against the button, and the accent of checked
//   switches and focused text fields.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

namespace HDS::Test {

// Every layout fault of the window's visible items, one line each, naming the
// text and what is wrong with it.
QStringList LayoutFaults(QQuickWindow* window);

// WCAG 2 contrast ratio of two opaque colours (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b);

struct ButtonContrast {
    QString button; // objectName, else the label's text
    QString text;
    QColor background;
    QColor foreground;
    double ratio = 0;
};
// For each visible, enabled button with a text label: the button's colour
// (the commonest pixel of its face outside the label) and the label's colour
// (the pixel of the label that stands out most from it) as rendered.
std::vector<ButtonContrast> ButtonContrasts(QQuickWindow* window, const QImage& frame);

// The share of pixels of the item's rectangle in the rendered frame that
// have the colour (within a small tolerance per channel).
double ColourShare(QQuickItem* item, const QImage& frame, const QColor& colour, const QRectF& inItem = {});

// The visible items of the window's scene of the given class (inherits()).
QList<QQuickItem*> VisibleItemsOf(QQuickWindow* window, const char* className);

} // namespace HDS::Test
