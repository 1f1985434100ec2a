// The video settings model: fallbacks of the stored choices, the offered
// sizes under a machine type's limit, the two configurations, and which
// notifications each set raises.

#include "Core/Config.h"
#include "Models/Resolution.h"
#include "ViewModels/VideoViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace HDS::Client;
using HDS::Client::Models::Decoder;
using HDS::Client::Models::Resolution;
using HDS::Client::ViewModels::VideoViewModel;

namespace {

// Each row covers a different capability case: CPU has no flag set, the GPU has all four, and
// FFMPEG has only the first, which is H.265. The GPU is therefore the sole preferred entry, and
// FFMPEG the half-capable one.
std::vector<Decoder> ThreeDecoders()
{
    Decoder cpu{0, QStringLiteral("CPU"), QStringLiteral("software"), false, false, false, false};
    Decoder gpu{1, QStringLiteral("GPU - NVIDIA"), QStringLiteral("nvidia"), true, true, true, true};
    Decoder ff{2, QStringLiteral("FFMPEG"), QStringLiteral("ffmpeg"), true, false, false, false};
    return {cpu, gpu, ff};
}

// The view model is one shared instance and Config::Video() is global, so the fixture puts both
// into a known state before each test and restores them afterwards. Without that, the order of the
// tests would change their results.
class VideoViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy must come before the reset on the next line, or TearDown would restore an empty
        // configuration.
        saved = Config::Video();
        Config::Video() = {};
        VideoViewModel::SetDecodersForTesting(ThreeDecoders());
        vm = VideoViewModel::Instance();
        // A limit left in place would shorten the offered list and shift the indices the tests
        // use. It is cleared before the connection is made, so the names it raises do not end up
        // in raised.
        vm->SetResolutionLimit(QString());
        connection = QObject::connect(vm, &VideoViewModel::PropertyChanged,
                                      [this](const QString& name) { raised.append(name); });
    }
    void TearDown() override
    {
        // The slot captures this fixture, while the view model outlives it. A connection left open
        // would append to a destroyed list on the next notification.
        QObject::disconnect(connection);
        vm->SetResolutionLimit(QString());
        // nullopt withdraws the test list. An empty vector would instead mean a machine with no
        // decoder at all.
        VideoViewModel::SetDecodersForTesting(std::nullopt);
        Config::Video() = saved;
    }
    // Turns the offered sizes into text, in their order, so that a whole list can be compared with
    // literals in one check.
    QStringList Offered() const
    {
        QStringList rows;
        for (const auto& r : vm->ResolutionSource()) rows.append(r.ToString());
        return rows;
    }

    Config::ConfigData::_Video saved;
    VideoViewModel* vm = nullptr;
    QStringList raised;
    QMetaObject::Connection connection;
};

} // namespace

TEST_F(VideoViewModelTest, DefaultsGiveFullHdSixtyThirtyLandscapeAndThePreferredDecoder)
{
    EXPECT_EQ(vm->ResolutionIndex(), 6);
    EXPECT_EQ(vm->FrameRateIndex(), 0);
    EXPECT_EQ(vm->BitrateIndex(), 1);
    EXPECT_EQ(vm->RotateIndex(), 0);
    EXPECT_EQ(vm->DecoderIndex(), 1);
    EXPECT_EQ(vm->DecoderSource(), (QStringList{"CPU", "GPU - NVIDIA", "FFMPEG"}));
    EXPECT_EQ(vm->FrameRateSource(), (QStringList{"60 FPS", "90 FPS", "100 FPS", "120 FPS", "144 FPS", "165 FPS",
                                                  "240 FPS"}));
    EXPECT_EQ(vm->BitrateSource().at(1), QStringLiteral("30 Mbps"));
    EXPECT_EQ(vm->GetHostConfig(), (VideoViewModel::HostConfig{1920, 1080, 60, 30, false}));
    // The GPU can do both H.265 and 4:4:4, yet both are sent as false: capability alone turns
    // nothing on, the stored wish is needed too.
    EXPECT_EQ(vm->GetClientConfig(), (VideoViewModel::ClientConfig{QStringLiteral("nvidia"), false, false, false}));
}

TEST_F(VideoViewModelTest, DecoderOutsideTheListFallsBackAndIsNeverWrittenByAnIgnoredSet)
{
    // Written straight into the configuration, past the setter, as an old settings file could do.
    // With three decoders, 7 is out of range, so reading falls back to the preferred entry at 1.
    Config::Video().DecoderIndex = 7;
    EXPECT_EQ(vm->DecoderIndex(), 1);
    // 3 is the first index past the end. The decoder setter drops bad values and does not clamp
    // them, so the stored 7 has to survive.
    for (int bad : {3, -1, 99}) vm->SetDecoderIndex(bad);
    EXPECT_TRUE(raised.isEmpty());
    EXPECT_EQ(Config::Video().DecoderIndex, 7);
    // No decoder marked: the first.
    auto unmarked = ThreeDecoders();
    unmarked[1].preferred = false;
    VideoViewModel::SetDecodersForTesting(unmarked);
    EXPECT_EQ(vm->DecoderIndex(), 0);
}

TEST_F(VideoViewModelTest, AnIncapableDecoderKeepsTheWishButSendsNoH265)
{
    vm->SetPreferH265(true);
    vm->SetUseColor444(true);
    // Both wishes are on, but only H.265 passes through this decoder, so the client configuration
    // carries true and then false.
    vm->SetDecoderIndex(2); // FFMPEG: H.265, no 4:4:4
    EXPECT_TRUE(vm->CanUseH265());
    EXPECT_FALSE(vm->CanUseColor444());
    EXPECT_EQ(vm->GetClientConfig(), (VideoViewModel::ClientConfig{QStringLiteral("ffmpeg"), true, false, false}));
    // The CPU entry can do neither. The wish stays true in the configuration and is masked only
    // when the client configuration is built.
    vm->SetDecoderIndex(0);
    EXPECT_TRUE(Config::Video().PreferH265);
    EXPECT_FALSE(vm->CanUseH265());
    EXPECT_EQ(vm->GetClientConfig().h265, false);
    // Going back to the GPU makes both wishes effective again without setting them a second time,
    // which would fail if the earlier switches had overwritten them.
    vm->SetDecoderIndex(1);
    EXPECT_EQ(vm->GetClientConfig(), (VideoViewModel::ClientConfig{QStringLiteral("nvidia"), true, true, false}));
}

TEST_F(VideoViewModelTest, WithoutAnyDecoderNothingIsChosenAndTheLibraryDecodesInSoftware)
{
    VideoViewModel::SetDecodersForTesting(std::vector<Decoder>{});
    vm->SetPreferH265(true);
    // SetPreferH265 is accepted even without decoders and raises names, so the list is emptied
    // before the ignored set below is checked.
    raised.clear();
    EXPECT_EQ(vm->DecoderIndex(), -1);
    EXPECT_FALSE(vm->CanUseH265());
    EXPECT_FALSE(vm->CanUseColor444());
    // With an empty list even 0 is out of range, so this set is dropped without a notification.
    vm->SetDecoderIndex(0);
    EXPECT_TRUE(raised.isEmpty());
    EXPECT_EQ(vm->GetClientConfig(), (VideoViewModel::ClientConfig{QStringLiteral("software"), false, false, false}));
}

TEST_F(VideoViewModelTest, ResolutionIndexClampsHighIgnoresNegativeAndCarriesTheFrameRate)
{
    // Ten sizes are offered, so 99 becomes index 9, which is 1280 x 720.
    vm->SetResolutionIndex(99);
    EXPECT_EQ(Config::Video().Width, 1280);
    EXPECT_EQ(Config::Video().Height, 720);
    raised.clear();
    // A negative index is not clamped to 0. The stored size stays 1280 x 720 and nothing is
    // raised.
    vm->SetResolutionIndex(-1);
    EXPECT_TRUE(raised.isEmpty());
    EXPECT_EQ(Config::Video().Width, 1280);

    // Stored directly so that the next size change meets a rate it may not offer. 240 is missing
    // at 3440 x 1440, so the setter replaces it with 60.
    Config::Video().FrameRate = 240;
    vm->SetResolutionIndex(1); // 3440 x 1440 offers no 240
    EXPECT_EQ(Config::Video().FrameRate, 60);
    // The replaced rate is not remembered: this size has all seven rates, 240 among them, but 60
    // stays.
    vm->SetResolutionIndex(3); // 2560 x 1440
    EXPECT_EQ(Config::Video().FrameRate, 60);
    EXPECT_EQ(vm->FrameRateSource().size(), 7);
    // 144 is offered at 3840 x 2160 as well, so this time the rate is carried over unchanged.
    Config::Video().FrameRate = 144;
    vm->SetResolutionIndex(0);
    EXPECT_EQ(Config::Video().FrameRate, 144);
}

TEST_F(VideoViewModelTest, StoredValuesOutsideTheListsFallBackWithoutBeingRewritten)
{
    // None of the three values matches a list entry, and a width of 1000 fits no preset. Each
    // getter falls back on its own, to 60 FPS, 30 Mbps and 1920 x 1080, while the configuration
    // keeps 75 and 25.
    Config::Video().FrameRate = 75;
    Config::Video().Bitrate = 25;
    Config::Video().Width = 1000;
    EXPECT_EQ(vm->FrameRateIndex(), 0);
    EXPECT_EQ(vm->BitrateIndex(), 1);
    EXPECT_EQ(vm->ResolutionIndex(), 6);
    EXPECT_EQ(vm->GetHostConfig(), (VideoViewModel::HostConfig{1920, 1080, 60, 30, false}));
    EXPECT_EQ(Config::Video().FrameRate, 75);
    EXPECT_EQ(Config::Video().Bitrate, 25);
    for (int bad : {-1, 6}) vm->SetBitrateIndex(bad);
    for (int bad : {-1, 7}) vm->SetFrameRateIndex(bad);
    EXPECT_TRUE(raised.isEmpty());
    // Rotation differs from the two setters above: a high index is taken as 1 and not ignored.
    vm->SetRotateIndex(5);
    EXPECT_EQ(vm->RotateIndex(), 1);
    EXPECT_TRUE(vm->GetHostConfig().rotated);
}

TEST_F(VideoViewModelTest, LimitTextNarrowsTheOfferedSizes)
{
    // The sizes left under 1k, and also under a text with no known mark, as the third row shows.
    // Only the empty limit offers all ten.
    const QStringList oneK{"1920 x 1200", "1920 x 1080", "1600 x 900", "1366 x 768", "1280 x 720"};
    const QStringList twoK = QStringList{"2560 x 1440"} + oneK;
    struct Row {
        const char* limit;
        QStringList offered;
    };
    // The rows also fix the precedence. Case does not matter, the mark may stand anywhere in the
    // text, 1k wins over 2k, and uw1 wins over uw2. Alone, uw2 adds both 3440 x 1440 and 2560 x
    // 1080.
    const Row rows[] = {
        {"", {"3840 x 2160", "3440 x 1440", "2560 x 1600", "2560 x 1440", "2560 x 1080", "1920 x 1200", "1920 x 1080",
              "1600 x 900", "1366 x 768", "1280 x 720"}},
        {"Máy 1k", oneK},
        {"Gói phổ thông", oneK},
        {"2k", twoK},
        {"2k uw1", QStringList{"2560 x 1440", "2560 x 1080"} + oneK},
        {"Cấu hình 2K và UW2 cho game", {"3440 x 1440", "2560 x 1440", "2560 x 1080", "1920 x 1200", "1920 x 1080",
                                         "1600 x 900", "1366 x 768", "1280 x 720"}},
        {"1k 2k", oneK},
        {"uw1 uw2", QStringList{"2560 x 1080"} + oneK},
    };
    for (const auto& row : rows) {
        vm->SetResolutionLimit(QString::fromUtf8(row.limit));
        EXPECT_EQ(Offered(), row.offered) << row.limit;
    }
}

TEST_F(VideoViewModelTest, NarrowingKeepsTheStoredSizeAndSendsFullHdWithoutMovingHost)
{
    // This size is index 1 in the full list and is not offered under 2k, so the limit below hides
    // a stored choice.
    Config::Video().Width = 3440;
    Config::Video().Height = 1440;
    const quint32 host = vm->HostChanged();
    const quint32 client = vm->ClientChanged();
    vm->SetResolutionLimit(QStringLiteral("2k"));
    // The list and index names are raised, but neither counter name, although GetHostConfig now
    // answers 1920 x 1080. Code that watches only HostChanged will not notice a new limit.
    EXPECT_EQ(raised, (QStringList{"ResolutionSource", "ResolutionIndex", "FrameRateSource", "FrameRateIndex"}));
    EXPECT_EQ(vm->GetHostConfig().width, 1920);
    EXPECT_EQ(vm->GetHostConfig().height, 1080);
    EXPECT_EQ(Config::Video().Width, 3440);
    EXPECT_EQ(vm->HostChanged(), host);
    EXPECT_EQ(vm->ClientChanged(), client);
    // Since the stored size was never rewritten, lifting the limit brings the old choice back.
    vm->SetResolutionLimit(QString());
    EXPECT_EQ(vm->ResolutionIndex(), 1);
    EXPECT_EQ(vm->ResolutionList().size(), 10);
    EXPECT_EQ(vm->ResolutionList().at(1).value<Resolution>().Label(), QStringLiteral("UW"));
}

TEST_F(VideoViewModelTest, EachAcceptedSetRaisesItsNamesInOrderAndMovesOneCounterByOne)
{
    struct Row {
        const char* what;
        std::function<void()> set;
        QStringList names;
        bool client;
    };
    // The rows run in order on one configuration, so a later row sees what earlier ones stored. A
    // new size also raises the frame rate names, because the offered rates depend on it.
    const Row rows[] = {
        {"decoder", [&] { vm->SetDecoderIndex(2); }, {"DecoderIndex", "CanUseH265", "CanUseColor444", "ClientChanged"},
         true},
        {"h265", [&] { vm->SetPreferH265(false); }, {"PreferH265", "ClientChanged"}, true},
        {"444", [&] { vm->SetUseColor444(true); }, {"UseColor444", "ClientChanged"}, true},
        {"hwframe", [&] { vm->SetHardwareFrame(true); }, {"HardwareFrame", "ClientChanged"}, true},
        {"resolution", [&] { vm->SetResolutionIndex(6); },
         {"ResolutionIndex", "FrameRateSource", "FrameRateIndex", "HostChanged"}, false},
        {"frame rate", [&] { vm->SetFrameRateIndex(0); }, {"FrameRateIndex", "HostChanged"}, false},
        {"rotate", [&] { vm->SetRotateIndex(0); }, {"RotateIndex", "HostChanged"}, false},
        {"bitrate", [&] { vm->SetBitrateIndex(1); }, {"BitrateIndex", "HostChanged"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The counters keep growing across rows and tests, so only the difference from a fresh
        // reading is checked.
        const quint32 client = vm->ClientChanged();
        const quint32 host = vm->HostChanged();
        raised.clear();
        // The same value as stored still counts as a change.
        row.set();
        EXPECT_EQ(raised, row.names);
        EXPECT_EQ(vm->ClientChanged(), client + (row.client ? 1u : 0u));
        EXPECT_EQ(vm->HostChanged(), host + (row.client ? 0u : 1u));
    }
    // The NOTIFY signals QML binds are raised as well.
    QSignalSpy frameRates(vm, &VideoViewModel::FrameRateSourceChanged);
    vm->SetResolutionIndex(0);
    EXPECT_EQ(frameRates.count(), 1);
}

TEST(Resolution, PresetsAreTheTenSizesEachWithItsOwnRates)
{
    const auto& presets = Resolution::Presets();
    ASSERT_EQ(presets.size(), 10u);
    EXPECT_EQ(presets[0].ToString(), QStringLiteral("3840 x 2160"));
    EXPECT_EQ(presets[0].FrameRates().size(), 6);
    EXPECT_EQ(presets[2].FrameRates().last(), 240);
    EXPECT_TRUE(presets[6].HasLabel());
    EXPECT_FALSE(presets[7].HasLabel());
    EXPECT_EQ(presets[5].Aspect(), QStringLiteral("16:10"));
    // Compares the addresses of the two lists' storage, not their contents: equal rates would
    // still pass as long as each preset holds its own list.
    EXPECT_NE(presets[2].FrameRates().constData(), presets[3].FrameRates().constData());
}
