#pragma once
// What the splash screen needs of the self-updater: ask whether an update is
// offered, then download and install it with progress reports. Which versions
// count as an update and whether a package is authentic are the updater's to
// decide, not the caller's.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace HDS::Client {

class UpdateSource {
public:
    virtual ~UpdateSource() = default;
    // True when the update hosts offer another version or build. Throws on failure.
    virtual QCoro::Task<bool> CheckUpdate() = 0;
    // Calls progress with whole percentages (from any thread); installing
    // ends the process. Throws on failure.
    virtual QCoro::Task<void> DownloadAndInstallUpdate(std::function<void(int)> progress) = 0;
    // Why the last installation failed, once: the next call gives nothing.
    virtual std::optional<QString> TakeInstallNotice() { return std::nullopt; }

    // The updater of this build.
    static std::shared_ptr<UpdateSource> Default();
};

} // namespace HDS::Client
