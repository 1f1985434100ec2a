// HalvoraDesk-installer: started by HalvoraDesk with a verified update staged;
// see UpdateInstaller.h.

#include "Updater/UpdateInstaller.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// HALVORADESK_INSTALLER_FAULT="kill:N" ends the installer by SIGKILL at its
// N-th step, "fail:N" makes that step fail; several are joined by commas. The
// crash tests cut the install at every step this way.
void InstallFaults(const char* spec)
{
    if (!spec || !*spec) return;
    int killAt = 0, failAt = 0;
    std::string text = spec;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.rfind("kill:", 0) == 0) killAt = std::atoi(item.c_str() + 5);
        else if (item.rfind("fail:", 0) == 0) failAt = std::atoi(item.c_str() + 5);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    HDS::Client::UpdateInstaller::SetStepHook([killAt, failAt](int step, const char* what) {
        if (step == killAt) ::raise(SIGKILL);
        if (step == failAt) throw std::runtime_error(std::string("injected failure after step ") + std::to_string(step) + " (" + what + ")");
    });
}

} // namespace

int main(int argc, char** argv)
{
    HDS::Client::UpdateInstaller::Options options;
    if (!HDS::Client::UpdateInstaller::ParseArgs(argc, argv, options)) {
        std::fprintf(stderr, "usage: HalvoraDesk-installer PID STAGING APPDIR PROGRAM LOGFILE [--record FILE] [--version TEXT] [--build TEXT]\n");
        return HDS::Client::UpdateInstaller::BadArguments;
    }
    InstallFaults(std::getenv("HALVORADESK_INSTALLER_FAULT"));
    return HDS::Client::UpdateInstaller::Run(options);
}
