// HalvoraDesk-installer: started by HalvoraDesk with a verified update staged;
// see UpdateInstaller.h.

#include "Updater/UpdateInstaller.h"

#include <cstdio>

int main(int argc, char** argv)
{
    HDS::Client::UpdateInstaller::Options options;
    if (!HDS::Client::UpdateInstaller::ParseArgs(argc, argv, options)) {
        std::fprintf(stderr, "usage: HalvoraDesk-installer PID STAGING APPDIR PROGRAM LOGFILE\n");
        return HDS::Client::UpdateInstaller::BadArguments;
    }
    return HDS::Client::UpdateInstaller::Run(options);
}
