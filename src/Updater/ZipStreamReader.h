#pragma once
// Reads a ZIP archive forward-only, as its bytes arrive: each entry's local
// header, then its data inflated, and nothing of the central directory (a
// download stream cannot go back to it). Because only the local headers are
// seen, what they may hold is narrow: data compressed with Deflate (an empty
// entry may be stored), no general-purpose flag other than the data
// descriptor (bit 3) and the UTF-8 name (bit 11), and no format version above
// 4.5. Each header is checked against that before any of its data is read.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace HDS::Client {

class ZipStreamReader {
public:
    // Gives the next piece of the archive and its size; 0 at the end. The
    // piece stays valid until the next call.
    using Source = std::function<size_t(const char** data)>;

    // A damaged or unreadable archive.
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Entry {
        std::string name;      // the bytes of the header's name
        uint16_t versionNeeded = 0;
        uint16_t flags = 0;
        uint16_t method = 0;
        uint32_t crc = 0;
        uint64_t compressedSize = 0;
        uint64_t size = 0;
        bool zip64 = false;    // sizes from a ZIP64 extra field
        // Bit 3: the sizes and CRC follow the data.
        bool SizesFollow() const { return (flags & 0x0008) != 0; }
    };

    static constexpr uint16_t DataDescriptorFlag = 0x0008;
    static constexpr uint16_t Utf8NameFlag = 0x0800;
    static constexpr uint16_t MaxVersionNeeded = 45;

    explicit ZipStreamReader(Source source);
    ~ZipStreamReader();
    ZipStreamReader(const ZipStreamReader&) = delete;
    ZipStreamReader& operator=(const ZipStreamReader&) = delete;

    // Why a local header is not accepted (a text to follow the entry's name),
    // nothing when it is.
    static std::optional<std::string> Refusal(const Entry& entry);

    // The next entry's local header; nothing once the central directory (or
    // the end record of an empty archive) is reached. Data of the current
    // entry not read yet is skipped. Throws Error.
    std::optional<Entry> Next();
    // Reads the current entry's inflated data; 0 at its end, after its sizes
    // and CRC were checked. An entry the rule refuses cannot be read. Throws
    // Error.
    size_t Read(char* buffer, size_t size);

    // Leaves the CRC of every entry's data to the caller, who may compute it
    // elsewhere (beside writing the data, on another thread): Read checks
    // only the sizes, and the caller compares its CRC with EntryCrc.
    void LeaveCrcToCaller() { m_crcByCaller = true; }
    // The CRC the current entry's data must have: valid once Read has
    // returned 0 (an entry whose sizes follow its data gives it at its end).
    uint32_t EntryCrc() const { return m_entry ? m_entry->crc : 0; }
    // Bytes of the last piece from the source not taken yet.
    size_t Unread() const { return m_pieceSize - m_pos; }
    // What Read throws when an entry's data does not have its CRC.
    static std::string CrcMismatch(const std::string& name);

private:
    struct Inflater;
    bool Fill();
    void Need(size_t n, const char* what);
    const unsigned char* Take(size_t n, const char* what);
    void FinishEntry();

    Source m_source;
    const char* m_piece = nullptr;
    size_t m_pieceSize = 0;
    size_t m_pos = 0;
    bool m_end = false;
    std::string m_scratch;
    bool m_started = false;

    std::optional<Entry> m_entry;
    bool m_entryDone = true;
    uint64_t m_consumed = 0; // compressed bytes of the entry taken
    uint64_t m_produced = 0;
    uint32_t m_crc = 0;
    bool m_crcByCaller = false;
    std::unique_ptr<Inflater> m_inflater;
};

} // namespace HDS::Client
