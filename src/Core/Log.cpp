/*
 * Renders log entries on the calling thread and hands the finished text to spdlog, whose single
 * background thread writes the file. Write fills the template, adds the exception's description
 * and asks logger() for the current logger, which is created on first use. One State, guarded by
 * its mutex, holds that logger, the file's path and whether the log was shut down. When the file
 * cannot be opened, or after Shutdown, logger() supplies a logger on standard error instead, so
 * callers need not know which one they use.
 */
#include "Core/Log.h"

#include "Core/AppPaths.h"

#include <spdlog/async.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <typeinfo>
#include <cxxabi.h>
#include <unistd.h>

namespace HDS::Client {

namespace {

// Writes the three-letter level tag; spdlog's own level names are longer.
class LevelTagFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        // Indexed by spdlog's level number, trace = 0 to off = 6, so the order must stay that of
        // spdlog's enum.
        static constexpr std::string_view tags[] = {"TRC", "DBG", "INF", "WRN", "ERR", "CRI", "OFF"};
        auto t = tags[static_cast<int>(msg.level)];
        dest.append(t.data(), t.data() + t.size());
    }
    // pattern_formatter copies its custom flags through this when it is itself cloned.
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelTagFlag>(); }
};

// Entries the background writer's queue holds (about 400 bytes each,
// allocated when the log starts). The program writes a few lines a minute and
// a few dozen in its busiest moments (start-up, a connection attempt); a longer
// burst makes the writing thread wait for the writer, and nothing is dropped.
constexpr size_t kQueueEntries = 256;

// The mutex guards the other three members. Once closed is set it stays set, and path is empty
// unless the file logger is in use.
struct State {
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> logger;
    std::string path;
    bool closed = false;
};

// Never destroyed: a thread still running while the process exits (a pool's
// worker, the resolver) may log after static destructors have begun.
State& state()
{
    static State* s = new State;
    return *s;
}

std::unique_ptr<spdlog::formatter> makeFormatter()
{
    auto f = std::make_unique<spdlog::pattern_formatter>();
    // The flag must be added before the pattern is set: set_pattern compiles the pattern at once
    // and looks up "%*" among the flags known by then.
    f->add_flag<LevelTagFlag>('*').set_pattern("%Y-%m-%d %H:%M:%S.%e [%*] %v");
    return f;
}

// A synchronous logger that needs no thread pool, so it also works after spdlog::shutdown has
// ended the background writer. The level is set because spdlog's default, info, would drop Debug
// entries.
std::shared_ptr<spdlog::logger> makeStderrLogger()
{
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>("HDS", sink);
    logger->set_formatter(makeFormatter());
    logger->set_level(spdlog::level::debug);
    return logger;
}

// Runs while logger() holds the state's mutex, which is not recursive: nothing called from here
// may log through Log, or the thread would wait for itself. pathOut is filled only once the file
// logger is complete.
std::shared_ptr<spdlog::logger> createLogger(std::string& pathOut)
{
    const auto now = std::chrono::system_clock::now();
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::filesystem::path dir = std::filesystem::path(AppPaths::DataDir()) / "logs";
    const std::filesystem::path file = dir / Log::FileName(ms, static_cast<long long>(::getpid()));
    try {
        std::error_code ec;
        // An error here is not acted on: if the folder is unusable, opening the file below throws
        // and the catch block takes over.
        std::filesystem::create_directories(dir, ec);
        // The pool must exist before the async_logger that is given it. One thread keeps the
        // entries in the order in which they were queued.
        spdlog::init_thread_pool(kQueueEntries, 1);
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string(), false);
        auto logger = std::make_shared<spdlog::async_logger>(
            "HDS", sink, spdlog::thread_pool(), spdlog::async_overflow_policy::block);
        logger->set_formatter(makeFormatter());
        logger->set_level(spdlog::level::debug);
        // The background writer flushes each entry, so the file is complete up
        // to the last entry should the process die.
        logger->flush_on(spdlog::level::debug);
        pathOut = file.string();
        return logger;
    } catch (const std::exception& e) {
        // A log that cannot be written must not stop the program.
        auto logger = makeStderrLogger();
        logger->warn("Cannot open the log file {}: {}; logging to standard error", file.string(), e.what());
        pathOut.clear();
        return logger;
    }
}

// The lock is held through creation, so threads logging their first entries together still get one
// logger and one file. A fallback logger is kept too, so a failed file is not tried again for each
// entry. The caller gets its own shared_ptr, which keeps the logger alive if Shutdown takes it out
// of the state meanwhile.
std::shared_ptr<spdlog::logger> logger()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.logger) {
        if (s.closed) s.logger = makeStderrLogger();
        else s.logger = createLogger(s.path);
    }
    return s.logger;
}

std::string demangle(const char* name)
{
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = (status == 0 && d) ? d : name;
    // __cxa_demangle allocates its result with malloc, so it is released with free; after a
    // failure d is null, which free accepts, and the mangled name is returned.
    std::free(d);
    return out;
}

} // namespace

namespace LogDetail {
std::string ToText(const QString& s) { return s.toStdString(); }
std::string ToText(const QByteArray& s) { return s.toStdString(); }
std::string ToText(const std::string& s) { return s; }
std::string ToText(std::string_view s) { return std::string(s); }
std::string ToText(const char* s) { return s ? std::string(s) : std::string("(null)"); }
std::string ToText(bool b) { return b ? "True" : "False"; }
// fmt writes the shortest text that reads back as the same value: 0.1 gives "0.1", where
// std::to_string would give "0.100000".
std::string ToText(double d) { return fmt::format("{}", d); }
std::string ToText(long long v) { return std::to_string(v); }
std::string ToText(unsigned long long v) { return std::to_string(v); }

// Puts spec into an fmt format string, so 255 with "x" gives "ff". The integer is cast back from
// long double first, as fmt accepts "x" only for integer types.
std::string FormatNumber(long double v, bool integral, bool isSigned, std::string_view spec)
{
    try {
        const std::string f = "{:" + std::string(spec) + "}";
        if (integral) {
            if (isSigned) return fmt::format(fmt::runtime(f), static_cast<long long>(v));
            return fmt::format(fmt::runtime(f), static_cast<unsigned long long>(v));
        }
        return fmt::format(fmt::runtime(f), static_cast<double>(v));
    } catch (const std::exception&) {
        // A spec that fmt rejects, such as "N2", costs only the formatting: the plain number is
        // logged.
        if (integral) return isSigned ? std::to_string(static_cast<long long>(v)) : std::to_string(static_cast<unsigned long long>(v));
        return fmt::format("{}", static_cast<double>(v));
    }
}
} // namespace LogDetail

std::string Log::Render(std::string_view tmpl, const std::vector<Arg>& args, bool hadArgs)
{
    if (!hadArgs) return std::string(tmpl);
    std::string out;
    out.reserve(tmpl.size() + 32);
    size_t next = 0;
    for (size_t i = 0; i < tmpl.size();) {
        const char c = tmpl[i];
        // Doubled braces are tested before holes, so "{{0}}" gives the text "{0}" and uses up no
        // argument.
        if (c == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '{') { out += '{'; i += 2; continue; }
        if (c == '}' && i + 1 < tmpl.size() && tmpl[i + 1] == '}') { out += '}'; i += 2; continue; }
        if (c == '{') {
            const size_t close = tmpl.find('}', i + 1);
            // Without a closing brace there is no hole: the rest of the template is copied as it
            // stands.
            if (close == std::string_view::npos) { out.append(tmpl.substr(i)); break; }
            const std::string_view hole = tmpl.substr(i + 1, close - i - 1);
            const size_t colon = hole.find(':');
            const std::string_view spec = colon == std::string_view::npos ? std::string_view() : hole.substr(colon + 1);
            // The number inside a hole is not looked at: "{1} {0}" with a and b gives "a b". A
            // spec is ignored for an argument that has no formatter, such as a string.
            if (next < args.size()) {
                const Arg& a = args[next];
                if (!spec.empty() && a.withFormat) out += a.withFormat(a.value, spec);
                else out += a.text;
            } else {
                // A hole without an argument stays visible, braces included: "{0} {1}" with only a
                // gives "a {1}". Surplus arguments are dropped.
                out.append(tmpl.substr(i, close - i + 1));
            }
            ++next;
            i = close + 1;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::string Log::DescribeException(const std::exception& e)
{
    std::string type = demangle(typeid(e).name());
    // std::throw_with_nested wraps the thrown type; name the type that was thrown.
    static constexpr std::string_view wrapper = "std::_Nested_exception<";
    // For example, "std::_Nested_exception<std::runtime_error>" becomes "std::runtime_error".
    if (type.rfind(wrapper, 0) == 0 && type.back() == '>') type = type.substr(wrapper.size(), type.size() - wrapper.size() - 1);
    std::string out = type + ": " + e.what();
    try {
        // Throws the nested exception if e carries one, and otherwise does nothing. The handler
        // describes it by recursion, so a chain is written from the outermost exception inwards.
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        out += " ---> " + DescribeException(inner) + "\n   --- End of inner exception stack trace ---";
    } catch (...) {
        out += " ---> (unknown)\n   --- End of inner exception stack trace ---";
    }
    return out;
}

std::string Log::FileName(long long msecsSinceEpoch, long long pid)
{
    const std::time_t t = static_cast<std::time_t>(msecsSinceEpoch / 1000);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H-%M-%S", &local);
    // The time has whole seconds only; the process id keeps apart the files of two processes
    // started within the same second.
    return std::string(buf) + "_p" + std::to_string(pid) + ".log";
}

std::string Log::FilePath()
{
    // Starts the log if need be, so that the path is known. It must come before the lock below,
    // because logger() takes the same mutex.
    logger();
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.path;
}

void Log::EnsureStarted() { logger(); }

void Log::Shutdown()
{
    auto& s = state();
    std::shared_ptr<spdlog::logger> old;
    {
        // The logger is taken out and closed is set under one lock, so no other thread can create
        // a second file logger in between. Flushing waits until the lock is released, and is
        // skipped if nothing was ever logged.
        std::lock_guard lock(s.mutex);
        old = std::move(s.logger);
        s.closed = true;
        s.path.clear();
    }
    if (old) old->flush();
    old.reset();
    // Joins the background writer after it has written everything queued.
    spdlog::shutdown();
}

void Log::Write(Level level, const std::exception* e, std::string_view tmpl, std::vector<Arg> args, size_t count)
{
    if (level < Level::Debug) return;
    // Rendering happens before the entry is queued because Arg::value points at the caller's own
    // arguments, which need not outlive this call. A template without data, such as one from a
    // default string_view, is logged as "[null]".
    std::string msg = tmpl.data() ? Render(tmpl, args, count > 0) : std::string("[null]");
    if (e) msg += "\n" + DescribeException(*e);
    static constexpr spdlog::level::level_enum map[] = {spdlog::level::trace, spdlog::level::debug, spdlog::level::info,
                                                        spdlog::level::warn,  spdlog::level::err,   spdlog::level::critical};
    // Passed as a string_view, the text is logged as it is; braces in it are not read as an fmt
    // format. The map follows the order of Level.
    logger()->log(map[static_cast<int>(level)], std::string_view(msg));
}

} // namespace HDS::Client
