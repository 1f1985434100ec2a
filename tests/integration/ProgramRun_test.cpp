// Runs the built program as a person would and reads what it leaves behind.

#include "TestDirs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct RunResult {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString log;
    QString stderrText;
    QStringList logFiles;
};

class ProgramRun : public ::testing::Test {
protected:
    QTemporaryDir home;

    // No start-up update check: it would ask the built-in update hosts.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(dataRoot()));
        QFile ini(dataRoot() + "/config.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("no_update=1\n");
    }

    QProcessEnvironment env() const
    {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("XDG_DATA_HOME", home.path());
        e.insert("QT_QPA_PLATFORM", "offscreen");
        return e;
    }

    QString dataRoot() const { return home.path() + "/HalvoraDesk"; }

    QStringList logFiles() const { return QDir(dataRoot() + "/logs").entryList({"*.log"}, QDir::Files); }

    QString readLog() const
    {
        QString all;
        for (const QString& f : logFiles()) {
            QFile file(dataRoot() + "/logs/" + f);
            if (file.open(QIODevice::ReadOnly)) all += QString::fromUtf8(file.readAll());
        }
        return all;
    }

    // Starts the program; when stopAfterWindow is set, asks it to end (as a
    // session logout would) once the main window is up.
    RunResult start(const QStringList& args, bool stopAfterWindow, const QString& program = HDS::Test::BinDirQ() + QStringLiteral("/HalvoraDesk"))
    {
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted(10000));
        QString err;
        if (stopAfterWindow) {
            auto shown = [&] { return readLog().contains("Main window shown") || err.contains("Main window shown"); };
            for (int i = 0; i < 300 && !shown(); ++i) {
                p.waitForFinished(100);
                err += QString::fromUtf8(p.readAllStandardError());
            }
            EXPECT_TRUE(shown()) << readLog().toStdString() << err.toStdString();
            ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        }
        EXPECT_TRUE(p.waitForFinished(60000));
        RunResult r;
        r.exitCode = p.exitCode();
        r.status = p.exitStatus();
        r.log = readLog();
        r.stderrText = err + QString::fromUtf8(p.readAllStandardError());
        r.logFiles = logFiles();
        return r;
    }
};

const QString kStamp = "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}";

TEST_F(ProgramRun, WindowOpensAndClosingEndsWithCodeZero)
{
    const RunResult r = start({"-q"}, true);
    EXPECT_EQ(r.status, QProcess::NormalExit);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    ASSERT_EQ(r.logFiles.size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}T\\d{2}-\\d{2}-\\d{2}_p\\d+\\.log$").match(r.logFiles[0]).hasMatch());
    EXPECT_TRUE(QRegularExpression("^" + kStamp + " \\[INF\\] Program started with args: \\[-q\\]\\n").match(r.log).hasMatch()) << r.log.toStdString();
    EXPECT_TRUE(QRegularExpression(kStamp + " \\[INF\\] Program exited with code: 0\\n$").match(r.log).hasMatch()) << r.log.toStdString();
}

TEST_F(ProgramRun, DeprecatedLoginValuesAreNotLogged)
{
    const RunResult r = start({"-u", "alice", "-p", "hunter2"}, true);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.log.contains("Program started with args: [-u, ***, -p, ***]")) << r.log.toStdString();
    EXPECT_TRUE(r.log.contains("[WRN] Found deprecated login parameters -u/-p"));
    EXPECT_FALSE(r.log.contains("hunter2"));
    EXPECT_FALSE(r.log.contains("alice"));
    // Without a display the message box becomes a line on standard error.
    EXPECT_TRUE(r.stderrText.contains("Vui lòng bỏ các tham số -u và -p")) << r.stderrText.toStdString();
}

TEST_F(ProgramRun, PackageModeWritesBothFilesAndLogsOnlyTheStart)
{
    // A staged application folder, so the scan sees the program and its library only.
    QTemporaryDir app;
    ASSERT_TRUE(QFile::copy(HDS::Test::BinDirQ() + QStringLiteral("/HalvoraDesk"), app.path() + "/HalvoraDesk"));
    ASSERT_TRUE(QFile::copy(HDS::Test::BinDirQ() + QStringLiteral("/libcore.so"), app.path() + "/libcore.so"));
    QFile::setPermissions(app.path() + "/HalvoraDesk", QFile::permissions(HDS::Test::BinDirQ() + QStringLiteral("/HalvoraDesk")));
    QProcess p;
    p.setProcessEnvironment(env());
    p.setWorkingDirectory(home.path());
    p.start(app.path() + "/HalvoraDesk", {"--package", "out"});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // A relative output folder is taken from the folder the program started in.
    QFile manifest(home.path() + "/out/halvoradesk-client.json");
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    const QString json = QString::fromUtf8(manifest.readAll());
    EXPECT_TRUE(json.contains("\"HalvoraDesk\": {")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"libcore.so\": {")) << json.toStdString();
    EXPECT_TRUE(QFile::exists(home.path() + "/out/halvoradesk-client.zip"));
    const QString log = readLog();
    EXPECT_TRUE(log.contains("Program started with args: [--package, out]")) << log.toStdString();
    EXPECT_FALSE(log.contains("Main window shown"));
    EXPECT_FALSE(log.contains("Program exited with code"));
}

TEST_F(ProgramRun, MissingStreamingLibraryIsExplainedAndEndsTheUsualWay)
{
    // The program alone, without the library that normally sits beside it.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString program = bin.path() + "/HalvoraDesk";
    ASSERT_TRUE(QFile::copy(HDS::Test::BinDirQ() + QStringLiteral("/HalvoraDesk"), program));
    const RunResult r = start({"-q"}, false, program);
    EXPECT_EQ(r.status, QProcess::NormalExit);
    EXPECT_EQ(r.exitCode, 2) << r.stderrText.toStdString();
    // Without a display the message goes to standard error.
    EXPECT_TRUE(r.stderrText.contains("Không thể tải thư viện libcore.so")) << r.stderrText.toStdString();
    EXPECT_TRUE(r.log.contains("[ERR] The streaming library cannot be loaded: Cannot load the streaming library libcore.so"))
        << r.log.toStdString();
    EXPECT_TRUE(QRegularExpression(kStamp + " \\[INF\\] Program exited with code: 2\\n$").match(r.log).hasMatch())
        << r.log.toStdString();
    EXPECT_FALSE(r.log.contains("Main window shown"));
}

// A main window whose QML cannot load (here a broken Qt Quick module beside
// the program, which QML looks at first) ends the program with its own code
// and a reason, instead of leaving it running with no window.
TEST_F(ProgramRun, AMainWindowThatCannotLoadEndsTheProgramAndSaysWhy)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString program = bin.path() + "/HalvoraDesk";
    ASSERT_TRUE(QFile::copy(HDS::Test::BinDirQ() + QStringLiteral("/HalvoraDesk"), program));
    ASSERT_TRUE(QFile::copy(HDS::Test::BinDirQ() + QStringLiteral("/libcore.so"), bin.path() + "/libcore.so"));
    ASSERT_TRUE(QDir(bin.path()).mkpath("QtQuick"));
    QFile qmldir(bin.path() + "/QtQuick/qmldir");
    ASSERT_TRUE(qmldir.open(QIODevice::WriteOnly));
    qmldir.write("module QtQuick\nplugin hds_no_such_quick_plugin\n");
    qmldir.close();
    const RunResult r = start({"-q"}, false, program);
    EXPECT_EQ(r.status, QProcess::NormalExit);
    EXPECT_EQ(r.exitCode, 3) << r.stderrText.toStdString();
    EXPECT_TRUE(r.stderrText.contains("Không thể mở cửa sổ chính của HalvoraDesk")) << r.stderrText.toStdString();
    EXPECT_TRUE(r.log.contains("[ERR] The main window could not be created")) << r.log.toStdString();
    EXPECT_TRUE(QRegularExpression(kStamp + " \\[INF\\] Program exited with code: 3\\n$").match(r.log).hasMatch())
        << r.log.toStdString();
}

TEST_F(ProgramRun, UnwritableLogFolderDoesNotStopTheProgram)
{
    QDir().mkpath(dataRoot());
    QFile blocker(dataRoot() + "/logs");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    const RunResult r = start({}, true);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.logFiles.isEmpty());
    EXPECT_TRUE(r.stderrText.contains("logging to standard error")) << r.stderrText.toStdString();
    EXPECT_TRUE(r.stderrText.contains("[INF] Program exited with code: 0")) << r.stderrText.toStdString();
}

} // namespace
