// Runs the built program as a person would and reads what it leaves behind.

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
    // session logout would) once the main window is up (once the log shows
    // `stopAfter`).
    RunResult start(const QStringList& args, bool stopAfterWindow, const QString& stopAfter = "Main window shown")
    {
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(QStringLiteral(HDS_BIN_DIR "/HalvoraDesk"), args);
        EXPECT_TRUE(p.waitForStarted(10000));
        QString err;
        if (stopAfterWindow) {
            auto shown = [&] { return readLog().contains(stopAfter) || err.contains(stopAfter); };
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

// The native library (and the sound library under it) is not on the way to
// the first frame: it starts once the window is up.
TEST_F(ProgramRun, StreamingLibraryStartsAfterTheWindowIsShown)
{
    const RunResult r = start({"-q"}, true, "Streaming library started");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    const qsizetype shown = r.log.indexOf("Main window shown");
    const qsizetype started = r.log.indexOf("Streaming library started");
    ASSERT_GE(shown, 0) << r.log.toStdString();
    EXPECT_GT(started, shown) << r.log.toStdString();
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

TEST_F(ProgramRun, PackageModeLogsOnlyTheStartAndStops)
{
    const RunResult r = start({"--package", home.path() + "/out"}, false);
    EXPECT_NE(r.exitCode, 0); // package building is not in this build
    EXPECT_TRUE(r.log.contains("Program started with args: [--package, " + home.path() + "/out]"));
    EXPECT_FALSE(r.log.contains("Main window shown"));
    EXPECT_FALSE(r.log.contains("Program exited with code"));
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
