/*
 * Checks the bytes of the settings file and how it is loaded from and saved to disk. Helpers write
 * the expected file by hand as MessagePack; the format tests compare it with what Serialize
 * produces and feed it, or small hand-made variants, to Deserialize. The on-disk tests go through
 * LoadFile and SaveFile, which work on the data shared by the whole process. Their fixture
 * therefore sets that data back to defaults before and after each test and provides a fresh
 * temporary folder.
 */
#include "Core/Config.h"

#include "Core/DataFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TestFiles.h"

#include <gtest/gtest.h>

using HDS::Client::Config;
using HDS::Client::DataFile;
using Data = Config::ConfigData;

namespace {

// The expected file, written out byte by byte as MessagePack defines it.
struct Bytes {
    QByteArray b;
    // The length sits in the low five bits of the header byte, so a key may have at most 31 bytes:
    // "fps" becomes 0xa3 and three letters. A 32-byte key would give 0xa0, the header of an empty
    // string.
    Bytes& key(const char* k)
    {
        b += char(0xa0 | qstrlen(k));
        b += k;
        return *this;
    }
    // Taking ints lets callers write 0xc3 in braces, which would be a narrowing error for a signed
    // char. An empty list appends nothing.
    Bytes& raw(std::initializer_list<int> v)
    {
        for (int x : v) b += char(x);
        return *this;
    }
    Bytes& t() { return raw({0xc3}); }
    Bytes& f() { return raw({0xc2}); }
};

// Each section's bytes with every default, in file order; tests swap one in.
QByteArray section(int index, const QByteArray& changed = {})
{
    // Empty means "use the default", so a caller cannot leave a section out by passing no bytes.
    if (!changed.isEmpty()) return changed;
    Bytes s;
    // The byte after a section name is its map header, 0x80 plus the number of entries. It must
    // change with the keys below it: video has nine, hence 0x89.
    switch (index) {
    case 0: s.key("general").raw({0x81}).key("autoconn").t(); break;
    case 1:
        // Width and height exceed one byte, so 0xcd announces two, high byte first: 0x07 0x80 is 7
        // * 256 + 128 = 1920 and 0x04 0x38 is 1080. Small numbers are their own byte: fps 0x3c is
        // 60, and decoder 0xff is -1.
        s.key("video").raw({0x89}).key("decoder").raw({0xff}).key("width").raw({0xcd, 0x07, 0x80}).key("height")
            .raw({0xcd, 0x04, 0x38}).key("h265").f().key("color444").f().key("fps").raw({0x3c}).key("rotated").f()
            .key("bitrate").raw({0x1e}).key("hwframe").f();
        break;
    case 2:
        // The 0xc0 after renderer is nil, which loads as an optional without a value; an empty
        // text would be 0xa0.
        s.key("display").raw({0x87}).key("renderer").raw({0xc0}).key("view").raw({0x00}).key("color").raw({0x01})
            .key("vsync").f().key("zoom").raw({0x00}).key("overlay").raw({0x01}).key("force_10bit").f();
        break;
    case 3: s.key("audio").raw({0x84}).key("deafen").f().key("muted").f().key("input").raw({0xc0}).key("output").raw({0xc0}); break;
    case 4: s.key("clipboard").raw({0x84}).key("text").t().key("file").f().key("image").f().key("image_hq").f(); break;
    case 5: s.key("control").raw({0x83}).key("acbypass").f().key("keygrab").t().key("swapctrlcmd").f(); break;
    case 6: s.key("gamepad").raw({0x83}).key("enable").t().key("rumble").t().key("bayx").f(); break;
    case 7: s.key("network").raw({0x83}).key("upnp").t().key("ipv6_").t().key("relay").f(); break;
    case 8:
        s.key("notification").raw({0x85}).key("seen").raw({0xff}).key("tip").t().key("toast").t().key("sound").t()
            .key("email").f();
        break;
    case 9: s.key("session").raw({0x81}).key("keepalive").f(); break;
    }
    return s.b;
}

// The default index -1 matches no section and so gives the file with all defaults. The root header
// 0x8a promises ten entries, so the loop has to add exactly ten.
QByteArray file(int changedIndex = -1, const QByteArray& changed = {})
{
    QByteArray out(1, char(0x8a));
    for (int i = 0; i < 10; ++i) out += section(i, i == changedIndex ? changed : QByteArray());
    return out;
}

QByteArray readAll(const QString& path) { return HDS::Test::ReadAll(path); }

// ASSERT_TRUE needs a void function and returns from this helper alone: after a failed write the
// calling test is marked as failed but runs on.
void writeAll(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(HDS::Test::WriteAll(path, bytes)); }

TEST(ConfigFile, DefaultsAreTheGoldenBytes)
{
    const QByteArray golden = file();
    // A fixed size catches a slip in the helpers themselves, before their output is used to judge
    // the serializer.
    ASSERT_EQ(golden.size(), 414);
    EXPECT_EQ(Data().Serialize().toHex(' '), golden.toHex(' '));
    // The literal is split wherever a hex escape is followed by a letter such as a or d, which
    // would otherwise be read as another digit of the escape.
    EXPECT_TRUE(golden.startsWith(QByteArray("\x8a\xa7general\x81\xa8" "autoconn\xc3\xa5video\x89\xa7" "decoder\xff\xa5width\xcd\x07\x80")));
    const Data back = Data::Deserialize(golden);
    EXPECT_EQ(back.Serialize(), golden);
    EXPECT_EQ(back.Video.Width, 1920);
    EXPECT_FALSE(back.Display.Renderer.has_value());
}

TEST(ConfigFile, OneChangedValueInEverySection)
{
    struct Case {
        int index;
        std::function<void(Data&)> change;
        QByteArray bytes;
    };
    // Sections with a single entry are rebuilt whole, the others are patched from their defaults.
    // Byte strings holding a zero need an explicit length, as in 100000 = 0x000186a0, or they
    // would end at that zero. Text lengths count UTF-8 bytes, not letters: the eight letters and
    // spaces of the Vietnamese name take 13 bytes, so its header is 0xa0 + 13 = 0xad.
    const std::vector<Case> cases = {
        {0, [](Data& d) { d.General.AutoConnect = false; }, Bytes().key("general").raw({0x81}).key("autoconn").f().b},
        {1, [](Data& d) { d.Video.Width = 100000; },
         [] { auto s = section(1); s.replace(QByteArray("\xcd\x07\x80", 3), QByteArray("\xce\x00\x01\x86\xa0", 5)); return s; }()},
        {2, [](Data& d) { d.Display.Renderer = QStringLiteral("Metal"); },
         [] { auto s = section(2); s.replace(QByteArray("renderer\xc0"), QByteArray("renderer\xa5Metal")); return s; }()},
        {3, [](Data& d) { d.Audio.InputDevice = QStringLiteral("Mặc định"); },
         [] { auto s = section(3); s.replace(QByteArray("input\xc0"), QByteArray("input\xadM\xe1\xba\xb7" "c \xc4\x91\xe1\xbb\x8bnh")); return s; }()},
        {4, [](Data& d) { d.Clipboard.FileEnabled = true; },
         [] { auto s = section(4); s.replace(QByteArray("file\xc2"), QByteArray("file\xc3")); return s; }()},
        {5, [](Data& d) { d.Control.KeyboardGrab = false; },
         [] { auto s = section(5); s.replace(QByteArray("keygrab\xc3"), QByteArray("keygrab\xc2")); return s; }()},
        {6, [](Data& d) { d.Gamepad.SwapABXY = true; },
         [] { auto s = section(6); s.replace(QByteArray("bayx\xc2"), QByteArray("bayx\xc3")); return s; }()},
        {7, [](Data& d) { d.Network.UseRelay = true; },
         [] { auto s = section(7); s.replace(QByteArray("relay\xc2"), QByteArray("relay\xc3")); return s; }()},
        {8, [](Data& d) { d.Notification.Seen = 300; },
         [] { auto s = section(8); s.replace(QByteArray("seen\xff"), QByteArray("seen\xcd\x01\x2c", 7)); return s; }()},
        {9, [](Data& d) { d.Session.KeepAlive = true; }, Bytes().key("session").raw({0x81}).key("keepalive").t().b},
    };
    for (const auto& c : cases) {
        Data d;
        c.change(d);
        const QByteArray expected = file(c.index, c.bytes);
        EXPECT_EQ(d.Serialize().toHex(' '), expected.toHex(' ')) << "section " << c.index;
        // The expected bytes differ from the defaults, so a loader that ignored the changed value
        // would write the default back and fail here.
        EXPECT_EQ(Data::Deserialize(expected).Serialize(), expected) << "section " << c.index;
    }
}

TEST(ConfigFile, IntegerForms)
{
    // The values lie where the shortest form changes: 127 fits in one byte while 128 takes 0xcc
    // and a byte, and -32 fits in one byte while -33 takes 0xd0 and 0xdf (223 - 256 = -33).
    const std::vector<std::pair<int32_t, QByteArray>> cases = {
        {0, QByteArray::fromHex("00")},       {127, QByteArray::fromHex("7f")},       {128, QByteArray::fromHex("cc80")},
        {256, QByteArray::fromHex("cd0100")}, {65536, QByteArray::fromHex("ce00010000")}, {-32, QByteArray::fromHex("e0")},
        {-33, QByteArray::fromHex("d0df")},   {-129, QByteArray::fromHex("d1ff7f")},  {-32769, QByteArray::fromHex("d2ffff7fff")},
    };
    for (const auto& [value, bytes] : cases) {
        Data d;
        d.Display.ZoomLevel = value;
        const QByteArray out = d.Serialize();
        // Including the header and name of the next key proves that the number ends where
        // expected, with no extra bytes.
        EXPECT_TRUE(out.contains(QByteArray("zoom") + bytes + QByteArray("\xa7overlay"))) << value;
        EXPECT_EQ(Data::Deserialize(out).Display.ZoomLevel, value);
    }
}

TEST(ConfigFile, LenientWhereTheFormatAllowsIt)
{
    // A video map with only fps, an unknown display key holding a nested map,
    // an eleventh root entry, audio as nil, renderer as "", stray bytes after.
    Bytes b;
    b.raw({0x84}).key("video").raw({0x81}).key("fps").raw({0x1e});
    // The known renderer key comes after the unknown one, so it is found only if the nested map
    // and its array are skipped to the exact byte.
    b.key("display").raw({0x82}).key("extra").raw({0x81}).key("a").raw({0x91, 0x01}).key("renderer").raw({0xa0});
    b.key("audio").raw({0xc0});
    b.key("mine").raw({0x92, 0xc3, 0xc2});
    // 0xde would open another map with its count cut short, so reading past the four announced
    // entries would fail.
    b.raw({0xde, 0xad});
    const Data d = Data::Deserialize(b.b);
    EXPECT_EQ(d.Video.FrameRate, 30);
    EXPECT_EQ(d.Video.Width, 1920);
    // An empty text must stay apart from nil: it loads as a value that is present and empty.
    // ASSERT stops the test before an absent value is dereferenced.
    ASSERT_TRUE(d.Display.Renderer.has_value());
    EXPECT_TRUE(d.Display.Renderer->isEmpty());
    EXPECT_EQ(d.Display.ColorSpace, 1);
    EXPECT_FALSE(d.Audio.InputDevice.has_value());
    EXPECT_TRUE(d.General.AutoConnect);
}

TEST(ConfigFile, UnknownKeysAreSkippedWhateverTheirTypeAndSize)
{
    // 0x1388 is 5000. Zero bytes serve as items because each is a complete number 0, so the map
    // needs 10000 of them, a key and a value per entry.
    QByteArray bigArray = QByteArray::fromHex("dc1388"); // 5000 items
    bigArray += QByteArray(5000, '\0');
    QByteArray bigMap = QByteArray::fromHex("de1388"); // 5000 entries
    bigMap += QByteArray(10000, '\0');
    const std::vector<std::pair<const char*, QByteArray>> values = {
        {"fixext", QByteArray::fromHex("d40107")},
        {"ext8", QByteArray::fromHex("c70305616263")},
        {"array of 5000", bigArray},
        {"map of 5000", bigMap},
        {"long text", QByteArray::fromHex("da4000") + QByteArray(0x4000, 'a')},
    };
    for (const auto& [name, value] : values) {
        Bytes b;
        // The value is appended raw, and raw({}) adds nothing. It is tried inside a section and
        // again at the root, each time followed by a known key that is misread if the skip is off
        // by a byte.
        b.raw({0x83}).key("video").raw({0x82}).key("x").raw({}).b += value;
        b.key("fps").raw({0x1e});
        b.key("later").b += value;
        b.key("general").raw({0x81}).key("autoconn").f();
        const Data d = Data::Deserialize(b.b);
        EXPECT_EQ(d.Video.FrameRate, 30) << name;
        EXPECT_FALSE(d.General.AutoConnect) << name;
    }
    // Nesting stays bounded: 65 levels fail the whole file.
    Bytes deep;
    deep.raw({0x81}).key("mine");
    // Each array holds just the next one and the innermost holds 0, so the bytes are well formed
    // and depth is what makes the load throw.
    for (int i = 0; i < 65; ++i) deep.raw({0x91});
    deep.raw({0x00});
    EXPECT_THROW(Data::Deserialize(deep.b), DataFile::FormatError);
}

class ConfigFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("config.dat"));
        Config::Data() = Data();
    }
    void TearDown() override { Config::Data() = Data(); }
    QTemporaryDir dir;
    QString path;
};

TEST_F(ConfigFileOnDisk, DamagedFilesLoadDefaultsAndAreKept)
{
    Data changed;
    changed.Video.Width = 2560;
    const QByteArray good = changed.Serialize();
    // The truncated case still contains the whole width of 2560, which ends by byte 45 of the 207
    // kept. Expecting 1920 below shows that nothing read before the error is applied. The
    // out-of-range fps is 2 to the power 32, whose low 32 bits are zero, so cutting it down would
    // pass for a plain 0.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"truncated", good.left(good.size() / 2)},
        {"wrong type", [] { Data d; auto s = d.Serialize(); s.replace(QByteArray("width\xcd\x07\x80", 8), QByteArray("width\xa4" "1920")); return s; }()},
        {"not a map", QByteArray::fromHex("93010203")},
        {"nil", QByteArray::fromHex("c0")},
        {"empty", QByteArray()},
        {"out of range", [] { Data d; auto s = d.Serialize(); s.replace(QByteArray("fps\x3c"), QByteArray("fps\xcf\x00\x00\x00\x01\x00\x00\x00\x00", 12)); return s; }()},
    };
    for (const auto& [name, bytes] : cases) {
        // A copy kept aside by the previous case would push this one to another name, so each case
        // starts in an empty folder.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        writeAll(path, bytes);
        Config::Data() = Data();
        Config::Data().Video.Height = 1; // a value that stood before: a failed load keeps it
        Config::LoadFile(path);
        EXPECT_EQ(Config::Video().Height, 1) << name;
        EXPECT_EQ(Config::Video().Width, 1920) << name;
        ASSERT_TRUE(Config::SaveFile(path)) << name;
        EXPECT_EQ(readAll(path + QStringLiteral(".bad")), bytes) << name;
        EXPECT_EQ(readAll(path), Config::Data().Serialize()) << name;
    }
    // A second damaged file does not replace the first one kept aside.
    writeAll(path, "junk");
    // LoadFile is not called for these bytes, so SaveFile itself has to notice that the file it is
    // about to overwrite is damaged.
    ASSERT_TRUE(Config::SaveFile(path));
    EXPECT_EQ(readAll(path + QStringLiteral(".bad.1")), QByteArray("junk"));
}

TEST_F(ConfigFileOnDisk, SaveLoadRoundTripAndShrink)
{
    EXPECT_TRUE(Config::SaveFile(path));
    EXPECT_EQ(readAll(path), file());
    // This name has 62 bytes, more than the 31 that a one-byte text header can announce, so a
    // longer header is used.
    Config::Audio().OutputDevice = QStringLiteral("A rather long output device name that takes more than 32 bytes");
    ASSERT_TRUE(Config::SaveFile(path));
    const auto longer = readAll(path);
    // Clearing the shared data first makes sure that the name checked below comes from the file.
    Config::Data() = Data();
    Config::LoadFile(path);
    EXPECT_EQ(Config::Audio().OutputDevice, QStringLiteral("A rather long output device name that takes more than 32 bytes"));
    Config::Audio().OutputDevice = QStringLiteral("Short");
    ASSERT_TRUE(Config::SaveFile(path));
    const auto shorter = readAll(path);
    // Bytes left over from the longer file would show up here as a tail after the new content.
    EXPECT_EQ(shorter, Config::Data().Serialize());
    EXPECT_LT(shorter.size(), longer.size());
    ASSERT_TRUE(Config::SaveFile(path));
    EXPECT_EQ(readAll(path), shorter);
    // The saves above replaced valid files, and those are not kept aside.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bad")));
}

TEST_F(ConfigFileOnDisk, MissingFileKeepsDefaultsAndUnwritableFolderFails)
{
    Config::LoadFile(path);
    EXPECT_EQ(Config::Notification().Seen, -1);
    EXPECT_EQ(Config::Display().ColorSpace, 1);
    // Missing parent folders are not created; the save reports false.
    EXPECT_FALSE(Config::SaveFile(dir.filePath(QStringLiteral("missing/folder/config.dat"))));
}

} // namespace
