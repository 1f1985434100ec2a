// Start-up of the program against a minimal Qt Quick window built by this
// project: time from starting the process to its first frame, memory at that
// frame and the shared libraries loaded by then. Each program is started
// several times, alternately, with a fresh data root; the medians are
// printed with the program's figures relative to the minimal window's.
//
//   startup_measure [--runs N] [--program PATH] [--minimal PATH] [--probe PATH] [--libs DIR]
//
// Paths default to the files next to this tool. The platform is Qt's
// offscreen one unless QT_QPA_PLATFORM says otherwise. --libs DIR writes the
// list of loaded libraries of the last run of each program into DIR.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr auto kRunLimit = std::chrono::seconds(60);

long long NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

struct Sample {
    double ms = 0;
    long long rssKb = 0;
    long long hwmKb = 0;
    long long pssKb = 0;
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

std::optional<Sample> RunOnce(const fs::path& program, const fs::path& probe, const fs::path& work,
                              const std::string& libsFile)
{
    fs::remove_all(work);
    fs::create_directories(work / "data");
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
    char* argv[] = {arg0.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (work / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    const long long start = NowNs();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, arg0.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", arg0.c_str(), std::strerror(rc));
        return std::nullopt;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            std::fprintf(stderr, "%s showed no frame within %lld s\n", arg0.c_str(),
                         static_cast<long long>(kRunLimit.count()));
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto r = ReadReport(report);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !r.count("first_frame_ns")) {
        std::fprintf(stderr, "%s ended without a frame (status %d); see %s\n", arg0.c_str(), status,
                     (work / "stderr.txt").c_str());
        return std::nullopt;
    }
    Sample s;
    s.ms = (r.at("first_frame_ns") - start) / 1e6;
    s.rssKb = r.at("rss_kb");
    s.hwmKb = r.at("hwm_kb");
    s.pssKb = r.at("pss_kb");
    s.libraries = static_cast<int>(r.at("libraries"));
    return s;
}

template <class T> T Median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Summary {
    double ms;
    long long rssKb;
    long long pssKb;
    int libraries;
};

Summary Summarise(const std::vector<Sample>& samples)
{
    std::vector<double> ms;
    std::vector<long long> rss, pss;
    std::vector<int> libs;
    for (const Sample& s : samples) {
        ms.push_back(s.ms);
        rss.push_back(s.rssKb);
        pss.push_back(s.pssKb);
        libs.push_back(s.libraries);
    }
    return {Median(ms), Median(rss), Median(pss), Median(libs)};
}

} // namespace

int main(int argc, char** argv)
{
    std::error_code ec;
    const fs::path here = fs::read_symlink("/proc/self/exe", ec).parent_path();
    fs::path program = here / "HalvoraDesk";
    fs::path minimal = here / "hds_minimal_window";
    fs::path probe = here / "libhds_startup_probe.so";
    fs::path libsDir;
    int runs = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--program") program = argv[i + 1];
        else if (a == "--minimal") minimal = argv[i + 1];
        else if (a == "--probe") probe = argv[i + 1];
        else if (a == "--libs") libsDir = argv[i + 1];
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    const fs::path work = fs::temp_directory_path() / ("hds-startup-" + std::to_string(getpid()));
    std::vector<Sample> ofProgram, ofMinimal;
    for (int i = 0; i < runs; ++i) {
        const bool last = i + 1 == runs;
        // Alternating keeps a change of the machine's load from favouring one.
        for (auto [path, samples, name] : {std::tuple{&minimal, &ofMinimal, "minimal"}, std::tuple{&program, &ofProgram, "program"}}) {
            const std::string libs = last && !libsDir.empty() ? (libsDir / (std::string(name) + "-libraries.txt")).string() : "";
            auto s = RunOnce(*path, probe, work, libs);
            if (!s) {
                fs::remove_all(work, ec);
                return 1;
            }
            samples->push_back(*s);
        }
    }
    fs::remove_all(work, ec);

    const Summary p = Summarise(ofProgram), m = Summarise(ofMinimal);
    std::printf("median of %d runs      first frame   RSS        PSS        libraries\n", runs);
    std::printf("minimal window         %7.1f ms   %6.1f MB  %6.1f MB  %d\n", m.ms, m.rssKb / 1024.0, m.pssKb / 1024.0, m.libraries);
    std::printf("HalvoraDesk            %7.1f ms   %6.1f MB  %6.1f MB  %d\n", p.ms, p.rssKb / 1024.0, p.pssKb / 1024.0, p.libraries);
    std::printf("program / minimal      %7.2fx     %+6.1f MB  %+6.1f MB  %+d\n", p.ms / m.ms, (p.rssKb - m.rssKb) / 1024.0,
                (p.pssKb - m.pssKb) / 1024.0, p.libraries - m.libraries);
    return 0;
}
