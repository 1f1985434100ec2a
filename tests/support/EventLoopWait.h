#pragma once
// Lets the test's event loop run: for a while, or until a condition holds
// (false when it did not within the limit).

#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace HDS::Test {

inline void Spin(std::chrono::milliseconds d)
{
    QEventLoop loop;
    QTimer::singleShot(d, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class Pred>
bool SpinUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Spin(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace HDS::Test
