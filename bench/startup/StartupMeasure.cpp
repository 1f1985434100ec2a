// Start-up of the program against Qt Quick windows built by this project: a
// bare window of the same Qt (the baseline: a window with one text and a
// focused text field), the same window showing the program's window picture
// as the program draws it (what a window-sized picture alone costs, idle
// above all), and a minimal window with the program's modules, style and kind
// of window. For each: the time from starting the process to its
// first frame, the memory and shared libraries at that frame, the memory
// 5 s after the start (when what the program does after its first frame has
// settled), and the processor time it takes while idle after that (the
// sign-in screen with its caret blinking). Each program is started several
// times, alternately, each time with a fresh data root whose config.ini says
// no_update=true, so that the program's first screen is the sign-in screen;
// the medians are printed with the program's figures against the baseline.
//
//   startup_measure [--runs N] [--idle SECONDS] [--program PATH] [--bare PATH]
//                   [--picture PATH] [--minimal PATH] [--probe PATH] [--libs DIR]
//
// --idle 0 leaves out the idle figure (each run then ends 5 s after its
// start). Paths default to the files next to this tool. The platform is Qt's
// offscreen one unless QT_QPA_PLATFORM says otherwise. --libs DIR writes the
// list of libraries loaded at the first frame of the last run of each
// program into DIR.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kFrameLimit = std::chrono::seconds(20);
// A run that fails is tried again this many times before the measuring stops.
constexpr int kRetries = 2;
// When the settled memory is read, counted from the start.
constexpr auto kSettled = std::chrono::seconds(5);

long long NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

struct Sample {
    double ms = 0;
    double loadedMs = 0; // libraries loaded and relocated, before the program's own code
    double appMs = 0;    // the application object made
    double mainCpuMs = 0; // processor time of the main thread up to the first frame
    double cpuMs = 0;     // and of the whole process
    long long rssKb = 0;      // at the first frame
    long long pssKb = 0;      // at the first frame
    long long settledRssKb = 0;
    long long settledPssKb = 0;
    double idleCpu = 0; // per cent of one core
    int libraries = 0;
};

std::map<std::string, long long> ReadReport(const fs::path& file)
{
    std::map<std::string, long long> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) out[line.substr(0, eq)] = std::atoll(line.c_str() + eq + 1);
    }
    return out;
}

// A "Name:   123 kB" field of a /proc file of the process.
long long ProcField(pid_t pid, const char* file, const std::string& name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + ":", 0) == 0) return std::atoll(line.c_str() + name.size() + 1);
    return -1;
}

// The processor time the process has taken, user and system, in clock ticks.
long long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The command name may hold blanks: the fields go on after its ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // After the name: state (3) ... utime (14), stime (15).
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

bool Alive(pid_t pid, int& status)
{
    return waitpid(pid, &status, WNOHANG) == 0;
}

void Stop(pid_t pid)
{
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

std::optional<Sample> RunOnce(const fs::path& program, const std::string& argument, const fs::path& probe,
                              const fs::path& work, const std::string& libsFile, std::chrono::seconds idle)
{
    fs::remove_all(work);
    fs::create_directories(work / "data" / "HalvoraDesk");
    // Without the update check the program's first screen is the sign-in
    // screen.
    std::ofstream(work / "data" / "HalvoraDesk" / "config.ini") << "no_update=true\n";
    const fs::path report = work / "report.txt";

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // The probe goes first; the program's own data stays out of the user's.
        if (v.rfind("LD_PRELOAD=", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("HDS_STARTUP_", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("LD_PRELOAD=" + probe.string());
    env.push_back("XDG_DATA_HOME=" + (work / "data").string());
    env.push_back("HDS_STARTUP_REPORT=" + report.string());
    if (!libsFile.empty()) env.push_back("HDS_STARTUP_LIBS=" + libsFile);
    if (!std::getenv("QT_QPA_PLATFORM")) env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string arg0 = program.string();
    std::string arg1 = argument;
    char* argv[] = {arg0.data(), argument.empty() ? nullptr : arg1.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (work / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    const long long start = NowNs();
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, arg0.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", arg0.c_str(), std::strerror(rc));
        return std::nullopt;
    }
    int status = 0;
    const auto failed = [&](const char* what) -> std::optional<Sample> {
        std::fprintf(stderr, "%s %s; see %s\n", arg0.c_str(), what, (work / "stderr.txt").c_str());
        Stop(pid);
        return std::nullopt;
    };
    // The probe writes its report at the first frame; the process runs on.
    std::map<std::string, long long> r;
    for (;;) {
        r = ReadReport(report);
        if (r.count("libraries")) break;
        if (!Alive(pid, status)) return failed("ended without a frame");
        if (std::chrono::steady_clock::now() - started > kFrameLimit) return failed("showed no frame in time");
        std::this_thread::sleep_for(2ms);
    }
    Sample s;
    s.ms = (r.at("first_frame_ns") - start) / 1e6;
    if (r.count("loaded_ns")) s.loadedMs = (r.at("loaded_ns") - start) / 1e6;
    if (r.count("app_ns")) s.appMs = (r.at("app_ns") - start) / 1e6;
    if (r.count("main_cpu_ns")) s.mainCpuMs = r.at("main_cpu_ns") / 1e6;
    if (r.count("cpu_ns")) s.cpuMs = r.at("cpu_ns") / 1e6;
    s.rssKb = r.at("rss_kb");
    s.pssKb = r.at("pss_kb");
    s.libraries = static_cast<int>(r.at("libraries"));

    std::this_thread::sleep_until(started + kSettled);
    if (!Alive(pid, status)) return failed("ended before its memory was read");
    s.settledRssKb = ProcField(pid, "status", "VmRSS");
    s.settledPssKb = ProcField(pid, "smaps_rollup", "Pss");
    if (idle.count() > 0) {
        const long long ticks = CpuTicks(pid);
        const auto from = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(idle);
        const long long used = CpuTicks(pid) - ticks;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        if (!Alive(pid, status)) return failed("ended while idle");
        s.idleCpu = 100.0 * used / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    }
    Stop(pid);
    return s;
}

template <class T> T Median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class F> auto MedianOf(const std::vector<Sample>& samples, F field)
{
    std::vector<decltype(field(samples.front()))> v;
    for (const Sample& s : samples) v.push_back(field(s));
    return Median(v);
}

struct Summary {
    double ms, loadedMs, appMs, mainCpuMs, cpuMs;
    double rssMb, pssMb, settledRssMb, settledPssMb;
    double idleCpu;
    int libraries;
};

Summary Summarise(const std::vector<Sample>& samples)
{
    return {MedianOf(samples, [](const Sample& s) { return s.ms; }),
            MedianOf(samples, [](const Sample& s) { return s.loadedMs; }),
            MedianOf(samples, [](const Sample& s) { return s.appMs; }),
            MedianOf(samples, [](const Sample& s) { return s.mainCpuMs; }),
            MedianOf(samples, [](const Sample& s) { return s.cpuMs; }),
            MedianOf(samples, [](const Sample& s) { return s.rssKb; }) / 1024.0,
            MedianOf(samples, [](const Sample& s) { return s.pssKb; }) / 1024.0,
            MedianOf(samples, [](const Sample& s) { return s.settledRssKb; }) / 1024.0,
            MedianOf(samples, [](const Sample& s) { return s.settledPssKb; }) / 1024.0,
            MedianOf(samples, [](const Sample& s) { return s.idleCpu; }),
            MedianOf(samples, [](const Sample& s) { return s.libraries; })};
}

void PrintRow(const char* name, const Summary& s)
{
    std::printf("%-20s %8.1f ms %8.1f MB %8.1f MB %8.1f MB %8.1f MB %7.2f %% %5d\n", name, s.ms, s.rssMb, s.pssMb,
                s.settledRssMb, s.settledPssMb, s.idleCpu, s.libraries);
}

void PrintAgainst(const char* name, const Summary& s, const Summary& base)
{
    std::printf("%-20s %8.2fx    %+8.1f MB %+8.1f MB %+8.1f MB %+8.1f MB %7.2fx %+5d\n", name, s.ms / base.ms,
                s.rssMb - base.rssMb, s.pssMb - base.pssMb, s.settledRssMb - base.settledRssMb,
                s.settledPssMb - base.settledPssMb, base.idleCpu > 0 ? s.idleCpu / base.idleCpu : 0.0,
                s.libraries - base.libraries);
}

} // namespace

int main(int argc, char** argv)
{
    std::error_code ec;
    const fs::path here = fs::read_symlink("/proc/self/exe", ec).parent_path();
    fs::path program = here / "HalvoraDesk";
    fs::path bare = here / "hds_bare_window";
    fs::path picture = HDS_WINDOW_PICTURE;
    fs::path minimal = here / "hds_minimal_window";
    fs::path probe = here / "libhds_startup_probe.so";
    fs::path libsDir;
    int runs = 8;
    int idleSeconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--idle") idleSeconds = std::max(0, std::atoi(argv[i + 1]));
        else if (a == "--program") program = argv[i + 1];
        else if (a == "--bare") bare = argv[i + 1];
        else if (a == "--picture") picture = argv[i + 1];
        else if (a == "--minimal") minimal = argv[i + 1];
        else if (a == "--probe") probe = argv[i + 1];
        else if (a == "--libs") libsDir = argv[i + 1];
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    const fs::path work = fs::temp_directory_path() / ("hds-startup-" + std::to_string(getpid()));
    struct Subject {
        const char* name;
        fs::path path;
        std::string argument;
        std::vector<Sample> samples;
    };
    std::vector<Subject> subjects{{"bare window", bare, {}, {}},
                                  {"bare with picture", bare, picture.string(), {}},
                                  {"minimal window", minimal, {}, {}},
                                  {"HalvoraDesk", program, {}, {}}};
    for (int i = 0; i < runs; ++i) {
        const bool last = i + 1 == runs;
        // Alternating keeps a change of the machine's load from favouring one.
        for (Subject& s : subjects) {
            std::string libs;
            if (last && !libsDir.empty()) {
                std::string file = s.path.filename().string() + (s.argument.empty() ? "" : "-picture") + "-libraries.txt";
                libs = (libsDir / file).string();
            }
            auto sample = RunOnce(s.path, s.argument, probe, work, libs, std::chrono::seconds(idleSeconds));
            for (int retry = 0; !sample && retry < kRetries; ++retry) {
                std::fprintf(stderr, "trying %s again\n", s.name);
                sample = RunOnce(s.path, s.argument, probe, work, libs, std::chrono::seconds(idleSeconds));
            }
            if (!sample) {
                fs::remove_all(work, ec);
                return 1;
            }
            s.samples.push_back(*sample);
        }
    }
    fs::remove_all(work, ec);

    std::vector<Summary> sums;
    for (const Subject& s : subjects) sums.push_back(Summarise(s.samples));
    std::printf("median of %d runs     first frame  RSS at frame PSS at frame  RSS at 5 s  PSS at 5 s   idle CPU  libs\n",
                runs);
    for (size_t i = 0; i < subjects.size(); ++i) PrintRow(subjects[i].name, sums[i]);
    PrintAgainst("picture / bare", sums[1], sums[0]);
    PrintAgainst("minimal / bare", sums[2], sums[0]);
    PrintAgainst("HalvoraDesk / bare", sums[3], sums[0]);
    PrintAgainst("HalvoraDesk / pic.", sums[3], sums[1]);
    std::printf("(idle CPU: per cent of one core from 5 s to %d s after the start)\n", 5 + idleSeconds);
    // Where the time to the first frame goes: the dynamic loader's work with
    // the libraries the program starts with, then up to the application
    // object, then up to the frame; and the processor time taken by then,
    // which a busy machine changes less than the times.
    std::printf("median of %d runs     libraries loaded  application made  first frame  CPU main thread  CPU all\n", runs);
    for (size_t i = 0; i < subjects.size(); ++i)
        std::printf("%-20s %11.1f ms %14.1f ms %9.1f ms %13.1f ms %8.1f ms\n", subjects[i].name, sums[i].loadedMs,
                    sums[i].appMs, sums[i].ms, sums[i].mainCpuMs, sums[i].cpuMs);
    return 0;
}
