#pragma once

#include <QString>

namespace HDS::Client {

class Updater {
public:
    // Builds the update package and its manifest into outputDir. Returns
    // false when nothing was written.
    static bool CreateUpdatePackage(const QString& outputDir);
};

} // namespace HDS::Client
