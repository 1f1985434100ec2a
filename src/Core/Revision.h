#pragma once
// The client's identity: shown to the user, compared with update manifests
// and written into the manifests that the package mode makes.

namespace HDS::Client {

struct Revision {
    static constexpr const char* Version = "2.3.10";
    static constexpr const char* Build = "260719.0100";
};

} // namespace HDS::Client
