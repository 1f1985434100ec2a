// The update manifest as an update host serves it, read as the update check
// reads it. What reads is a manifest the program can keep: every file name
// is a safe relative path, and written out and read again it is the same
// manifest, written the same way.

#include "FuzzCheck.h"
#include "Json/JsonError.h"
#include "Updater/Updater.h"

using HDS::Client::JsonError;
using HDS::Client::Updater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& json = Updater::UpdaterJson::Default();
    std::optional<Updater::Manifest> manifest;
    try {
        manifest = json.Deserialize(HDS::Fuzz::Text(data, size));
    } catch (const JsonError&) {
        return 0;
    }
    if (!manifest) return 0;
    if (manifest->package)
        for (const auto& [name, item] : *manifest->package) FUZZ_CHECK(Updater::IsSafeEntryName(name));

    const std::string text = json.Serialize(*manifest);
    std::optional<Updater::Manifest> again;
    try {
        again = json.Deserialize(text);
    } catch (const JsonError& e) {
        std::fprintf(stderr, "the written manifest does not read: %s\n%s\n", e.what(), text.c_str());
        FUZZ_CHECK(false);
    }
    FUZZ_CHECK(again && *again == *manifest);
    FUZZ_CHECK(json.Serialize(*again) == text);
    return 0;
}
