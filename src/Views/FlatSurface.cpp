/*
 * Drops the depth and stencil buffers in both the surface format and Qt Quick's graphics
 * configuration, editing copies of each so the window's other settings carry over.
 */
#include "Views/FlatSurface.h"

#include <QQuickGraphicsConfiguration>
#include <QQuickWindow>
#include <QSurfaceFormat>

namespace HDS::Client::Views {

void FlatSurface::Apply(QQuickWindow* window)
{
    if (!window) return;
    QSurfaceFormat format = window->requestedFormat();
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    window->setFormat(format);
    QQuickGraphicsConfiguration config = window->graphicsConfiguration();
    config.setDepthBufferFor2D(false);
    window->setGraphicsConfiguration(config);
}

} // namespace HDS::Client::Views
