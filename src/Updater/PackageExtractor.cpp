#include "Updater/PackageExtractor.h"

#include "Updater/ZipStreamReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace HDS::Client {

namespace {

constexpr size_t kBuffer = 65'536;

[[noreturn]] void Refuse(const std::string& name, const std::string& why)
{
    throw std::runtime_error("The update package was refused: entry \"" + name + "\" " + why + ".");
}

[[noreturn]] void IoFailure(const std::string& what, int e)
{
    throw std::runtime_error("The update could not be unpacked: " + what + ": " + std::strerror(e) + ".");
}

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Opens (creating when missing) each folder of `name` below `root`, never
// following a link; returns the descriptor of the entry's parent folder.
int OpenParent(int root, const std::string& name, std::string& leaf)
{
    int current = ::dup(root);
    if (current < 0) IoFailure("the staging folder", errno);
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        if (slash == std::string::npos) {
            leaf = name.substr(start);
            return current;
        }
        const std::string seg = name.substr(start, slash - start);
        if (::mkdirat(current, seg.c_str(), 0700) != 0 && errno != EEXIST) {
            const int e = errno;
            ::close(current);
            IoFailure("cannot create the folder of " + name, e);
        }
        const int next = ::openat(current, seg.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int e = errno;
        ::close(current);
        if (next < 0) IoFailure("cannot open the folder of " + name, e);
        current = next;
        start = slash + 1;
    }
}

} // namespace

PackageExtractor::PackageExtractor(Options options, Http::AsyncSignal::Notifier wake)
    : m_options(std::move(options)), m_wake(std::move(wake))
{
    if (!m_options.clock) m_options.clock = [] { return std::chrono::steady_clock::now(); };
    m_thread = std::thread([this] { Run(); });
}

PackageExtractor::~PackageExtractor()
{
    {
        std::lock_guard lock(m_mutex);
        m_aborted = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

bool PackageExtractor::Push(QByteArray piece)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_ended) return true;
        if (m_queuedBytes >= MaxQueuedBytes) return false;
        m_queuedBytes += static_cast<size_t>(piece.size());
        m_queue.push_back(std::move(piece));
    }
    m_cv.notify_all();
    return true;
}

void PackageExtractor::Finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_cv.notify_all();
}

bool PackageExtractor::Ended() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

std::exception_ptr PackageExtractor::Error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void PackageExtractor::Run()
{
    std::exception_ptr error;
    try {
        Extract();
        Report(0, true);
        Updater::VerifyFolder(m_options.folder, m_options.manifest);
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard lock(m_mutex);
        m_error = error;
        m_ended = true;
        m_queue.clear();
        m_queuedBytes = 0;
    }
    if (m_options.onEnd) m_options.onEnd();
    m_wake.Notify();
}

long PackageExtractor::Read(const void** buffer)
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_aborted || !m_queue.empty() || m_finished; });
    if (m_aborted) return -1;
    if (m_queue.empty()) return 0;
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedBytes -= static_cast<size_t>(m_current.size());
    lock.unlock();
    m_wake.Notify();
    m_consumed += m_current.size();
    *buffer = m_current.constData();
    return static_cast<long>(m_current.size());
}

void PackageExtractor::Report(int64_t written, bool final)
{
    if (!m_options.progress) return;
    if (final) {
        m_options.progress(100);
        return;
    }
    const auto now = m_options.clock();
    if (m_reported && now - m_lastReport < m_options.interval) return;
    int64_t done = 0, total = 0;
    if (m_options.total > 0) done = m_consumed, total = m_options.total;
    else if (m_options.manifest.size > 0) done = written, total = m_options.manifest.size;
    // Without either total only the final 100 is reported.
    if (total <= 0) return;
    m_reported = true;
    m_lastReport = now;
    const int percent = static_cast<int>(std::min<int64_t>(100, done * 100 / total));
    m_lastPercent = std::max(m_lastPercent, percent);
    m_options.progress(m_lastPercent);
}

void PackageExtractor::Extract()
{
    struct Aborted {};
    ZipStreamReader reader([this](const char** data) -> size_t {
        const void* piece = nullptr;
        const long n = Read(&piece);
        if (n < 0) throw Aborted{};
        *data = static_cast<const char*>(piece);
        return static_cast<size_t>(n);
    });
    auto unreadable = [](const ZipStreamReader::Error& e) {
        return std::runtime_error(std::string("The update package could not be read: ") + e.what() + ".");
    };

    Fd root(::open(m_options.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.fd < 0) IoFailure(m_options.folder, errno);
    const Updater::FileMap empty;
    const Updater::FileMap& files = m_options.manifest.package ? *m_options.manifest.package : empty;
    std::set<std::string> seen;
    std::unique_ptr<char[]> buffer(new char[kBuffer]);
    int64_t written = 0;

    try {
        for (;;) {
            std::optional<ZipStreamReader::Entry> entry;
            try {
                entry = reader.Next();
            } catch (const ZipStreamReader::Error& e) {
                throw unreadable(e);
            }
            if (!entry) break;
            const std::string& name = entry->name;
            // The header is judged before anything of the entry is written.
            if (const std::optional<std::string> why = ZipStreamReader::Refusal(*entry)) Refuse(name, *why);
            if (!name.empty() && name.back() == '/') Refuse(name, "is not a plain file");
            if (!Updater::IsSafeEntryName(name)) Refuse(name, "has a name that is not a safe relative path");
            const Updater::FileItem* item = files.Find(name);
            if (!item) Refuse(name, "is not in the manifest");
            if (!seen.insert(name).second) Refuse(name, "occurs twice");
            int64_t limit = item->size;
            if (!entry->SizesFollow()) limit = std::min<int64_t>(limit, static_cast<int64_t>(entry->size));

            std::string leaf;
            Fd parent(OpenParent(root.fd, name, leaf));
            Fd out(::openat(parent.fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (out.fd < 0) IoFailure("cannot create " + name, errno);
            int64_t size = 0;
            for (;;) {
                size_t n = 0;
                try {
                    n = reader.Read(buffer.get(), kBuffer);
                } catch (const ZipStreamReader::Error& e) {
                    throw unreadable(e);
                }
                if (n == 0) break;
                size += static_cast<int64_t>(n);
                if (size > limit) Refuse(name, "is larger than announced");
                for (size_t done = 0; done < n;) {
                    const ssize_t w = ::write(out.fd, buffer.get() + done, n - done);
                    if (w < 0 && errno == EINTR) continue;
                    if (w < 0) IoFailure("cannot write " + name, errno);
                    done += static_cast<size_t>(w);
                }
                written += static_cast<int64_t>(n);
                Report(written, false);
            }
            const int fd = out.fd;
            out.fd = -1;
            if (::close(fd) != 0) IoFailure("cannot write " + name, errno);
        }
    } catch (const Aborted&) {
        throw std::runtime_error("The update download was stopped.");
    }
}

} // namespace HDS::Client
