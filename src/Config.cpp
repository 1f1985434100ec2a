#include "Config.h"

#include "Log.h"

namespace HDS::Client {

// The settings file itself comes with the user-settings work; until then the
// program runs on its defaults and says so.
void Config::Load() { Log::Debug("User settings: config.dat is not read by this build, defaults in use"); }
void Config::Save() { Log::Debug("User settings: config.dat is not written by this build"); }

} // namespace HDS::Client
