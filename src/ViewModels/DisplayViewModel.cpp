/*
 * Translates between the indexes and switches a settings page shows and the stored display
 * settings, which are read again at each access. The setters for zoom, colour, vsync and 10-bit
 * first make sure the viewport facade has the stored values, then store, notify and push the new
 * one. View mode and shrink mode are two views of the stored zoom and both end in SetZoomLevel.
 */
#include "ViewModels/DisplayViewModel.h"

#include "Core/Config.h"
#include "Remote/CoreViewport.h"
#include "ViewModels/StatusViewModel.h"
#include "ViewModels/UiThreadObject.h"

#include <QJSEngine>

#include <algorithm>

namespace HDS::Client::ViewModels {

namespace {
bool g_facadeLoaded = false;

// Limits an index to the three entries of ColorSpaceSource: -1 becomes 0 and 7 becomes 2.
int ClampColor(int c) { return std::clamp(c, 0, 2); }
} // namespace

DisplayViewModel* DisplayViewModel::Instance()
{
    // Created on the first call and not deleted, so pointers handed out stay valid until the
    // process ends.
    static DisplayViewModel* const instance = MoveToUiThread(new DisplayViewModel());
    return instance;
}

DisplayViewModel* DisplayViewModel::create(QQmlEngine*, QJSEngine*)
{
    auto* vm = Instance();
    // The QML engine would otherwise own the singleton and delete it with itself, leaving
    // Instance() with a dangling pointer.
    QJSEngine::setObjectOwnership(vm, QJSEngine::CppOwnership);
    return vm;
}

const QStringList& DisplayViewModel::RendererSource()
{
    // Collected once, at the first call; the positions match the indexes of RendererIndex as long
    // as GetRenderers keeps its order.
    static const QStringList names = [] {
        QStringList out;
        for (const auto& r : CoreViewport::GetRenderers()) out << r.name();
        return out;
    }();
    return names;
}

const QStringList& DisplayViewModel::ColorSpaceSource()
{
    static const QStringList names{QStringLiteral("Classic"), QStringLiteral("Standard"), QStringLiteral("Modern")};
    return names;
}

void DisplayViewModel::ResetForTesting() { g_facadeLoaded = false; }

void DisplayViewModel::EnsureFacadeLoaded()
{
    if (g_facadeLoaded) return;
    g_facadeLoaded = true;
    const auto& d = Config::Display();
    CoreViewport::LoadRendererConfig(d.Vsync, d.Force10Bit, d.ZoomLevel, ClampColor(d.ColorSpace));
}

// A stored code that matches a renderer wins. Otherwise the last preferred entry is taken, or 0 if
// none is: with nothing stored and entries 1 and 3 preferred, the result is 3.
int DisplayViewModel::RendererIndex() const
{
    const auto& renderers = CoreViewport::GetRenderers();
    const auto& stored = Config::Display().Renderer;
    for (size_t i = 0; i < renderers.size(); ++i)
        if (stored && renderers[i].code() == *stored) return static_cast<int>(i);
    int fallback = 0;
    for (size_t i = 0; i < renderers.size(); ++i)
        if (renderers[i].preferred()) fallback = static_cast<int>(i);
    return fallback;
}

void DisplayViewModel::SetRendererIndex(int i)
{
    const auto& renderers = CoreViewport::GetRenderers();
    // An index outside the list, such as -1 for no selection, leaves the setting as it is and
    // emits nothing.
    if (i < 0 || i >= static_cast<int>(renderers.size())) return;
    const auto& entry = renderers[static_cast<size_t>(i)];
    const bool dx12 = entry.code() == QStringLiteral("d3d12");
    StatusViewModel::Instance()->SetDX12(dx12); // notifies only a change
    Config::Display().Renderer = entry.code();
    Q_EMIT RendererIndexChanged();
}

int DisplayViewModel::ViewModeIndex() const { return Config::Display().ZoomLevel > 0 ? 1 : 0; }

void DisplayViewModel::SetViewModeIndex(int v)
{
    // Index 1 runs through SetShrinkMode(true) to SetZoomLevel(100), index 0 to SetZoomLevel(0);
    // the zoom signal comes first, then shrink mode, then view mode.
    SetShrinkMode(v != 0);
    Q_EMIT ViewModeIndexChanged();
}

bool DisplayViewModel::ShrinkMode() const { return Config::Display().ZoomLevel > 0; }

void DisplayViewModel::SetShrinkMode(bool b)
{
    // Shrink always starts at 100 %, whatever zoom the hot keys had set.
    SetZoomLevel(b ? 100 : 0);
    Q_EMIT ShrinkModeChanged();
}

int DisplayViewModel::ZoomLevel() const { return Config::Display().ZoomLevel; }

void DisplayViewModel::SetZoomLevel(int z)
{
    // Has to run before the store below: the facade first loads the old stored values, then
    // SetScale applies the new zoom on top.
    EnsureFacadeLoaded();
    StatusViewModel::Instance()->SetZoomLevel(z);
    Config::Display().ZoomLevel = z;
    Q_EMIT ZoomLevelChanged();
    CoreViewport::SetScale(z);
}

int DisplayViewModel::ColorSpaceIndex() const { return ClampColor(Config::Display().ColorSpace); }

void DisplayViewModel::SetColorSpaceIndex(int c)
{
    EnsureFacadeLoaded();
    // Clamped before use, so an index of 5 is stored and pushed as 2.
    c = ClampColor(c);
    Config::Display().ColorSpace = c;
    Q_EMIT ColorSpaceIndexChanged();
    CoreViewport::SetColor(c);
}

bool DisplayViewModel::Vsync() const { return Config::Display().Vsync; }

void DisplayViewModel::SetVsync(bool v)
{
    EnsureFacadeLoaded();
    StatusViewModel::Instance()->SetVSync(v);
    Config::Display().Vsync = v;
    Q_EMIT VsyncChanged();
    CoreViewport::SetVsync(v);
}

bool DisplayViewModel::Force10Bit() const { return Config::Display().Force10Bit; }

void DisplayViewModel::SetForce10Bit(bool v)
{
    EnsureFacadeLoaded();
    Config::Display().Force10Bit = v;
    Q_EMIT Force10BitChanged();
    CoreViewport::SetForce10Bit(v);
}

} // namespace HDS::Client::ViewModels
