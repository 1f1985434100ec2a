#pragma once
// What became of the last installation the installer ran, kept in the data
// root so that the next start of the program knows: a failed build is not
// downloaded again, its reason is shown once, and a package that did not
// bring the build it announced is not installed over and over. Written by
// the installer program (no Qt there) and read by the program.
//
// The file is a few "key value" lines; values are escaped so that any text
// fits on one line. It is replaced atomically.

#include <optional>
#include <string>
#include <string_view>

namespace HDS::Client {

struct InstallRecord {
    enum class Outcome { Installed, Failed };

    Outcome outcome = Outcome::Failed;
    // The manifest's version and build that the installation was for (either
    // may be missing from a manifest).
    std::optional<std::string> version;
    std::optional<std::string> build;
    // Why it failed, for the user.
    std::string reason;
    // The reason has been shown once.
    bool shown = false;

    // The file's name in the data root.
    static constexpr const char* FileName = "update-install.txt";

    // Nothing when the file is missing or unreadable.
    static std::optional<InstallRecord> Read(const std::string& path);
    // Replaces the file (a temporary file, synced, renamed over it); false on failure.
    bool Write(const std::string& path) const;

    // True when the record is about the update with this version and build.
    bool Names(const std::optional<std::string>& v, const std::optional<std::string>& b) const
    {
        return version == v && build == b;
    }

    // One-line text form shared with the installer's journal: '%', control
    // characters and DEL become %XX.
    static std::string Escape(std::string_view text);
    // Nothing for a malformed %XX.
    static std::optional<std::string> Unescape(std::string_view text);
};

} // namespace HDS::Client
