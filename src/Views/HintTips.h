#pragma once
// The one way to show a hint tip (stream start, detach, zoom, mouse lock,
// keyboard grab, full screen, overlay): shown over the main window only while
// the notification setting `tip` is on, read at the moment of the call.

#include <QString>

namespace HDS::Client::Views {

class HintTips {
public:
    static constexpr int DefaultMs = 5000;

    // True when the tip was posted (the setting is on). Any thread: the UI
    // thread hands it to the main window, or drops it when there is none.
    static bool Show(const QString& text, int ms = DefaultMs);
};

} // namespace HDS::Client::Views
