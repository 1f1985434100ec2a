#pragma once
// The installer program's work, shipped beside HalvoraDesk as
// HalvoraDesk-installer: it waits until the program that started it has
// exited, puts every staged file in place, starts the program again (the new
// one, or the old after a rollback), removes the staging folder, leaves a
// record of the outcome for the program and logs each step. It uses no Qt
// and runs on its own.
//
// Replacing is all or nothing, and stays so when the installer is killed at
// any point: before the program's folder is touched, a journal naming every
// file is written into the staging folder and synced. The new files are first
// written beside their targets under temporary names; then each old file is
// kept under a second name by a hard link (the target itself never moves
// away), then each new file is renamed over its target, so at every instant
// every target is wholly old or wholly new. The next start of the installer
// or of the program reads a journal left behind and finishes the install (once
// every new file was in place beside its target) or undoes it.
//
// Command line: HalvoraDesk-installer PID STAGING APPDIR PROGRAM LOGFILE
//               [--record FILE] [--version TEXT] [--build TEXT]

#include <chrono>
#include <functional>
#include <optional>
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
        // Where the outcome is recorded (InstallRecord); empty: nowhere.
        std::string recordFile;
        // The manifest's version and build being installed.
        std::optional<std::string> version;
        std::optional<std::string> build;
        std::chrono::milliseconds waitLimit{60'000};
    };

    enum Result { Installed = 0, RolledBack = 1, ProgramStillRunning = 2, BadArguments = 3, Busy = 4, NothingStaged = 5 };

    // The text recorded when the program did not exit in time.
    static constexpr const char* StillRunningReason
        = "The update could not be installed because the program was still running.";

    // The text recorded for a failed install, from the failure's own text.
    static std::string FailureText(const std::string& what);

    // The journal's name in the staging folder; names beginning with it are
    // the installer's own and never installed.
    static constexpr const char* JournalName = ".halvoradesk-install";

    // The whole installation; the exit code of the installer.
    static int Run(const Options& options);
    // Parses the command line; false on a wrong one.
    static bool ParseArgs(int argc, char** argv, Options& options);

    // True once the process has exited (or never existed); false when it
    // still runs after the limit.
    static bool WaitForExit(pid_t pid, std::chrono::milliseconds limit);

    // Puts every file under `staging` into `appDir`, all or nothing, with the
    // journal described above. Throws std::runtime_error after putting the
    // old files back.
    static void ReplaceFiles(const std::string& staging, const std::string& appDir, std::vector<std::string>* log = nullptr,
                             const std::optional<std::string>& version = std::nullopt,
                             const std::optional<std::string>& build = std::nullopt);

    // What Recover did with a journal left in a staging folder.
    struct Recovery {
        enum Kind {
            NoJournal,   // nothing was interrupted (or it was for another folder)
            Finished,    // the new files are in place
            Undone,      // interrupted before every new file was ready: the old files stay
            Failed,      // the install had failed (or failed now): the old files are back
            Unreadable,  // a journal that cannot be read; nothing was touched
        };
        Kind kind = NoJournal;
        std::string reason; // Failed: why
        std::optional<std::string> version;
        std::optional<std::string> build;
    };
    // Finishes or undoes an install into `appDir` interrupted in `staging`.
    // The caller holds the staging folder's lock.
    static Recovery Recover(const std::string& staging, const std::string& appDir);

    // Takes the staging folder's lock, which a running installer holds for
    // its whole run; -1 when another process holds it or the folder is
    // missing. Close the descriptor to release it.
    static int LockStaging(const std::string& staging);
    // Removes a staging folder so that no part of it can be taken for a
    // staged update again: it is renamed aside first.
    static void RemoveStaging(const std::string& staging);

    // Called after every step that changes the disk (a write, link, rename,
    // removal or sync), numbered from 1; the crash tests end the process
    // there. Setting a hook restarts the count.
    static void SetStepHook(std::function<void(int step, const char* what)> hook);

    // The mode of a new file: 0755 when it starts with an ELF header or "#!",
    // else 0644.
    static mode_t NewFileMode(const std::string& path);
    // Starts the program in a session of its own, its output appended to the
    // log file; the installer does not wait for it.
    static pid_t StartDetached(const std::string& program, const std::string& logFile);
};

} // namespace HDS::Client
