/*
 * Connects the UpdateSource interface to the static functions of Updater: its one implementation
 * holds no state and passes each call on, turning the install notice from UTF-8 text into a
 * QString and letting exceptions through to the caller.
 */
#include "Updater/UpdateSource.h"

#include "Updater/Updater.h"

namespace HDS::Client {

namespace {

// The program's own self-updater.
class ProgramUpdateSource final : public UpdateSource {
public:
    QCoro::Task<bool> CheckUpdate() override { return Updater::CheckUpdate(); }
    QCoro::Task<void> DownloadAndInstallUpdate(std::function<void(int)> progress) override
    {
        return Updater::DownloadAndInstallUpdate(std::move(progress));
    }
    std::optional<QString> TakeInstallNotice() override
    {
        const std::optional<std::string> notice = Updater::TakeInstallNotice();
        if (!notice) return std::nullopt;
        return QString::fromStdString(*notice);
    }
};

} // namespace

std::shared_ptr<UpdateSource> UpdateSource::Default() { return std::make_shared<ProgramUpdateSource>(); }

} // namespace HDS::Client
