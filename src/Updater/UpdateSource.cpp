#include "Updater/UpdateSource.h"

#include "Log.h"

#include <stdexcept>

namespace HDS::Client {

std::shared_ptr<UpdateSource> UpdateSource::Default() { return std::make_shared<UnavailableUpdateSource>(); }

QCoro::Task<bool> UnavailableUpdateSource::CheckUpdate()
{
    Log::Info(Message);
    co_return false;
}

QCoro::Task<void> UnavailableUpdateSource::DownloadAndInstallUpdate(std::function<void(int)>)
{
    throw std::runtime_error(Message);
    co_return;
}

} // namespace HDS::Client
