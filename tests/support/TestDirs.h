#pragma once
// The folder of the running test program, where the build puts the program,
// the stand-in library and the installer beside it. Read at run time rather
// than compiled in, so that no test file's compile command names the
// checkout's folder and a clone elsewhere reuses the compiler cache.

#include <QString>

#include <filesystem>
#include <string>

namespace HDS::Test {

inline std::string BinDir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }
inline QString BinDirQ() { return QString::fromStdString(BinDir()); }

} // namespace HDS::Test
