/*
 * Runs the program from its arguments to its exit code. Main passes the arguments to Startup,
 * which may end the run early; otherwise WhenInit prepares the settings and exit handlers, the App
 * runs its event loop, and WhenExit takes things down in a fixed order. The streaming library is
 * started separately, by WhenFirstFrameShown. The arguments, early exit code and exit handlers are
 * kept in file-level variables, of which only the handler list is guarded by a mutex.
 */
#include "Program.h"

#include "App.h"
#include "AppConfig.h"
#include "Net/NetworkUtil.h"
#include "Config.h"
#include "Log.h"
#include "Platform/MacNative.h"
#include "Platform/PlatformPaths.h"
#include "Remote/CoreRemote.h"
#include "Remote/CoreClipboard.h"
#include "Remote/CoreDialog.h"
#include "Remote/NativeCore.h"
#include "Remote/Parsec.h"
#include "Updater/Updater.h"

#include <QQuickStyle>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace HDS::Client {

namespace {

std::mutex g_exitMutex;
std::vector<std::function<void()>> g_onExit;
int g_earlyExitCode = 0;
std::terminate_handler g_previousTerminate = nullptr;
std::vector<std::string> g_args;

constexpr const char* kDeprecatedLoginText =
    "HalvoraDesk đã hỗ trợ thuê nhiều máy cùng lúc bằng một tài khoản. Vui lòng bỏ các tham số -u và -p để không hiện lại thông báo này.";
constexpr const char* kEmulationText =
    "Bạn đang chạy bản x64 trên máy Mac chip Apple (qua Rosetta). Vui lòng dùng bản Apple Silicon (arm64) để có hiệu năng tốt nhất. Nhấn OK để tiếp tục.";

// Writes the log entry and closes the log before opening the message box, so the error is on
// record even if the box fails or is never answered. A terminate handler must not return, hence
// the abort.
[[noreturn]] void onTerminate()
{
    try {
        const std::string text = Program::UnhandledErrorText(std::current_exception());
        Log::Error("{0}", text);
        Log::Shutdown();
        CoreDialog::Core_ShowMessageBox(32, Program::Name, text);
    } catch (...) {
        // Showing the message must never hide the original failure.
    }
    std::abort();
}

} // namespace

const std::string& Program::DataDir()
{
    // Worked out once, on first use, and then fixed for the process. A base of "/a" gives "/a/"
    // plus Name, "/a/" gets no second slash, and an empty base leaves a path relative to the
    // working directory. An error in creating the folder is dropped, so the returned path may not
    // exist.
    static const std::string dir = [] {
        const std::string base = Platform::PlatformPaths::UserDataFolder();
        std::string d;
        if (base.empty()) d = Name;
        else if (base.back() == '/') d = base + Name;
        else d = base + "/" + Name;
        std::error_code ec;
        std::filesystem::create_directories(d, ec);
        return d;
    }();
    return dir;
}

std::string Program::BaseDir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Where the link cannot be read, the current directory stands in, and the change of directory
    // in WhenInit then has no effect.
    if (ec) return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

bool Program::ParseArg(const std::vector<std::string>& args, std::string_view name, std::string& value)
{
    // The bound leaves out the last argument, which has no value after it: {"-u", "x"} yields "x",
    // while {"-u"} alone is not found and clears value. The first match wins, and whatever follows
    // the name is taken, even another option.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == name) {
            value = args[i + 1];
            return true;
        }
    }
    value.clear();
    return false;
}

// {"-u", "bob", "-q"} becomes "-u, ***, -q": the option names stay readable.
std::string Program::ArgsForLog(const std::vector<std::string>& args)
{
    std::string out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        // The deprecated login options carry a password: never write it.
        const bool masked = i > 0 && (args[i - 1] == "-u" || args[i - 1] == "-p");
        out += masked ? "***" : args[i];
    }
    return out;
}

// Either the skip setting or a -q argument silences the warning.
bool Program::ShouldWarnEmulation(const std::vector<std::string>& args, bool underEmulation, bool skipOsCheck)
{
    if (!underEmulation || skipOsCheck) return false;
    for (const auto& a : args)
        if (a == "-q") return false;
    return true;
}

const std::vector<std::string>& Program::Args() { return g_args; }

void Program::SetArgs(std::vector<std::string> args) { g_args = std::move(args); }

int Program::EarlyExitCode() { return g_earlyExitCode; }

void Program::add_OnExit(std::function<void()> handler)
{
    std::lock_guard lock(g_exitMutex);
    g_onExit.push_back(std::move(handler));
}

std::string Program::UnhandledErrorText(std::exception_ptr error)
{
    if (error) {
        // An exception_ptr can be inspected only by rethrowing it; the nested handlers then tell
        // standard exceptions, which carry a text, from other types.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return std::string("Lỗi không xác định (1): ") + e.what();
        } catch (...) {
            return "Lỗi không xác định (2): ";
        }
    }
    return "Lỗi không xác định (2): ";
}

bool Program::Startup(const std::vector<std::string>& args)
{
    std::string value;
    // Packaging mode needs no window: false makes Main return the code set here, 0 for success and
    // 1 for failure, without running WhenInit or WhenExit.
    if (ParseArg(args, "--package", value)) {
        g_earlyExitCode = Updater::CreateUpdatePackage(QString::fromStdString(value)) ? 0 : 1;
        return false;
    }

    // The setting is looked up only under Rosetta, because the first test short-circuits.
    if (MacNative::IsRunningUnderRosetta()
        && ShouldWarnEmulation(args, true, AppConfig::GetBool(QStringLiteral("skip_os_check"), false))) {
        Log::Warn("Running the x64 build under Rosetta 2 on Apple Silicon.");
        MacNative::ShowWarning(Name, kEmulationText);
    }

    ::setenv("RTSSHooksCompatibility", "0", 1);

    // The values are not used; the options only trigger the notice, and start-up goes on.
    if (ParseArg(args, "-u", value) || ParseArg(args, "-p", value)) {
        Log::Warn("Found deprecated login parameters -u/-p");
        CoreDialog::Core_ShowMessageBox(32, Name, kDeprecatedLoginText);
    }
    return true;
}

void Program::InstallUnhandledErrorHandler()
{
    // Repeated calls install the handler once, so g_previousTerminate cannot end up holding
    // onTerminate itself.
    static std::once_flag once;
    std::call_once(once, [] { g_previousTerminate = std::set_terminate(onTerminate); });
}

void Program::WhenInit()
{
    std::error_code ec;
    // From here on, relative paths resolve against the executable's folder instead of the place
    // the program was launched from.
    std::filesystem::current_path(BaseDir(), ec);
    Config::Load();
    // The native library starts after the first frame (WhenFirstFrameShown).
    CoreClipboard::AttachToRemote();
    // Ping watches own threads; they end before the library stops.
    add_OnExit(&NetworkUtil::Stop);
    InstallUnhandledErrorHandler();
}

bool Program::WhenFirstFrameShown()
{
    // A failed start is logged and reported as false instead of leaving as an exception, so the
    // caller decides how to go on.
    try {
        Parsec::Init();
        Log::Info("Streaming library started");
        return true;
    } catch (const std::exception& e) {
        Log::Error(e, "Cannot start the streaming library");
        return false;
    }
}

void Program::WhenExit()
{
    // A running attempt is cancelled and awaited and the stream's jobs stop
    // before any module shuts down, so that nothing calls the library after
    // Sdk_Uninit.
    try {
        CoreRemote::Shutdown();
    } catch (...) {
    }
    std::vector<std::function<void()>> handlers;
    {
        // The list is copied and the lock released before the handlers run: one that calls
        // add_OnExit would otherwise deadlock on the mutex. A handler added that late is not in
        // the copy and does not run. The order is that of registration.
        std::lock_guard lock(g_exitMutex);
        handlers = g_onExit;
    }
    for (auto& h : handlers) {
        try {
            if (h) h();
        } catch (...) {
            // One failing handler must not keep the others from running.
        }
    }
    // Saving follows the handlers, and a failure here must not keep the library from being shut
    // down below.
    try {
        Config::Save();
    } catch (...) {
    }
    // A program closed before its first frame never loaded the library.
    if (!NativeCore::LoadedPath().empty()) Parsec::PInvoke::Sdk_Uninit();
}

int Program::Main(int argc, char** argv)
{
    std::vector<std::string> args;
    // Starts at 1 to leave out the program name.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    SetArgs(args);

    Log::Info("Program started with args: [{0}]", ArgsForLog(args));
    if (!Startup(args)) {
        const int code = g_earlyExitCode;
        Log::Shutdown();
        return code;
    }
    WhenInit();

    int code = 0;
    {
        // The inner block destroys the App before WhenExit runs, so the handlers and the library
        // shutdown find no App object alive.
        App::ConfigureToolkit();
        App app(argc, argv);
        app.Initialize();
        app.OnFrameworkInitializationCompleted();
        code = app.exec();
        app.Teardown();
    }

    WhenExit();
    Log::Info("Program exited with code: {0}", code);
    // The log closes last, after the exit code is written.
    Log::Shutdown();
    return code;
}

} // namespace HDS::Client
