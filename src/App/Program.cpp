#include "App/Program.h"

#include "App/App.h"
#include "Core/AppConfig.h"
#include "Core/AppPaths.h"
#include "Core/ExitHandlers.h"
#include "Net/NetworkUtil.h"
#include "Core/Config.h"
#include "Core/CredentialStore.h"
#include "Core/Log.h"
#include "Core/MachineSpec.h"
#include "Platform/MacNative.h"
#include "Remote/CoreRemote.h"
#include "Remote/CoreClipboard.h"
#include "Remote/CoreDialog.h"
#include "Remote/NativeCore.h"
#include "Remote/Parsec.h"
#include "RemoteCopy/FileReceiver.h"
#include "Updater/Updater.h"
#include "Views/Shell/MessageBox.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace HDS::Client {

namespace {

int g_earlyExitCode = 0;
std::terminate_handler g_previousTerminate = nullptr;

constexpr const char* kDeprecatedLoginText =
    "HalvoraDesk đã hỗ trợ thuê nhiều máy cùng lúc bằng một tài khoản. Vui lòng bỏ các tham số -u và -p để không hiện lại thông báo này.";
constexpr const char* kMainWindowMissingText =
    "Không thể mở cửa sổ chính của HalvoraDesk, vui lòng cài đặt lại ứng dụng.";
constexpr const char* kEmulationText =
    "Bạn đang chạy bản x64 trên máy Mac chip Apple (qua Rosetta). Vui lòng dùng bản Apple Silicon (arm64) để có hiệu năng tốt nhất. Nhấn OK để tiếp tục.";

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

const std::string& Program::DataDir() { return AppPaths::DataDir(); }

std::string Program::BaseDir() { return AppPaths::BaseDir(); }

bool Program::ParseArg(const std::vector<std::string>& args, std::string_view name, std::string& value)
{
    return AppPaths::ParseArg(args, name, value);
}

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

bool Program::ShouldWarnEmulation(const std::vector<std::string>& args, bool underEmulation, bool skipOsCheck)
{
    if (!underEmulation || skipOsCheck) return false;
    for (const auto& a : args)
        if (a == "-q") return false;
    return true;
}

const std::vector<std::string>& Program::Args() { return AppPaths::Args(); }

void Program::SetArgs(std::vector<std::string> args) { AppPaths::SetArgs(std::move(args)); }

int Program::EarlyExitCode() { return g_earlyExitCode; }

void Program::add_OnExit(std::function<void()> handler) { ExitHandlers::Add(std::move(handler)); }

void Program::ClearOnExitForTesting() { ExitHandlers::ClearForTesting(); }

bool Program::HasDisplay()
{
#if defined(__APPLE__)
    return true;
#else
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0);
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform.isEmpty()) return x11 || wayland;
    if (platform == QLatin1String("xcb")) return x11;
    if (platform.startsWith(QLatin1String("wayland"))) return wayland;
    // offscreen, minimal, vnc and the like show nothing to the person at hand.
    return false;
#endif
}

void Program::ReportMissingLibrary(const std::string& reason, int argc, char** argv)
{
    Log::Error("The streaming library cannot be loaded: {0}", reason);
    const QString text = QStringLiteral("Không thể tải thư viện %1 của HalvoraDesk, vui lòng cài đặt lại ứng dụng.\n\n%2")
                             .arg(QString::fromStdString(NativeCore::LibraryFileName()), QString::fromStdString(reason));
    if (HasDisplay()) {
        App::ConfigureToolkit();
        QGuiApplication app(argc, argv);
        App::ApplyLook();
        MessageBox::ShowAlone(text, MessageBoxIcon::Error);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", Name, text.toLocal8Bit().constData());
    std::fflush(stderr);
}

std::string Program::UnhandledErrorText(std::exception_ptr error)
{
    if (error) {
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
    if (ParseArg(args, "--package", value)) {
        g_earlyExitCode = Updater::CreateUpdatePackage(QString::fromStdString(value)) ? 0 : 1;
        return false;
    }

    if (MacNative::IsRunningUnderRosetta()
        && ShouldWarnEmulation(args, true, AppConfig::GetBool(QStringLiteral("skip_os_check"), false))) {
        Log::Warn("Running the x64 build under Rosetta 2 on Apple Silicon.");
        MacNative::ShowWarning(Name, kEmulationText);
    }

    ::setenv("RTSSHooksCompatibility", "0", 1);

    if (ParseArg(args, "-u", value) || ParseArg(args, "-p", value)) {
        Log::Warn("Found deprecated login parameters -u/-p");
        CoreDialog::Core_ShowMessageBox(32, Name, kDeprecatedLoginText);
    }
    return true;
}

void Program::InstallUnhandledErrorHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { g_previousTerminate = std::set_terminate(onTerminate); });
}

void Program::WhenInit()
{
    std::error_code ec;
    std::filesystem::current_path(BaseDir(), ec);
    Config::Load();
    // The graphics lookup runs a system tool that may take seconds: it starts
    // now, in the background, so the first sign-in finds it done.
    MachineSpec::GpuLookup();
    Parsec::Init();
    CoreClipboard::AttachToRemote();
    // Folders of earlier receives that are a day old go, off the UI thread.
    (void)QtConcurrent::run([] { RemoteCopy::FileReceiver::RemoveOldReceives(RemoteCopy::FileReceiver::ReceiveRoot(),
                                                                       QDateTime::currentDateTimeUtc()); });
    // Ping watches own threads; they end before the library stops.
    add_OnExit(&NetworkUtil::Stop);
    InstallUnhandledErrorHandler();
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
    ExitHandlers::RunAll();
    // Its thread ends before the process does; a call still out ends as
    // unavailable.
    CredentialStore::Shutdown();
    try {
        Config::Save();
    } catch (...) {
    }
    // A library that never loaded has nothing to stop.
    if (!NativeCore::LoadedPath().empty()) Parsec::PInvoke::Sdk_Uninit();
}

int Program::Main(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    SetArgs(args);

    Log::Info("Program started with args: [{0}]", ArgsForLog(args));
    // An update installation cut off midway is finished or undone before
    // anything else is loaded from the program's folder.
    Updater::RecoverInterruptedInstallAtStart(argv);
    int code = 0;
    try {
        if (!Startup(args)) {
            code = g_earlyExitCode;
            Log::Shutdown();
            return code;
        }
        // The streaming library is mapped and bound on a thread of its own
        // while the settings load; its start in WhenInit waits for it. One
        // that cannot load is left to that start, which reports it.
        std::jthread preload([] {
            try {
                (void)NativeCore::Handle();
            } catch (const NativeCoreError&) {
            }
        });
        WhenInit();
    } catch (const NativeCoreError& e) {
        // Without the streaming library there is nothing to run: say why and
        // leave the usual way, with the settings saved and the log closed.
        ReportMissingLibrary(e.what(), argc, argv);
        code = NativeLibraryMissingExitCode;
    }

    if (code == 0) {
        App::ConfigureToolkit();
        App app(argc, argv);
        app.Initialize();
        app.OnFrameworkInitializationCompleted();
        // Without its main window nothing could end the program (not even a
        // termination request, which closes that window): it says why and
        // stops. A message box would need the same Qt Quick that failed.
        if (app.HasMainWindow()) {
            code = app.exec();
        } else {
            std::fprintf(stderr, "%s: %s\n", Name, kMainWindowMissingText);
            std::fflush(stderr);
            code = MainWindowMissingExitCode;
        }
        app.Teardown();
    }

    WhenExit();
    Log::Info("Program exited with code: {0}", code);
    Log::Shutdown();
    return code;
}

} // namespace HDS::Client
