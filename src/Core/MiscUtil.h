#pragma once

#include <QString>

namespace HDS::Client {

class MiscUtil {
public:
    // The platform label of this build, shown on the sign-in screen.
    static QString GetOsName();
};

} // namespace HDS::Client
