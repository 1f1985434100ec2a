#pragma once
// The installer program's work, shipped beside HalvoraDesk as
// HalvoraDesk-installer: it waits until the program that started it has
// exited, puts every staged file in place (each through a temporary file in
// its own folder and a rename), keeps the old files until all are in place
// and puts them back at the first failure, then starts the program again
// (the new one, or the old after a rollback), removes the staging folder and
// logs each step. It uses no Qt and runs on its own.
//
// Command line: HalvoraDesk-installer PID STAGING APPDIR PROGRAM LOGFILE

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace HDS::Client {

class UpdateInstaller {
public:
    struct Options {
        pid_t pid = 0;
        std::string staging;
        std::string appDir;
        std::string program;
        std::string logFile;
        std::chrono::milliseconds waitLimit{60'000};
    };

    enum Result { Installed = 0, RolledBack = 1, ProgramStillRunning = 2, BadArguments = 3 };

    // The whole installation; the exit code of the installer.
    static int Run(const Options& options);
    // Parses the command line; false on a wrong one.
    static bool ParseArgs(int argc, char** argv, Options& options);

    // True once the process has exited (or never existed); false when it
    // still runs after the limit.
    static bool WaitForExit(pid_t pid, std::chrono::milliseconds limit);
    // Puts every file under `staging` into `appDir`; all or nothing. Throws
    // std::runtime_error after putting the old files back.
    static void ReplaceFiles(const std::string& staging, const std::string& appDir, std::vector<std::string>* log = nullptr);
    // The mode of a new file: 0755 when it starts with an ELF header or "#!",
    // else 0644.
    static mode_t NewFileMode(const std::string& path);
    // Starts the program in a session of its own, its output appended to the
    // log file; the installer does not wait for it.
    static pid_t StartDetached(const std::string& program, const std::string& logFile);
};

} // namespace HDS::Client
