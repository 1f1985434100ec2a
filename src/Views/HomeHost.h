#pragma once
// What the rental and session screens may ask of the home screen that hosts
// them: the tip line, handing over to a session screen, and a reload. They
// reach the loaded home screen through Instance() and know nothing else of it.

#include <QString>

#include <memory>

namespace HDS::Client::Models {
class Session;
}

namespace HDS::Client::Views {

class HomeHost {
public:
    // The loaded home screen, or null. UI thread only.
    static HomeHost* Instance();

    // Sets the tip line; a null text clears it.
    virtual void SetTip(const QString& tip) = 0;
    // Replaces the hosted screen with a new session screen for `session`.
    virtual void ShowSession(std::shared_ptr<Models::Session> session) = 0;
    // Reads the bonus and the session again; returns at once.
    virtual void Reload() = 0;

protected:
    HomeHost() = default;
    // Clears Instance() when it still refers to this host.
    virtual ~HomeHost();
    HomeHost(const HomeHost&) = delete;
    HomeHost& operator=(const HomeHost&) = delete;

    static void SetInstance(HomeHost* host);
    // Clears Instance() only when it refers to `host`.
    static void ClearInstance(HomeHost* host);
};

} // namespace HDS::Client::Views
