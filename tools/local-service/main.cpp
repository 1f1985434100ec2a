// hds-local-service: the rental service on this machine, for trying the
// program by hand (scripts/run starts it) and for end-to-end tests.

#include "LocalService.h"
#include "ServiceLog.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>

using namespace HDS::LocalService;

int main(int argc, char** argv)
{
    const auto parsed = ServiceOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::cerr << "hds-local-service: " << parsed.error << "\n" << ServiceOptions::Usage;
        return 2;
    }
    const ServiceOptions& options = *parsed.options;

    // SIGINT and SIGTERM are taken by sigwait below; every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Room for the connections the servers may hold at once (each caps its
    // own); past the limit they pause their accepts until descriptors free.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 8192 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    LocalService service(options);
    try {
        service.Start();
    } catch (const std::exception& e) {
        ServiceLog::Warn(std::string("Cannot start: ") + e.what());
        return 1;
    }

    if (!options.clientConfig.empty()) {
        const std::string tmp = options.clientConfig + ".tmp";
        std::ofstream out(tmp, std::ios::trunc);
        out << service.ClientConfig();
        out.close();
        if (!out || std::rename(tmp.c_str(), options.clientConfig.c_str()) != 0) {
            ServiceLog::Warn("Cannot write " + options.clientConfig);
            return 1;
        }
    }

    std::printf("hds-local-service ready\n");
    std::printf("  API         %s\n", service.ApiUrl().c_str());
    std::printf("  signalling  wss://%s\n", service.SignalHost().c_str());
    std::printf("  relay       %s\n", service.RelayUrl().c_str());
    std::printf("  STUN        %s\n", service.StunServers().c_str());
    std::printf("  local CA    %s\n", service.CaFile().c_str());
    std::printf("  accounts (user name / password):\n");
    for (const auto& a : ServiceState::DefaultAccounts()) std::printf("    %-8s / %-13s %s\n", a.username, a.password, a.note);
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    ServiceLog::Info(sig == SIGINT ? "Interrupted: stopping" : "Terminated: stopping");
    service.Stop();
    return 0;
}
