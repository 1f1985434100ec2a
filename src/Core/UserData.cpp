/*
 * Works out the data root and this instance's profile folder, each once in a function-local
 * static, so later changes to their sources have no effect in a running process.
 */
#include "Core/UserData.h"

#include "Core/AppInstance.h"
#include "Core/DataFile.h"
#include "Core/AppPaths.h"

#include <QDir>

namespace HDS::Client {

QString UserData::RootDir()
{
    static const QString root = QString::fromStdString(AppPaths::DataDir());
    return root;
}

QString UserData::ProfileDirFor(const QString& root, const QString& profile, int slot)
{
    const QString profiles = DataFile::Join(root, QStringLiteral("profiles"));
    // A name takes precedence over the slot. With root /d, the name "work" gives /d/profiles/work,
    // slot 0 gives /d and slot 2 gives /d/profiles/2.
    if (!profile.isEmpty()) return DataFile::Join(profiles, profile);
    if (slot == 0) return root;
    return DataFile::Join(profiles, QString::number(slot));
}

QString UserData::ProfileDir()
{
    static const QString dir = [] {
        const QString profile = AppInstance::ProfileName();
        const QString d = ProfileDirFor(RootDir(), profile, profile.isEmpty() ? AppInstance::GetCurrentId() : 0);
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

} // namespace HDS::Client
