#pragma once
// This client's version and build identifiers, as the update hosts and the
// version line name them.

namespace HDS::Client {

struct Revision {
    static constexpr const char* Version = "2.3.10";
    static constexpr const char* Build = "260719.0100";
};

} // namespace HDS::Client
