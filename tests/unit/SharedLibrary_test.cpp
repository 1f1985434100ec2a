// Libraries opened at their first use: the opener, the forwarding of a C
// library's functions, and that the program itself links none of the
// libraries whose features come after the first screen.

#include "Core/KeychainModule.h"
#include "Core/SharedLibrary.h"
#include "Remote/SignalModule.h"
#include "TestDirs.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <qrencode.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace HDS::Client;

namespace {

// A 64-bit ELF file read whole, with its header; empty when it is none.
struct ElfFile {
    std::string bytes;
    Elf64_Ehdr header{};

    explicit ElfFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.size() >= sizeof header) std::memcpy(&header, bytes.data(), sizeof header);
        if (bytes.size() < sizeof header || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
            header.e_ident[EI_CLASS] != ELFCLASS64)
            header.e_shnum = 0;
    }
    Elf64_Shdr Section(size_t i) const
    {
        Elf64_Shdr s;
        std::memcpy(&s, bytes.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
        return s;
    }
    template <typename Entry>
    Entry At(size_t offset) const
    {
        Entry e;
        std::memcpy(&e, bytes.data() + offset, sizeof e);
        return e;
    }
    const char* String(const Elf64_Shdr& table, size_t offset) const { return bytes.data() + table.sh_offset + offset; }
};

// The DT_NEEDED names of a 64-bit ELF file, read from its dynamic section.
std::vector<std::string> NeededLibraries(const std::string& path)
{
    const ElfFile elf(path);
    std::vector<std::string> needed;
    for (size_t i = 0; i < elf.header.e_shnum; ++i) {
        const Elf64_Shdr dynamic = elf.Section(i);
        if (dynamic.sh_type != SHT_DYNAMIC) continue;
        const Elf64_Shdr strings = elf.Section(dynamic.sh_link);
        for (size_t off = 0; off + sizeof(Elf64_Dyn) <= dynamic.sh_size; off += sizeof(Elf64_Dyn)) {
            const auto entry = elf.At<Elf64_Dyn>(dynamic.sh_offset + off);
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag == DT_NEEDED) needed.emplace_back(elf.String(strings, entry.d_un.d_val));
        }
    }
    return needed;
}

// The names of the dynamic symbol table of a 64-bit ELF file: those it
// defines, or those it needs from other files.
std::vector<std::string> DynamicSymbols(const std::string& path, bool defined)
{
    const ElfFile elf(path);
    std::vector<std::string> names;
    for (size_t i = 0; i < elf.header.e_shnum; ++i) {
        const Elf64_Shdr symbols = elf.Section(i);
        if (symbols.sh_type != SHT_DYNSYM) continue;
        const Elf64_Shdr strings = elf.Section(symbols.sh_link);
        for (size_t off = sizeof(Elf64_Sym); off + sizeof(Elf64_Sym) <= symbols.sh_size; off += sizeof(Elf64_Sym)) {
            const auto symbol = elf.At<Elf64_Sym>(symbols.sh_offset + off);
            if ((symbol.st_shndx != SHN_UNDEF) == defined) names.emplace_back(elf.String(strings, symbol.st_name));
        }
    }
    return names;
}

struct Loaded {
    std::string name;
    std::string path;
};

// Every library the dynamic loader loads with a file, as it would when that
// file starts (or is opened): the loader's own listing (ldd).
std::vector<Loaded> LoadedWith(const std::string& path)
{
    std::vector<Loaded> loaded;
    FILE* listing = ::popen(("ldd '" + path + "' 2>&1").c_str(), "r");
    if (!listing) return loaded;
    char line[1024];
    while (std::fgets(line, sizeof line, listing)) {
        const char* name = line + std::strspn(line, " \t");
        Loaded l{std::string(name, std::strcspn(name, " \n")), {}};
        if (const char* arrow = std::strstr(name, " => ")) l.path.assign(arrow + 4, std::strcspn(arrow + 4, " \n"));
        loaded.push_back(std::move(l));
    }
    ::pclose(listing);
    return loaded;
}

} // namespace

TEST(SharedLibrary, OpensAtTheFirstUseAndFindsItsNames)
{
    const SharedLibrary library("libqrencode.so.4");
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_NE(library.Symbol("QRcode_encodeData"), nullptr);
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_EQ(library.Handle(), library.Handle());
    try {
        library.Symbol("hds_no_such_name");
        FAIL() << "a missing name was found";
    } catch (const SharedLibraryError& e) {
        EXPECT_STREQ(e.what(), "libqrencode.so.4 has no hds_no_such_name");
    }
}

TEST(SharedLibrary, AMissingLibraryIsAnErrorNamingItEveryTime)
{
    const SharedLibrary library("libhds_no_such_library.so.1");
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            library.Symbol("anything");
            FAIL() << "a missing library was opened";
        } catch (const SharedLibraryError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Cannot load libhds_no_such_library.so.1: ", 0), 0u) << e.what();
        }
    }
    EXPECT_FALSE(library.IsLoaded());
}

// The credential store's and the signalling channel's libraries.
TEST(SharedLibrary, TheProgramsOwnLibrariesAreBesideIt)
{
    const std::pair<const char*, const char*> modules[] = {
        {KeychainModule::FileName, KeychainModule::StartName},
        {SignalModule::FileName, SignalModule::CreateName},
    };
    for (const auto& [file, entry] : modules) {
        const SharedLibrary module(file, SharedLibrary::Where::BesideProgram);
        EXPECT_NE(module.Symbol(entry), nullptr) << file;
    }
}

TEST(SharedLibrary, ForwardedFunctionsReachTheLibrary)
{
    QRcode* code = QRcode_encodeData(5, reinterpret_cast<const unsigned char*>("HELLO"), 0, QR_ECLEVEL_M);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->width, 21); // version 1
    QRcode_free(code);

    zip_error_t error;
    zip_error_init_with_code(&error, ZIP_ER_NOENT);
    EXPECT_STREQ(zip_error_strerror(&error), "No such file");
    zip_error_fini(&error);
}

TEST(SharedLibrary, TheSourceCommandBitmapIsTheCommandsBits)
{
    struct Case {
        zip_int64_t got;
        zip_int64_t expected;
    };
    const Case cases[] = {
        {zip_source_make_command_bitmap(static_cast<zip_source_cmd_t>(-1)), 0},
        {zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, -1), ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_OPEN)},
        {zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                        ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1),
         ZIP_SOURCE_SUPPORTS_READABLE},
        {zip_source_make_command_bitmap(ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_OPEN, -1, ZIP_SOURCE_READ),
         ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_SUPPORTS) | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_OPEN)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// What the first screen does not use is not loaded with the program.
TEST(SharedLibrary, TheProgramLinksNoLibraryOfALaterFeature)
{
    const std::vector<std::string> needed = NeededLibraries(HDS::Test::BinDir() + "/HalvoraDesk");
    ASSERT_FALSE(needed.empty()) << "the program was not built or is not a 64-bit ELF file";
    for (const char* later : {"libcurl", "libzip", "libqrencode", "libqt6keychain", "libQt6Charts", "libssl", "libcrypto"}) {
        for (const std::string& n : needed) EXPECT_NE(n.rfind(later, 0), 0u) << n;
    }
}

// The program runs on a GUI application without widgets and draws its charts
// itself, and only its signalling library speaks TLS: neither the program nor
// the streaming library, which it loads at start, brings the widgets, charts
// or TLS libraries in, directly or through the libraries they need. Nor the
// stock Qt Quick controls: they load with the first screen that uses one,
// after the sign-in screen's first frame.
TEST(SharedLibrary, NothingLoadedAtStartNeedsWidgetsChartsControlsOrTls)
{
    for (const char* file : {"/HalvoraDesk", "/libcore.so"}) {
        const std::vector<std::string> needed = NeededLibraries(HDS::Test::BinDir() + file);
        ASSERT_FALSE(needed.empty()) << file << " was not built or is not a 64-bit ELF file";
        const std::vector<Loaded> loaded = LoadedWith(HDS::Test::BinDir() + file);
        ASSERT_TRUE(std::any_of(loaded.begin(), loaded.end(), [](const Loaded& l) { return l.name == "libQt6Core.so.6"; }))
            << file << ": the loader listed no libraries";
        for (const char* unwanted : {"libQt6Widgets", "libQt6Charts", "libQt6QuickControls2", "libQt6QuickTemplates2", "libssl", "libcrypto"}) {
            for (const std::string& n : needed) EXPECT_NE(n.rfind(unwanted, 0), 0u) << file << ": " << n;
            for (const Loaded& l : loaded) EXPECT_NE(l.name.rfind(unwanted, 0), 0u) << file << " loads " << l.name;
        }
    }
}

// Qt Quick brings Qt Network in, but the program itself needs nothing of it:
// addresses and name lookups are its own.
TEST(SharedLibrary, TheProgramNeedsNoNameOfQtNetwork)
{
    const std::string program = HDS::Test::BinDir() + "/HalvoraDesk";
    std::string network;
    for (const Loaded& l : LoadedWith(program))
        if (l.name.rfind("libQt6Network.so", 0) == 0) network = l.path;
    if (network.empty()) GTEST_SKIP() << "Qt Network is not loaded with the program at all";
    const std::vector<std::string> offered = DynamicSymbols(network, true);
    ASSERT_FALSE(offered.empty()) << network;
    const std::set<std::string> networkNames(offered.begin(), offered.end());
    const std::vector<std::string> wanted = DynamicSymbols(program, false);
    ASSERT_FALSE(wanted.empty());
    for (const std::string& name : wanted) EXPECT_EQ(networkNames.count(name), 0u) << name;
    for (const std::string& n : NeededLibraries(program)) EXPECT_NE(n.rfind("libQCoro6Network", 0), 0u) << n;
}
