#pragma once
// The user settings of the current profile (config.dat).

namespace HDS::Client {

class Config {
public:
    // Reads config.dat of the current profile; a missing or unreadable file
    // leaves the defaults.
    static void Load();
    // Writes config.dat of the current profile; failures are logged, never thrown.
    static void Save();
};

} // namespace HDS::Client
