#include "Updater/PackageExtractor.h"

#include "Updater/ZipStreamReader.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace HDS::Client {

namespace {

[[noreturn]] void Refuse(const std::string& name, const std::string& why)
{
    throw std::runtime_error("The update package was refused: entry \"" + name + "\" " + why + ".");
}

std::runtime_error Unreadable(const std::string& why)
{
    return std::runtime_error("The update package could not be read: " + why + ".");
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

// Writes the unpacked files on a thread of its own, and checks each one's
// CRC and takes its hash as it is written, so that this work overlaps
// inflating the next block and the files need not be read back for their
// hashes. Blocks come from a small
// pool; the first failure is kept and handed to the unpacking side at its
// next call, and nothing more is written after it.
class FileWriter {
public:
    static constexpr size_t BlockBytes = 65'536;
    static constexpr size_t Blocks = 8;

    FileWriter()
    {
        for (size_t i = 0; i < Blocks; ++i) {
            m_pool.push_back(std::make_unique<char[]>(BlockBytes));
            m_free.push_back(m_pool.back().get());
        }
        m_thread = std::thread([this] { Run(); });
    }

    ~FileWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_cv.notify_all();
        m_thread.join();
        // Files opened but never handed to the thread.
        for (const Op& op : m_ops)
            if (op.kind == Op::Open) ::close(op.fd);
    }

    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // A free block of BlockBytes from the pool, taken once one is back
    // (throws the writer's failure); it goes back unless it is written.
    class Block {
    public:
        explicit Block(FileWriter& w) : m_writer(w), m_data(w.TakeBlock()) {}
        ~Block()
        {
            if (m_data) m_writer.GiveBack(m_data);
        }
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        char* Data() const { return m_data; }

    private:
        friend class FileWriter;
        FileWriter& m_writer;
        char* m_data;
    };

    // Takes ownership of `fd`; the next blocks go into it, named `name`.
    void Open(int fd, const std::string& name) { Queue({Op::Open, fd, name, nullptr, 0}); }
    // Writes the first `size` bytes of the block into the open file.
    void Write(Block& block, size_t size)
    {
        char* data = std::exchange(block.m_data, nullptr);
        Queue({Op::Data, -1, {}, data, size});
    }
    // Throws the writer's failure, if it has failed.
    void ThrowIfFailed()
    {
        std::lock_guard lock(m_mutex);
        if (m_error) std::rethrow_exception(m_error);
    }
    // Closes the open file, checks that what was written has the CRC `crc`
    // and keeps its hash.
    void Close(uint32_t crc) { Queue({Op::Close, -1, {}, nullptr, 0, crc}); }
    // Waits until everything queued is written; the hashes of the files
    // closed, by name. Throws the writer's failure.
    std::unordered_map<std::string, std::string> Finish()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_error || (m_ops.empty() && !m_busy); });
        if (m_error) std::rethrow_exception(m_error);
        return std::move(m_hashes);
    }

private:
    char* TakeBlock()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_error || !m_free.empty(); });
        if (m_error) std::rethrow_exception(m_error);
        char* block = m_free.back();
        m_free.pop_back();
        return block;
    }

    void GiveBack(char* block)
    {
        {
            std::lock_guard lock(m_mutex);
            m_free.push_back(block);
        }
        m_cv.notify_all();
    }

    struct Op {
        enum Kind { Open, Data, Close } kind = Data;
        int fd = -1;
        std::string name;
        char* block = nullptr;
        size_t size = 0;
        uint32_t crc = 0;
    };

    void Queue(Op op)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_error) {
                // Nothing more is written after a failure.
                if (op.kind == Op::Open) ::close(op.fd);
                if (op.block) m_free.push_back(op.block);
                return;
            }
            m_ops.push_back(std::move(op));
        }
        m_cv.notify_all();
    }

    void Run()
    {
        Fd file(-1);
        std::string name;
        for (;;) {
            Op op;
            {
                std::unique_lock lock(m_mutex);
                m_busy = false;
                m_cv.notify_all();
                m_cv.wait(lock, [this] { return m_stopping || !m_ops.empty(); });
                // Stopped before Finish (the unpacking failed or was
                // stopped): what was unpacked before is still written.
                if (m_stopping && m_ops.empty()) return;
                op = std::move(m_ops.front());
                m_ops.pop_front();
                m_busy = true;
            }
            try {
                Do(op, file, name);
            } catch (...) {
                std::lock_guard lock(m_mutex);
                m_error = std::current_exception();
                // What waits in the queue is dropped, its files closed.
                for (const Op& o : m_ops) {
                    if (o.kind == Op::Open) ::close(o.fd);
                    if (o.block) m_free.push_back(o.block);
                }
                m_ops.clear();
            }
            if (op.block) GiveBack(op.block);
        }
    }

    void Do(const Op& op, Fd& file, std::string& name)
    {
        switch (op.kind) {
        case Op::Open:
            if (file.fd >= 0) ::close(file.fd);
            file.fd = op.fd;
            name = op.name;
            m_hasher.Reset();
            m_crc = crc32(0L, Z_NULL, 0);
            break;
        case Op::Data:
            for (size_t done = 0; done < op.size;) {
                const ssize_t w = ::write(file.fd, op.block + done, op.size - done);
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) IoFailure("cannot write " + name, errno);
                done += static_cast<size_t>(w);
            }
            m_hasher.Update(op.block, op.size);
            m_crc = crc32(m_crc, reinterpret_cast<const Bytef*>(op.block), static_cast<uInt>(op.size));
            break;
        case Op::Close: {
            const int fd = file.fd;
            file.fd = -1;
            if (::close(fd) != 0) IoFailure("cannot write " + name, errno);
            if (m_crc != op.crc) throw Unreadable(ZipStreamReader::CrcMismatch(name));
            m_hashes[name] = m_hasher.Hex();
            break;
        }
        }
    }

    std::vector<std::unique_ptr<char[]>> m_pool;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<char*> m_free;
    std::deque<Op> m_ops;
    bool m_busy = false;
    bool m_stopping = false;
    std::exception_ptr m_error;
    // Writer thread only, until Finish.
    Updater::Hasher m_hasher;
    uint32_t m_crc = 0;
    std::unordered_map<std::string, std::string> m_hashes;
    std::thread m_thread;
};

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
        const std::unordered_map<std::string, std::string> hashes = Extract();
        Report(0, 0, true);
        Updater::VerifyFolder(m_options.folder, m_options.manifest, &hashes);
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
    m_taken.clear();
    size_t bytes = 0;
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_aborted || !m_queue.empty() || m_finished; });
        if (m_aborted) return -1;
        if (m_queue.empty()) return 0;
        // Pieces that already wait are read as one run: inflating a few large
        // runs costs much less than many pieces of a TLS record each.
        do {
            bytes += static_cast<size_t>(m_queue.front().size());
            m_taken.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        } while (!m_queue.empty() && bytes + static_cast<size_t>(m_queue.front().size()) <= GatherBytes);
        m_queuedBytes -= bytes;
    }
    m_wake.Notify();
    m_consumed += static_cast<int64_t>(bytes);
    if (m_taken.size() == 1) {
        *buffer = m_taken.front().constData();
    } else {
        m_gathered.clear();
        for (const QByteArray& piece : m_taken) m_gathered.append(piece.constData(), static_cast<size_t>(piece.size()));
        *buffer = m_gathered.data();
    }
    return static_cast<long>(bytes);
}

void PackageExtractor::Report(int64_t written, int64_t unread, bool final)
{
    if (!m_options.progress) return;
    if (final) {
        m_options.progress(100);
        return;
    }
    const auto now = m_options.clock();
    if (m_reported && now - m_lastReport < m_options.interval) return;
    int64_t done = 0, total = 0;
    if (m_options.total > 0) done = m_consumed - unread, total = m_options.total;
    else if (m_options.manifest.size > 0) done = written, total = m_options.manifest.size;
    // Without either total only the final 100 is reported.
    if (total <= 0) return;
    m_reported = true;
    m_lastReport = now;
    const int percent = static_cast<int>(std::min<int64_t>(100, done * 100 / total));
    m_lastPercent = std::max(m_lastPercent, percent);
    m_options.progress(m_lastPercent);
}

std::unordered_map<std::string, std::string> PackageExtractor::Extract()
{
    struct Aborted {};
    ZipStreamReader reader([this](const char** data) -> size_t {
        const void* piece = nullptr;
        const long n = Read(&piece);
        if (n < 0) throw Aborted{};
        *data = static_cast<const char*>(piece);
        return static_cast<size_t>(n);
    });
    // The CRC is checked beside the writing (FileWriter).
    reader.LeaveCrcToCaller();
    auto unreadable = [](const ZipStreamReader::Error& e) { return Unreadable(e.what()); };

    Fd root(::open(m_options.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.fd < 0) IoFailure(m_options.folder, errno);
    const Updater::FileMap empty;
    const Updater::FileMap& files = m_options.manifest.package ? *m_options.manifest.package : empty;
    std::set<std::string> seen;
    int64_t written = 0;
    // Stops (and joins) its thread before this returns or throws, so nothing
    // is written into the folder after the unpacking has ended.
    FileWriter writer;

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

            // No new file once writing has failed.
            writer.ThrowIfFailed();
            std::string leaf;
            Fd parent(OpenParent(root.fd, name, leaf));
            const int out = ::openat(parent.fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (out < 0) IoFailure("cannot create " + name, errno);
            writer.Open(out, name);
            int64_t size = 0;
            for (;;) {
                FileWriter::Block block(writer);
                size_t n = 0;
                try {
                    n = reader.Read(block.Data(), FileWriter::BlockBytes);
                } catch (const ZipStreamReader::Error& e) {
                    throw unreadable(e);
                }
                if (n == 0) break;
                size += static_cast<int64_t>(n);
                if (size > limit) Refuse(name, "is larger than announced");
                writer.Write(block, n);
                written += static_cast<int64_t>(n);
                Report(written, static_cast<int64_t>(reader.Unread()), false);
            }
            writer.Close(reader.EntryCrc());
        }
        return writer.Finish();
    } catch (const Aborted&) {
        throw std::runtime_error("The update download was stopped.");
    }
}

} // namespace HDS::Client
