#pragma once
// The service's log: each line goes to standard error and to service.log in
// the state folder, as "yyyy-MM-dd HH:mm:ss.fff [LVL] message". Secrets
// (passwords, cookies, connection identifiers) are never passed to it.

#include <string>

namespace HDS::LocalService {

class ServiceLog {
public:
    // Opens (appends to) the file; without one, standard error only.
    static void Open(const std::string& path);
    static void Close();
    static void Info(const std::string& message);
    static void Warn(const std::string& message);
    // Also keeps standard error quiet, for tests that start many services.
    static void SetQuiet(bool quiet);
};

} // namespace HDS::LocalService
