/*
 * Holds the main window's shared state and sequences the way into and out of the signed-in state.
 * Setters store a value and emit only when it differs, apart from the title, which emits on each
 * write. The remote view's hook and the clean-up steps sit in statics outside the instance, so
 * other code can register them before it exists. SignOut brings these together: it ends the
 * stream, runs the steps, awaits the service's sign-out and only then clears the signed-in state.
 */
#include "MainViewModel.h"

#include "Core/AppConfig.h"
#include "Core/AppInstance.h"
#include "Client/Client.h"
#include "Core/Log.h"
#include "Utils/PropertyHelpers.h"

#include "ViewModels/UiThreadObject.h"

#include <QJSEngine>
#include <QPointer>

namespace HDS::Client {

using Utils::SetIfChanged;

namespace {
MainViewModel::RemoteHook& Hook()
{
    static MainViewModel::RemoteHook hook;
    return hook;
}

struct BeforeSignOut {
    uint64_t nextId = 0;
    std::vector<std::pair<uint64_t, MainViewModel::SignOutStep>> steps;
};
BeforeSignOut& BeforeSteps()
{
    static BeforeSignOut steps;
    return steps;
}
} // namespace

uint64_t MainViewModel::AddBeforeSignOut(SignOutStep step)
{
    auto& list = BeforeSteps();
    // The first id is 1, so 0 can stand for "nothing registered".
    const uint64_t id = ++list.nextId;
    list.steps.emplace_back(id, std::move(step));
    return id;
}

void MainViewModel::RemoveBeforeSignOut(uint64_t id)
{
    // An id that is not in the list removes nothing, so a second call has no effect.
    std::erase_if(BeforeSteps().steps, [id](const auto& entry) { return entry.first == id; });
}

MainViewModel::MainViewModel()
    : m_title(TitleFor(AppInstance::GetCurrentId())), m_needUpdate(InitialNeedUpdate())
{
}

MainViewModel* MainViewModel::Instance()
{
    static MainViewModel* const instance = MoveToUiThread(new MainViewModel());
    return instance;
}

MainViewModel* MainViewModel::create(QQmlEngine*, QJSEngine*)
{
    auto* vm = Instance();
    // Without this the QML engine would own the singleton and delete it on shutdown, leaving
    // Instance() with a dangling pointer.
    QJSEngine::setObjectOwnership(vm, QJSEngine::CppOwnership);
    return vm;
}

QString MainViewModel::TitleFor(int slot)
{
    QString title = QStringLiteral("HALVORADESK");
    if (slot > 0) title += QStringLiteral(" (%1)").arg(slot + 1);
    return title;
}

bool MainViewModel::InitialNeedUpdate() { return !AppConfig::GetBool(QStringLiteral("no_update"), false); }

void MainViewModel::SetTitle(const QString& suffix)
{
    // Only the suffix is replaced: with slot 1, writing " - Home" makes Title() return
    // "HALVORADESK (2) - Home".
    m_suffix = suffix;
    Q_EMIT TitleChanged();
}

void MainViewModel::SetWindowActive(bool value)
{
    if (SetIfChanged(m_windowActive, value)) Q_EMIT WindowActiveChanged();
}

void MainViewModel::SetWindowMaximized(bool value)
{
    if (SetIfChanged(m_windowMaximized, value)) Q_EMIT WindowMaximizedChanged();
}

void MainViewModel::SetWindowFullscreen(bool value)
{
    if (SetIfChanged(m_windowFullscreen, value)) Q_EMIT WindowFullscreenChanged();
}

void MainViewModel::SetNeedUpdate(bool value)
{
    if (SetIfChanged(m_needUpdate, value)) Q_EMIT NeedUpdateChanged();
}

void MainViewModel::SetRemoting(bool value)
{
    // The exchange returns the old value, so the store and the comparison are one atomic step; its
    // release half pairs with the acquire in Remoting().
    if (m_remoting.exchange(value, std::memory_order_acq_rel) == value) return;
    Q_EMIT RemotingChanged();
}

void MainViewModel::SetLogged(bool value)
{
    if (SetIfChanged(m_logged, value)) Q_EMIT LoggedChanged();
}

void MainViewModel::SetAccount(std::shared_ptr<Models::Account> account)
{
    if (SetIfChanged(m_account, std::move(account))) Q_EMIT AccountChanged();
}

void MainViewModel::SetLogoutMessage(const QString& message)
{
    if (SetIfChanged(m_logoutMessage, message)) Q_EMIT LogoutMessageChanged();
}

void MainViewModel::SignIn(std::shared_ptr<Models::Account> account)
{
    if (!m_logoutMessage.isNull()) SetLogoutMessage(QString());
    // The account goes in before the flag, so a listener on LoggedChanged already finds it.
    SetAccount(std::move(account));
    SetLogged(true);
}

void MainViewModel::SetRemoteHook(RemoteHook hook) { Hook() = std::move(hook); }

const MainViewModel::RemoteHook& MainViewModel::Remote() { return Hook(); }

void MainViewModel::SetStreamDisconnector(std::function<void()> disconnect)
{
    // An empty function clears the hook; wrapped in the lambda below, it would throw when called.
    if (!disconnect) {
        Hook().PromptDisconnect = nullptr;
        return;
    }
    // The captured function lives in the closure, not in the coroutine frame. SignOut keeps its
    // copy of the closure alive across the await.
    Hook().PromptDisconnect = [disconnect = std::move(disconnect)]() -> QCoro::Task<void> {
        disconnect();
        co_return;
    };
}

QCoro::Task<void> MainViewModel::SignOut(QString message)
{
    // The event loop can run during each await, so this pointer is checked after each one before
    // any member is touched.
    QPointer<MainViewModel> self(this);
    // Copied: the hook may be replaced while the stream ends.
    if (auto prompt = Hook().PromptDisconnect) {
        try {
            co_await prompt();
        } catch (const std::exception& e) {
            // The sign-out goes on whatever the stream did.
            Log::Warn("Ending the stream before the sign-out failed: {0}", e.what());
        } catch (...) {
        }
    }
    if (!self) co_return;
    // While the service still knows the sign-in: what the screens must tell it
    // or stop before it forgets (a step may unregister others: a copy runs).
    const auto steps = BeforeSteps().steps;
    // A step added or removed while this loop awaits changes only the next sign-out.
    for (const auto& [id, step] : steps) {
        try {
            co_await step();
        } catch (const std::exception& e) {
            Log::Warn("A clean-up before the sign-out failed: {0}", e.what());
        } catch (...) {
            Log::Warn("A clean-up before the sign-out failed");
        }
        if (!self) co_return;
    }
    co_await Client::SignOut();
    if (!self) co_return;
    // The message is stored before the flag drops, so a sign-in screen that appears on
    // LoggedChanged can already take it. The account goes last, so it is not null while Logged is
    // still true.
    SetLogoutMessage(message);
    SetLogged(false);
    SetAccount(nullptr);
}

// The task is dropped on purpose: a QCoro task starts at once and runs on without its handle, and
// SignOut holds its own copy of the message.
void MainViewModel::signOut(const QString& message) { SignOut(message); }

} // namespace HDS::Client
