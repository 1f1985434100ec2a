/*
 * Checks the log in two halves: how a template and its arguments become text, through Log::Render
 * alone, and what the running process puts in its log file. The file test writes through the calls
 * for the separate levels and reads the result back with a LogTail. The LogTail has to exist
 * before the first message, and the exit message has to be the last one written, because the test
 * waits for it before it looks at the text.
 */
#include "Core/Log.h"
#include "App/Program.h"

#include "LogTail.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

using HDS::Client::Log;

namespace {

TEST(LogTemplate, HolesFilledInOrderOfAppearance)
{
    // The third argument of Render tells whether the call had arguments. Without them the template
    // is plain text, so holes and doubled braces stay as written.
    auto r = [](std::string_view t, std::vector<std::string> args) {
        std::vector<Log::Arg> a;
        for (auto& s : args) a.push_back(Log::Arg{s});
        return Log::Render(t, a, !args.empty());
    };
    EXPECT_EQ(r("Program exited with code: {0}", {"0"}), "Program exited with code: 0");
    // The number in a hole does not choose the argument: {1} stands first here and so takes the
    // first one.
    EXPECT_EQ(r("{1} then {0}", {"a", "b"}), "a then b");
    EXPECT_EQ(r("{name} and {x:fmt}", {"a", "b"}), "a and b");
    EXPECT_EQ(r("unchanged {0} {{x}}", {}), "unchanged {0} {{x}}");
    EXPECT_EQ(r("escaped {{0}} {0}", {"v"}), "escaped {0} v");
    // A hole with no argument left keeps its own text.
    EXPECT_EQ(r("{0} {1}", {"only"}), "only {1}");
}

TEST(LogTemplate, ArgumentForms)
{
    auto one = [](std::string_view t, const auto& v) { return Log::Render(t, {Log::MakeArg(v)}, true); };
    const char* nullText = nullptr;
    EXPECT_EQ(one("{0}", nullptr), "(null)");
    EXPECT_EQ(one("{0}", nullText), "(null)");
    EXPECT_EQ(one("{0}", std::optional<int>()), "(null)");
    EXPECT_EQ(one("{0}", std::optional<int>(3)), "3");
    EXPECT_EQ(one("{0}", true), "True");
    EXPECT_EQ(one("{0}", 1.5), "1.5");
    EXPECT_EQ(one("{0}", -7), "-7");
    EXPECT_EQ(one("{0:x}", 255), "ff");
    // A format that cannot be used falls back to the plain form of the value.
    EXPECT_EQ(one("{0:bad spec}", 255), "255");
    EXPECT_EQ(one("{0}", QString::fromUtf8("Tiếng")), "Tiếng");
    // Items are joined with a comma and a space and are not quoted, so the comma inside the second
    // item looks like a separator.
    EXPECT_EQ(one("[{0}]", std::vector<std::string>{"a", "b, c"}), "[a, b, c]");
    EXPECT_EQ(one("[{0}]", QStringList{"x", "y"}), "[x, y]");
}

TEST(LogFile, NameCarriesLocalTimeAndPid)
{
    const std::string n = Log::FileName(0, 4242);
    // Only the shape of the date is checked, since local time depends on the zone of the machine.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}T\\d{2}-\\d{2}-\\d{2}_p4242\\.log$").match(QString::fromStdString(n)).hasMatch()) << n;
}

TEST(LogFile, LinesHaveTimeStampTagAndMessage)
{
    // Read what this run writes; the log stays open for the next run.
    const HDS::Test::LogTail logTail;
    const std::string path = Log::FilePath();
    ASSERT_FALSE(path.empty());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(path.rfind(HDS::Client::Program::DataDir() + "/logs/", 0), 0u) << path;
    EXPECT_NE(path.find("_p" + std::to_string(::getpid()) + ".log"), std::string::npos);

    Log::Trace("never written");
    Log::Debug("debug {0}", 1);
    Log::Warn("list {0} and null {1}", std::vector<int>{1, 2, 3}, std::optional<int>());
    try {
        try {
            throw std::runtime_error("inner");
        } catch (...) {
            // The new exception carries the one being handled, which gives the log a chain of two
            // to print.
            std::throw_with_nested(std::logic_error("outer"));
        }
    } catch (const std::exception& e) {
        Log::Error(e, "failed {0}", "x");
    }
    // A burst several times longer than the writer's queue: the writers wait,
    // nothing is lost.
    const int burst = 2000;
    for (int i = 0; i < burst; ++i) Log::Debug("burst {0}", i);
    Log::Info("Program exited with code: {0}", 0);

    ASSERT_TRUE(logTail.WaitFor("Program exited with code: 0\n")) << logTail.Text().toStdString();
    const QString text = logTail.Text();
    EXPECT_FALSE(text.contains("never written"));
    const QString stamp = "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}";
    EXPECT_TRUE(QRegularExpression("(^|\\n)" + stamp + " \\[DBG\\] debug 1\\n").match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(QRegularExpression(stamp + " \\[WRN\\] list 1, 2, 3 and null \\(null\\)\\n").match(text).hasMatch());
    // The dot does not match a line break, so the outer type, both messages and the arrow have to
    // share one line.
    EXPECT_TRUE(QRegularExpression(stamp + " \\[ERR\\] failed x\\nstd::logic_error.*: outer ---> std::runtime_error: inner\\n   --- End of inner exception stack trace ---\\n")
                    .match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(QRegularExpression(stamp + " \\[INF\\] Program exited with code: 0\\n$").match(text).hasMatch());
    qsizetype at = 0;
    for (int i = 0; i < burst; ++i) {
        // Each search starts at the previous hit, which proves the order as well as the presence.
        // The line break in the pattern keeps "burst 1" from matching "burst 10".
        at = text.indexOf(QStringLiteral("[DBG] burst %1\n").arg(i), at);
        ASSERT_GE(at, 0) << "line " << i << " of the burst is missing or out of order";
    }
}

} // namespace
