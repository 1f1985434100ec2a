// Loaded into a Qt Quick program with LD_PRELOAD by startup_measure: at the
// first frame of the first Qt Quick window shown it writes when that was (the
// monotonic clock, shared by every process), the memory in use and the shared
// libraries loaded, to the file named by HDS_STARTUP_REPORT. The program
// runs on (the tool reads its memory and processor time later from /proc),
// unless HDS_STARTUP_EXIT_AT_FRAME is set, for profiling up to that frame. It
// changes nothing except watching the application's events for the first
// window being shown.

#include <QCoreApplication>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/resource.h>
#include <link.h>
#include <unistd.h>

namespace {

long long NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

// A "Name:   123 kB" field of a /proc/self file.
long long ProcField(const char* file, const char* name)
{
    FILE* f = std::fopen(file, "r");
    if (!f) return -1;
    char line[256];
    long long value = -1;
    const size_t n = std::strlen(name);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
            value = std::atoll(line + n + 1);
            break;
        }
    }
    std::fclose(f);
    return value;
}

// Processor time a thread of this process has run, in nanoseconds (the
// scheduler's own count, finer than the clock ticks of /proc/self/stat).
long long ThreadCpuNs(const char* tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/schedstat", tid);
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    long long ns = 0;
    if (std::fscanf(f, "%lld", &ns) != 1) ns = 0;
    std::fclose(f);
    return ns;
}

// The processor time of the whole process, ended threads included, and its
// page faults (each a trip through the kernel: on a virtual machine they
// take a good part of the start-up).
struct Usage {
    long long cpuNs;
    long long faults;
};
Usage ProcessUsage()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ns = [](const timeval& t) { return t.tv_sec * 1'000'000'000LL + t.tv_usec * 1000LL; };
    return {ns(u.ru_utime) + ns(u.ru_stime), u.ru_minflt + u.ru_majflt};
}

int CountLibraries(FILE* list)
{
    struct Ctx {
        FILE* list;
        int count;
    } ctx{list, 0};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* p) {
            auto* c = static_cast<Ctx*>(p);
            // The executable itself has no name; the vDSO is no file.
            if (!info->dlpi_name || !*info->dlpi_name || std::strstr(info->dlpi_name, "linux-vdso")) return 0;
            ++c->count;
            if (c->list) std::fprintf(c->list, "%s\n", info->dlpi_name);
            return 0;
        },
        &ctx);
    return ctx.count;
}

std::atomic<bool> g_reported{false};
// When the dynamic loader had loaded and relocated every library the program
// starts with (this probe's initialiser runs after theirs, before the
// program's own), and when the application object was made.
long long g_loadedNs = 0;
long long g_loadedCpuNs = 0;
long long g_appNs = 0;

__attribute__((constructor)) void Loaded()
{
    g_loadedNs = NowNs();
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    g_loadedCpuNs = static_cast<long long>(cpu.tv_sec) * 1'000'000'000LL + cpu.tv_nsec;
}

void Report()
{
    if (g_reported.exchange(true)) return;
    const long long at = NowNs();
    const char* path = std::getenv("HDS_STARTUP_REPORT");
    FILE* out = path ? std::fopen(path, "w") : stdout;
    if (!out) _exit(3);
    const char* libsPath = std::getenv("HDS_STARTUP_LIBS");
    FILE* libs = libsPath ? std::fopen(libsPath, "w") : nullptr;
    const int count = CountLibraries(libs);
    if (libs) std::fclose(libs);
    const std::string mainTid = std::to_string(getpid());
    const Usage usage = ProcessUsage();
    std::fprintf(out, "loaded_ns=%lld\nloaded_cpu_ns=%lld\napp_ns=%lld\nmain_cpu_ns=%lld\ncpu_ns=%lld\nfaults=%lld\n",
                 g_loadedNs, g_loadedCpuNs, g_appNs, ThreadCpuNs(mainTid.c_str()), usage.cpuNs, usage.faults);
    std::fprintf(out, "first_frame_ns=%lld\nrss_kb=%lld\nhwm_kb=%lld\npss_kb=%lld\nlibraries=%d\n", at,
                 ProcField("/proc/self/status", "VmRSS"), ProcField("/proc/self/status", "VmHWM"),
                 ProcField("/proc/self/smaps_rollup", "Pss"), count);
    if (out != stdout) std::fclose(out);
    else std::fflush(out);
    // A profile of the way to the first frame ends there.
    if (std::getenv("HDS_STARTUP_EXIT_AT_FRAME")) _exit(0);
}

class WindowWatch : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The first window shown is the one measured (the program's small
        // windows show later).
        if (!m_watching && (e->type() == QEvent::Show || e->type() == QEvent::Expose)) {
            if (auto* w = qobject_cast<QQuickWindow*>(o)) {
                m_watching = true;
                QObject::connect(w, &QQuickWindow::frameSwapped, w, &Report, Qt::DirectConnection);
            }
        }
        return false;
    }

private:
    bool m_watching = false;
};

void Install()
{
    g_appNs = NowNs();
    QCoreApplication::instance()->installEventFilter(new WindowWatch());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
