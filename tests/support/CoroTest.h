#pragma once
// Runs a coroutine to its end from a plain test body: a nested event loop
// spins until the task finishes; its result is returned and its exception
// rethrown here. A task that does not finish within the guard ends the test
// process loudly instead of hanging the run: the unfinished coroutine still
// refers to this frame, so returning from here would let it write into freed
// memory later.

#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace HDS::Test {

inline constexpr std::chrono::milliseconds CoroGuard{30'000};

namespace detail {
[[noreturn]] inline void GuardExpired(std::chrono::milliseconds guard)
{
    std::fprintf(stderr, "RunSync: the coroutine did not finish within %lld ms; stopping the test process\n",
                 static_cast<long long>(guard.count()));
    std::fflush(stderr);
    std::abort();
}

template <class T>
QCoro::Task<void> Drive(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error, bool& done, QEventLoop& loop)
{
    try {
        T value = co_await std::move(task);
        result.emplace(std::move(value));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
inline QCoro::Task<void> DriveVoid(QCoro::Task<void> task, std::exception_ptr& error, bool& done, QEventLoop& loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
} // namespace detail

template <class T>
T RunSync(QCoro::Task<T> task, std::chrono::milliseconds guard = CoroGuard)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    QTimer::singleShot(guard, &loop, [&] { loop.quit(); });
    if constexpr (std::is_void_v<T>) {
        auto driver = detail::DriveVoid(std::move(task), error, done, loop);
        if (!done) loop.exec();
        if (!done) detail::GuardExpired(guard);
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto driver = detail::Drive(std::move(task), result, error, done, loop);
        if (!done) loop.exec();
        if (!done) detail::GuardExpired(guard);
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace HDS::Test
