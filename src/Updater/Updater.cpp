#include "Updater.h"

#include "Log.h"

namespace HDS::Client {

bool Updater::CreateUpdatePackage(const QString& outputDir)
{
    // The self-updater is not part of this build yet; say so rather than
    // pretend a package was written.
    Log::Error("Package building is not available in this build; nothing was written to {0}", outputDir);
    return false;
}

} // namespace HDS::Client
