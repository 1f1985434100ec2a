#pragma once
// The process's entry and life cycle: command line, one-time initialisation,
// the UI run until the main window closes, and the orderly shutdown.

#include "Core/AppPaths.h"

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace HDS::Client {

class Program {
public:
    static constexpr const char* Name = AppPaths::ProductName;
    // The exit code when the streaming library cannot be loaded.
    static constexpr int NativeLibraryMissingExitCode = 2;
    // The exit code when the main window cannot be made (its QML does not
    // load: a broken install).
    static constexpr int MainWindowMissingExitCode = 3;

    static int Main(int argc, char** argv);
    // Command-line handling before the UI; false means the process stops now
    // with EarlyExitCode().
    static bool Startup(const std::vector<std::string>& args);
    static void WhenInit();
    static void WhenExit();

    // Looks at positions 0 to n-2; at the first argument equal to name returns
    // true with the next argument as the value.
    static bool ParseArg(const std::vector<std::string>& args, std::string_view name, std::string& value);

    // The exit handlers (ExitHandlers) and the folders and command line
    // (AppPaths) live in the app core, where every layer reaches them.
    static void add_OnExit(std::function<void()> handler);
    // Forgets every exit handler (tests).
    static void ClearOnExitForTesting();

    // The command line without the program path, as Main received it; the
    // instance options (--profile, --pos) are read from it.
    static const std::vector<std::string>& Args();
    static void SetArgs(std::vector<std::string> args);

    // The data root: the platform's per-user data folder joined with the
    // product name, created at first use.
    static const std::string& DataDir();

    // The arguments as the start line shows them: joined by ", ", with the
    // values of the login options masked.
    static std::string ArgsForLog(const std::vector<std::string>& args);

    // True when the emulation alert must be shown.
    static bool ShouldWarnEmulation(const std::vector<std::string>& args, bool underEmulation, bool skipOsCheck);

    static int EarlyExitCode();

    // The folder of the running executable.
    static std::string BaseDir();

    // The texts of the messages for errors that nothing else caught.
    static std::string UnhandledErrorText(std::exception_ptr error);

    // Whether a message box can be shown to a person: a display to open a
    // window on, and a platform that shows windows.
    static bool HasDisplay();

private:
    static void InstallUnhandledErrorHandler();
    // Logs why the streaming library is missing and tells the user (a
    // message box, or standard error without a display).
    static void ReportMissingLibrary(const std::string& reason, int argc, char** argv);
};

} // namespace HDS::Client
