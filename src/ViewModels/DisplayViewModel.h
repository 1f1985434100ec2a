#pragma once
// The display settings of the settings menu: view mode (stretch or shrink,
// from the stored zoom), colour filter, vertical sync and colour enhancement.
// Each property reads the display settings when asked; each set writes them,
// notifies and pushes the renderer values at once (no comparison: the same
// value writes and pushes again). Renderer, vsync and zoom are mirrored into
// the live figures. One shared instance on the UI thread.

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace HDS::Client::ViewModels {

class DisplayViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int RendererIndex READ RendererIndex WRITE SetRendererIndex NOTIFY RendererIndexChanged)
    Q_PROPERTY(int ViewModeIndex READ ViewModeIndex WRITE SetViewModeIndex NOTIFY ViewModeIndexChanged)
    Q_PROPERTY(bool ShrinkMode READ ShrinkMode WRITE SetShrinkMode NOTIFY ShrinkModeChanged)
    Q_PROPERTY(int ZoomLevel READ ZoomLevel WRITE SetZoomLevel NOTIFY ZoomLevelChanged)
    Q_PROPERTY(int ColorSpaceIndex READ ColorSpaceIndex WRITE SetColorSpaceIndex NOTIFY ColorSpaceIndexChanged)
    Q_PROPERTY(bool Vsync READ Vsync WRITE SetVsync NOTIFY VsyncChanged)
    Q_PROPERTY(bool Force10Bit READ Force10Bit WRITE SetForce10Bit NOTIFY Force10BitChanged)
    Q_PROPERTY(QStringList RendererSource READ RendererSource CONSTANT)
    Q_PROPERTY(QStringList ColorSpaceSource READ ColorSpaceSource CONSTANT)
public:
    static DisplayViewModel* Instance();
    static DisplayViewModel* create(QQmlEngine*, QJSEngine*);

    int RendererIndex() const;
    void SetRendererIndex(int i);
    int ViewModeIndex() const;
    void SetViewModeIndex(int v);
    bool ShrinkMode() const;
    void SetShrinkMode(bool b);
    int ZoomLevel() const;
    void SetZoomLevel(int z);
    int ColorSpaceIndex() const;
    void SetColorSpaceIndex(int c);
    bool Vsync() const;
    void SetVsync(bool v);
    bool Force10Bit() const;
    void SetForce10Bit(bool v);

    static const QStringList& RendererSource();
    static const QStringList& ColorSpaceSource();

    // Forgets that the stored renderer values were loaded into the facade
    // (tests start each case as a fresh run would).
    static void ResetForTesting();

Q_SIGNALS:
    void RendererIndexChanged();
    void ViewModeIndexChanged();
    void ShrinkModeChanged();
    void ZoomLevelChanged();
    void ColorSpaceIndexChanged();
    void VsyncChanged();
    void Force10BitChanged();

private:
    DisplayViewModel() = default;
    // Before the first push of this run the facade takes the stored values,
    // so a change outside a stream never pushes zeros the user did not set.
    static void EnsureFacadeLoaded();
};

} // namespace HDS::Client::ViewModels
