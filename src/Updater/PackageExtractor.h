#pragma once
// Unpacks an update package as it downloads. The HTTP side pushes body
// pieces into a bounded hand-off; a worker thread reads them through the
// forward-only ZipStreamReader (each local header checked against the
// package rule first) and inflates each entry, while a second thread writes
// it into the staging folder and hashes it as it goes; then the folder is
// verified against the manifest with those hashes. Only what the
// manifest lists, as plain files, under safe names, within their sizes, is
// ever written; files are created new (O_EXCL, no links followed), 0600.

#include "Core/AsyncSignal.h"
#include "Updater/Updater.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace HDS::Client {

class PackageExtractor {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Options {
        std::string folder;              // the staging folder, existing and empty
        Updater::Manifest manifest;      // what the package must hold
        int64_t total = 0;               // Content-Length, 0 when none
        std::function<void(int)> progress;
        std::chrono::milliseconds interval{500};
        Clock clock;
        // Called on the worker once it has ended, with or without error.
        std::function<void()> onEnd;
    };

    // How many bytes of body may wait for the worker.
    static constexpr size_t MaxQueuedBytes = 1u << 20;
    // At most this many bytes of waiting pieces are read as one run.
    static constexpr size_t GatherBytes = 256u << 10;

    PackageExtractor(Options options, Http::AsyncSignal::Notifier wake);
    // Stops the worker (it fails if it has not ended) and joins it.
    ~PackageExtractor();
    PackageExtractor(const PackageExtractor&) = delete;
    PackageExtractor& operator=(const PackageExtractor&) = delete;

    // False while the hand-off is full: wait for the wake notifier and retry.
    // Accepted and dropped once the worker has ended.
    bool Push(QByteArray piece);
    // The body has ended.
    void Finish();
    bool Ended() const;
    // The worker's failure, once it has ended; null on success.
    std::exception_ptr Error() const;

private:
    void Run();
    // Unpacks every entry; the hashes of the files written, by name.
    std::unordered_map<std::string, std::string> Extract();
    long Read(const void** buffer);
    // `unread`: bytes handed to the reader that it has not taken yet.
    void Report(int64_t written, int64_t unread, bool final);

    Options m_options;
    Http::AsyncSignal::Notifier m_wake;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<QByteArray> m_queue;
    size_t m_queuedBytes = 0;
    bool m_finished = false;
    bool m_aborted = false;
    bool m_ended = false;
    std::exception_ptr m_error;

    // Worker only.
    // What the last Read handed over, kept until the next one: the pieces
    // taken, and their bytes in one run when there were several.
    std::vector<QByteArray> m_taken;
    std::string m_gathered;
    int64_t m_consumed = 0;
    bool m_reported = false;
    int m_lastPercent = 0;
    std::chrono::steady_clock::time_point m_lastReport{};

    std::thread m_thread;
};

} // namespace HDS::Client
