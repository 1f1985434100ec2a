#pragma once
// The root view model of the main window: the state that picks the screen.
// One shared instance, owned by the UI thread; the main window's markup
// reaches it as mainViewModel.

#include <QObject>

#include <atomic>

namespace HDS::Client {

class MainViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Remoting READ Remoting WRITE SetRemoting NOTIFY RemotingChanged)
public:
    // The shared instance; it lives on the UI thread whichever thread asks first.
    static MainViewModel* Instance();

    // A stream is up. Readable from any thread; written on the UI thread.
    bool Remoting() const { return m_remoting.load(std::memory_order_acquire); }
    void SetRemoting(bool value);

Q_SIGNALS:
    void RemotingChanged();

private:
    MainViewModel() = default;
    std::atomic<bool> m_remoting{false};
};

} // namespace HDS::Client
