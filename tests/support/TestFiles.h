#pragma once
// Whole-file reads and writes for tests that check a file's exact bytes.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace HDS::Test {

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace HDS::Test
