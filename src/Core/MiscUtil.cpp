/*
 * Chooses the platform label at compile time; a target that is neither Apple nor Windows counts as
 * Linux.
 */
#include "Core/MiscUtil.h"

namespace HDS::Client {

QString MiscUtil::GetOsName()
{
#if defined(__APPLE__)
    return QStringLiteral("MacOS");
#elif defined(_WIN32)
    return QStringLiteral("Windows");
#else
    return QStringLiteral("Linux");
#endif
}

} // namespace HDS::Client
