// A stand-in for the program, run from a staged application folder by the
// end-to-end update tests: it starts like the program (recovering an
// interrupted installation first) and takes the splash screen's road through
// the real splash controller and updater, writing on standard output what the
// screen would show: "update 0|1" after the check, "progress N" for each
// report, "box: TEXT" for each warning box, "finished" when the next screen
// would come. It leaves through the program's normal exit.

#include "App/Program.h"
#include "Core/Log.h"
#include "Updater/UpdateSource.h"
#include "Updater/Updater.h"
#include "ViewModels/SplashController.h"

#include <QCoreApplication>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <memory>
#include <mutex>

using namespace HDS::Client;

namespace {

std::mutex g_out;

void Say(const std::string& line)
{
    std::lock_guard lock(g_out);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The program's own updater, saying what it does.
class SayingSource final : public UpdateSource {
public:
    QCoro::Task<bool> CheckUpdate() override
    {
        auto check = m_real->CheckUpdate();
        const bool update = co_await std::move(check);
        Say(std::string("update ") + (update ? "1" : "0"));
        co_return update;
    }
    QCoro::Task<void> DownloadAndInstallUpdate(std::function<void(int)> progress) override
    {
        std::function<void(int)> saying = [progress](int percent) {
            Say("progress " + std::to_string(percent));
            if (progress) progress(percent);
        };
        auto download = m_real->DownloadAndInstallUpdate(std::move(saying));
        co_await std::move(download);
    }
    std::optional<QString> TakeInstallNotice() override { return m_real->TakeInstallNotice(); }

private:
    std::shared_ptr<UpdateSource> m_real = UpdateSource::Default();
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    Program::SetArgs(args);
    Log::Info("Update driver started");
    Updater::RecoverInterruptedInstallAtStart(argv);
    Program::WhenInit();
    int code = 0;
    {
        QCoreApplication app(argc, argv);
        SplashController::Options options;
        options.updater = std::make_shared<SayingSource>();
        options.showFailure = [](QString text) -> QCoro::Task<void> {
            Say("box: " + text.toStdString());
            co_return;
        };
        options.onFinished = [] {
            Say("finished");
            QCoreApplication::quit();
        };
        SplashController splash(std::move(options));
        QTimer::singleShot(0, &app, [&] { splash.Load(); });
        code = app.exec();
    }
    Program::WhenExit();
    Log::Info("Program exited with code: {0}", code);
    Log::Shutdown();
    return code;
}
