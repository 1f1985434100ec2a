// The video view: one view at a time, its session and its input and renderer
// options. With a parent window it draws, inside that window, a moving test
// pattern with the stream's live figures, so that a person can see that the
// stream is alive; without one it keeps only its state. Frames are drawn on
// a renderer thread and only presented on the GUI thread.
#include "PushedState.h"
#include "hds_core.h"

#include "CallLog.h"
#include "CallbackThread.h"
#include "SimHost.h"
#include "hds_core_test.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRasterWindow>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int kFrameIntervalMs = 33;           // about 30 frames a second
constexpr int kDoublePressMs = 400;            // the right Ctrl key pressed twice within this
constexpr int32_t kReleaseInputCode = 0xDEAD;  // the pseudo key code of that gesture
constexpr quint32 kX11RightControl = 0xffe4;   // XK_Control_R

std::atomic<HdsHotKeyCallback> g_hotKey{nullptr};
std::atomic<HdsClipboardCallback> g_clipboard{nullptr};
std::atomic<bool> g_exists{false};
std::atomic<bool> g_session{false};
std::atomic<bool> g_detached{false};
std::atomic<uint8_t> g_mouseLock{0};
std::atomic<uint8_t> g_keyGrab{0};
std::atomic<uint8_t> g_swapCtrlCmd{0};
std::atomic<uint8_t> g_vsync{0};
std::atomic<uint8_t> g_force10Bit{0};
std::atomic<int32_t> g_scale{0};
std::atomic<int32_t> g_colorSpace{0};
std::atomic<int32_t> g_frames{0};

core::CallbackThread& Callbacks()
{
    static core::CallbackThread thread;
    return thread;
}

// Calls the view's hot-key callback on the library's own thread.
std::shared_future<void> DeliverHotKey(int32_t code, bool* delivered = nullptr)
{
    const HdsHotKeyCallback cb = g_hotKey.load();
    if (delivered) *delivered = cb != nullptr;
    if (!cb) return {};
    return Callbacks().Post([cb, code] { cb(code); });
}

std::shared_future<void> DeliverClipboardChange(bool* delivered = nullptr)
{
    const HdsClipboardCallback cb = g_clipboard.load();
    if (delivered) *delivered = cb != nullptr;
    if (!cb) return {};
    return Callbacks().Post([cb] { cb(); });
}

// The Windows virtual-key code of a hot key pressed with Ctrl+Alt, 0 for none.
int32_t HotKeyCode(int key)
{
    switch (key) {
    case Qt::Key_X: return 0x58;
    case Qt::Key_End: return 0x23;
    case Qt::Key_I: return 0x49;
    case Qt::Key_K: return 0x4B;
    case Qt::Key_F: return 0x46;
    case Qt::Key_O: return 0x4F;
    case Qt::Key_Plus:
    case Qt::Key_Equal: return 0xBB;
    case Qt::Key_Minus: return 0xBD;
    case Qt::Key_0: return 0x30;
    default: return 0;
    }
}

// Draws one frame of the test pattern over the stream's live figures. Runs on
// the renderer's own thread.
QString FiguresText();

// The stream's picture size: the live figures' resolution, else 1920 x 1080.
QSize FrameSize()
{
    ParsecStats s{};
    if (core::SimHost::Instance().LastFigures(&s) && s.resolutionX >= 320 && s.resolutionY >= 200)
        return QSize(s.resolutionX, s.resolutionY);
    return QSize(1920, 1080);
}

// The colour filter: 0 "Classic" warm and soft, 1 "Standard" as is,
// 2 "Modern" cool and saturated; colour enhancement raises contrast.
QColor Filter(QColor c)
{
    float hue, sat, light, alpha;
    c.getHslF(&hue, &sat, &light, &alpha);
    switch (g_colorSpace.load()) {
    case 0:
        c = QColor::fromHslF(hue, sat * 0.55f, light, alpha);
        c = QColor(std::min(255, c.red() + 30), c.green(), std::max(0, c.blue() - 30));
        break;
    case 2:
        c = QColor::fromHslF(hue, std::min(1.0f, sat * 1.3f), light, alpha);
        c = QColor(std::max(0, c.red() - 15), c.green(), std::min(255, c.blue() + 35));
        break;
    default: break;
    }
    if (g_force10Bit) {
        const auto stretch = [](int v) { return std::clamp(static_cast<int>((v - 128) * 1.25 + 128), 0, 255); };
        c = QColor(stretch(c.red()), stretch(c.green()), stretch(c.blue()));
    }
    return c;
}

// Colour bars that scroll sideways, and a square that bounces: both move
// every frame, so a frozen picture is plain to see. A grid shows the scale.
void DrawBars(QPainter& p, int w, int h, double t)
{
    static const QColor bars[] = {QColor(192, 192, 192), QColor(192, 192, 0), QColor(0, 192, 192),
                                  QColor(0, 192, 0),     QColor(192, 0, 192), QColor(192, 0, 0),
                                  QColor(0, 0, 192)};
    constexpr int barCount = static_cast<int>(std::size(bars));
    const int barWidth = std::max(w / barCount, 1);
    const int period = barWidth * barCount;
    const int shift = static_cast<int>(t * 120) % period;
    for (int x = shift - period; x < w; x += barWidth) {
        const int k = (x - shift) / barWidth;
        p.fillRect(x, 0, barWidth, h, Filter(bars[((k % barCount) + barCount) % barCount]));
    }
    p.setPen(QPen(Filter(QColor(40, 40, 40)), 2));
    for (int x = 0; x <= w; x += 120) p.drawLine(x, 0, x, h);
    for (int y = 0; y <= h; y += 120) p.drawLine(0, y, w, y);
    const int side = std::max(std::min(w, h) / 6, 8);
    const double bx = (std::sin(t * 1.7) + 1) / 2 * (w - side);
    const double by = (std::cos(t * 1.1) + 1) / 2 * (h * 2 / 3 - side);
    p.fillRect(QRectF(bx, by, side, side), Filter(QColor(245, 245, 245)));
}

void DrawPattern(QImage& image, double t)
{
    QPainter p(&image);
    const int w = image.width();
    const int h = image.height();
    p.fillRect(QRect(0, 0, w, h), Qt::black);

    // The pattern is a stream picture of its own size. Scale 0 stretches it
    // over the view; a zoom draws it unstretched at that percent, centred
    // (larger than the view, it is cut at the edges).
    const QSize frame = FrameSize();
    const int32_t scale = g_scale.load();
    p.save();
    if (scale <= 0) {
        p.scale(double(w) / frame.width(), double(h) / frame.height());
    } else {
        const double f = scale / 100.0;
        p.translate((w - frame.width() * f) / 2, (h - frame.height() * f) / 2);
        p.scale(f, f);
    }
    DrawBars(p, frame.width(), frame.height(), t);
    p.restore();

    p.setPen(QColor(245, 245, 245));
    QFont font = p.font();
    font.setPixelSize(std::max(h / 40, 11));
    p.setFont(font);
    p.fillRect(QRect(0, h * 2 / 3, w, h - h * 2 / 3), QColor(20, 20, 28, 200));
    p.drawText(QRect(12, h * 2 / 3 + 8, w - 24, h / 3 - 16), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               FiguresText());
}

class VideoView : public QRasterWindow {
public:
    explicit VideoView(QWindow* parent) : QRasterWindow(parent)
    {
        setFlags(Qt::FramelessWindowHint);
        setGeometry(0, 0, std::max(parent->width(), 1), std::max(parent->height(), 1));
        m_width = width();
        m_height = height();
        parent->installEventFilter(this);
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            connect(clipboard, &QClipboard::dataChanged, this, [] { DeliverClipboardChange(); });
        show();
        // Like a real renderer, frames are drawn on a thread of their own;
        // the GUI thread only presents the finished picture.
        m_renderer = std::thread([this] { RenderLoop(); });
    }

    ~VideoView() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_renderer.joinable()) m_renderer.join();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == parent()) {
            const QWindow* p = static_cast<QWindow*>(watched);
            resize(std::max(p->width(), 1), std::max(p->height(), 1));
        }
        return false;
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QRasterWindow::resizeEvent(event);
        m_width = std::max(width(), 1);
        m_height = std::max(height(), 1);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (g_detached) return;
        if (event->nativeVirtualKey() == kX11RightControl) {
            if (m_lastRightCtrl.isValid() && m_lastRightCtrl.elapsed() < kDoublePressMs) {
                m_lastRightCtrl.invalidate();
                DeliverHotKey(kReleaseInputCode);
            } else {
                m_lastRightCtrl.start();
            }
            return;
        }
        const auto mods = event->modifiers();
        if ((mods & Qt::ControlModifier) && (mods & Qt::AltModifier)) {
            if (const int32_t code = HotKeyCode(event->key())) DeliverHotKey(code);
        }
    }

    void mousePressEvent(QMouseEvent*) override { g_detached = false; }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QImage frame;
        {
            std::lock_guard lock(m_mutex);
            frame = m_frame;
        }
        if (frame.isNull()) {
            p.fillRect(QRect(0, 0, width(), height()), Qt::black);
            return;
        }
        ++g_frames;
        p.drawImage(QPoint(0, 0), frame);
    }

private:
    void RenderLoop()
    {
        QElapsedTimer clock;
        clock.start();
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            lock.unlock();
            QImage image(m_width.load(), m_height.load(), QImage::Format_RGB32);
            DrawPattern(image, clock.elapsed() / 1000.0);
            lock.lock();
            if (m_stop) break;
            m_frame = std::move(image);
            // Present on the GUI thread; a posted update is dropped with the window.
            QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
            m_wake.wait_for(lock, std::chrono::milliseconds(kFrameIntervalMs), [this] { return m_stop; });
        }
    }

    std::atomic<int> m_width{1};
    std::atomic<int> m_height{1};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    QImage m_frame;
    std::thread m_renderer;
    QElapsedTimer m_lastRightCtrl;
};

QString FiguresText()
{
    QString text = QStringLiteral("HalvoraDesk stand-in video view  |  session %1  |  mouse lock %2, keyboard grab %3%4\n"
                                  "renderer: vsync %5, 10-bit %6, zoom %7, colour space %8\n")
                       .arg(g_session ? QStringLiteral("running") : QStringLiteral("stopped"))
                       .arg(g_mouseLock.load())
                       .arg(g_keyGrab.load())
                       .arg(g_detached ? QStringLiteral(", input detached") : QString())
                       .arg(g_vsync.load())
                       .arg(g_force10Bit.load())
                       .arg(g_scale ? QString::number(g_scale.load()) + QLatin1Char('%') : QStringLiteral("stretch"))
                       .arg(g_colorSpace.load());
    ParsecStats s{};
    if (core::SimHost::Instance().LastFigures(&s)) {
        text += QStringLiteral("%1  %2x%3  %4 fps  encode %5 ms  decode %6 ms  network %7 ms  %8 Mbps  loss %9")
                    .arg(QString::fromUtf8(s.decoderName))
                    .arg(s.resolutionX)
                    .arg(s.resolutionY)
                    .arg(s.fps, 0, 'f', 1)
                    .arg(s.encode, 0, 'f', 1)
                    .arg(s.decode, 0, 'f', 1)
                    .arg(s.network, 0, 'f', 1)
                    .arg(s.bitrate, 0, 'f', 1)
                    .arg(s.loss30s, 0, 'f', 2);
    } else {
        text += QStringLiteral("no stream figures yet");
    }
    text += QLatin1Char('\n') + QString::fromStdString(core::PushedSummary());
    return text;
}

// Only touched on the GUI thread.
QPointer<VideoView> g_window;
QPointer<QWindow> g_foreignParent;

// Runs fn on the GUI thread and waits for it; false when there is no GUI.
template <class Fn> bool OnGuiThread(Fn&& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !qobject_cast<QGuiApplication*>(app)) return false;
    if (QThread::currentThread() == app->thread()) fn();
    else QMetaObject::invokeMethod(app, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
    return true;
}

void DestroyWindow()
{
    delete g_window.data();
    delete g_foreignParent.data();
}

// A window of this process with that id, else a stand-in for the foreign one.
QWindow* ParentWindow(HdsNativeHandle parent)
{
    const WId id = reinterpret_cast<WId>(parent);
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && w->winId() == id) return w;
    g_foreignParent = QWindow::fromWinId(id);
    return g_foreignParent.data();
}

} // namespace

extern "C" HdsNativeHandle View_Create(HdsNativeHandle parent, HdsHotKeyCallback hotKey,
                                       HdsClipboardCallback clipboardChanged)
{
    core::LogCallArgs("View_Create", static_cast<const void*>(parent), hotKey, clipboardChanged);
    g_hotKey = hotKey;
    g_clipboard = clipboardChanged;
    g_exists = true;
    g_detached = false;
    g_frames = 0;

    HdsNativeHandle view = nullptr;
    OnGuiThread([&] {
        DestroyWindow(); // one view at a time
        if (!parent) return;
        QWindow* p = ParentWindow(parent);
        if (!p) return;
        g_window = new VideoView(p);
        view = reinterpret_cast<HdsNativeHandle>(g_window->winId());
    });
    return view;
}

extern "C" void View_Destroy(void)
{
    core::LogCall("View_Destroy");
    g_hotKey = nullptr;
    g_clipboard = nullptr;
    g_exists = false;
    g_session = false;
    OnGuiThread([] { DestroyWindow(); });
}

extern "C" int32_t View_StartSession(void)
{
    core::LogCall("View_StartSession");
    g_session = true;
    return 0;
}

extern "C" int32_t View_StopSession(void)
{
    core::LogCall("View_StopSession");
    g_session = false;
    return 0;
}

extern "C" void View_SetConfig(uint8_t mouseLock, uint8_t keyboardGrab)
{
    core::LogCallArgs("View_SetConfig", mouseLock, keyboardGrab);
    g_mouseLock = mouseLock;
    g_keyGrab = keyboardGrab;
}

extern "C" void View_SetCtrlCmdSwap(uint8_t swap)
{
    core::LogCallArgs("View_SetCtrlCmdSwap", swap);
    g_swapCtrlCmd = swap;
    core::UpdatePushed([&](core::PushedState& s) { s.swapCtrlCmd = swap != 0; });
}

extern "C" void View_DetachInput(void)
{
    core::LogCall("View_DetachInput");
    g_detached = true;
}

extern "C" void Renderer_SetConfig(uint8_t vsync, uint8_t force10Bit, int32_t scale, int32_t colorSpace)
{
    core::LogCallArgs("Renderer_SetConfig", vsync, force10Bit, scale, colorSpace);
    g_vsync = vsync;
    g_force10Bit = force10Bit;
    g_scale = scale;
    g_colorSpace = colorSpace;
}

extern "C" uint8_t CoreTest_PressHotKey(int32_t keyCode)
{
    bool delivered = false;
    auto done = DeliverHotKey(keyCode, &delivered);
    if (done.valid()) done.wait();
    return delivered;
}

extern "C" uint8_t CoreTest_ChangeClipboard(void)
{
    bool delivered = false;
    auto done = DeliverClipboardChange(&delivered);
    if (done.valid()) done.wait();
    return delivered;
}

extern "C" uint8_t CoreTest_ViewExists(void) { return g_exists; }
extern "C" uint8_t CoreTest_ViewSessionRunning(void) { return g_session; }
extern "C" int32_t CoreTest_ViewFramesDrawn(void) { return g_frames; }

extern "C" uint8_t CoreTest_ViewHasWindow(void)
{
    bool has = false;
    OnGuiThread([&] { has = !g_window.isNull(); });
    return has;
}
