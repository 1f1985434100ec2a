#pragma once
// The part of the program's log file written since this object was made. The
// log is written by a background writer: wait for the last line a test
// expects before looking for what must not be there. The log stays open, so
// a test may run any number of times in one process.

#include "Core/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <chrono>
#include <thread>

namespace HDS::Test {

class LogTail {
public:
    LogTail()
        : m_path(QString::fromStdString(HDS::Client::Log::FilePath())), m_offset(QFileInfo(m_path).size())
    {
    }

    bool IsFile() const { return !m_path.isEmpty(); }

    QString Text() const
    {
        QFile f(m_path);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(m_offset)) return {};
        return QString::fromUtf8(f.readAll());
    }

    // True once the text holds needle.
    bool WaitFor(const QString& needle, std::chrono::milliseconds limit = std::chrono::seconds(20)) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (Text().contains(needle)) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    QString m_path;
    qint64 m_offset;
};

} // namespace HDS::Test
