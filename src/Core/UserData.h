#pragma once
// The folders the program keeps for the user: the data root and the profile
// folder of this instance.

#include <QString>

namespace HDS::Client {

class UserData {
public:
    // The data root: the same folder as AppPaths::DataDir(), created at first use.
    static QString RootDir();
    // The folder of this instance's config.dat, fixed at first use: the named
    // profile's folder, else the data root for slot 0, else profiles/{slot}.
    static QString ProfileDir();

    // The profile folder for a checked profile name (empty for none) and a slot.
    static QString ProfileDirFor(const QString& root, const QString& profile, int slot);
};

} // namespace HDS::Client
