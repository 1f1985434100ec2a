// A stand-in for the splash screen's road, run from a staged application
// folder by the end-to-end update test: start like the program, check for an
// update, download and install it with progress on standard output, and leave
// through the program's normal exit.

#include "Core/Log.h"
#include "App/Program.h"
#include "Updater/Updater.h"

#include <QCoreApplication>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace HDS::Client;

namespace {

int g_failure = 0;

QCoro::Task<void> SplashRoad()
{
    try {
        const bool update = co_await Updater::CheckUpdate();
        std::printf("update %d\n", update ? 1 : 0);
        std::fflush(stdout);
        if (!update) {
            QCoreApplication::quit();
            co_return;
        }
        co_await Updater::DownloadAndInstallUpdate([](int percent) {
            std::printf("progress %d\n", percent);
            std::fflush(stdout);
        });
        std::printf("error: the installation came back\n");
        g_failure = 4;
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        g_failure = 3;
    }
    std::fflush(stdout);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    Program::SetArgs(args);
    Log::Info("Update driver started");
    Program::WhenInit();
    int code = 0;
    {
        QCoreApplication app(argc, argv);
        QCoro::Task<void> road;
        QTimer::singleShot(0, &app, [&] { road = SplashRoad(); });
        code = app.exec();
    }
    Program::WhenExit();
    if (g_failure) code = g_failure;
    Log::Info("Program exited with code: {0}", code);
    Log::Shutdown();
    return code;
}
