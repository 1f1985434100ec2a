#pragma once
// The surface of a window whose content is flat 2D.

class QQuickWindow;

namespace HDS::Client::Views {

class FlatSurface {
public:
    // The window's content is flat 2D that clips by rectangles only (a
    // scissor): it needs neither a depth nor a stencil buffer. Without them a
    // software OpenGL renderer skips clearing and testing them at every
    // frame, and draws an opaque background as a plain copy instead of a
    // shaded, depth-tested pass. Opaque items are then drawn back to front,
    // as the translucent ones always are: the picture is the same. Set before
    // the window is first shown (its platform window and graphics are made
    // then); a rotated clip would need the stencil back.
    static void Apply(QQuickWindow* window);
};

} // namespace HDS::Client::Views
