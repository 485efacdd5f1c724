// The player's sound keys in the SDL back end: they change the mixer's volumes, are remembered in the
// engine's own settings file, never reach the engine, and show for a moment over the picture without
// changing the engine's picture.

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <vector>

#include "host/scoped_env.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sound/player_settings.h"
#include "sdl_test_support.h"
#include "support/sound_files.h"
#include "support/test_support.h"

namespace tavro::platform {
namespace {

using sdltest::MainWindowHarness;

// Runs the SDL back end with no real screen or sound card and drives it by pushing key events into
// SDL's queue. The temporary directory serves both as the engine's directory and as the
// configuration home, so a settings file written by one platform is still there for the next one
// that Start makes. Tests call Start first, since sdl_ and harness_ are null until then, and use
// Press afterwards.
class SdlSoundKeysTest : public ::testing::Test {
  protected:
    // The disk driver writes the sound to out.raw instead of playing it, so an audio device opens
    // even on a machine without one.
    SdlSoundKeysTest()
        : config_("XDG_CONFIG_HOME", dir_.path().string()),
          driver_("SDL_AUDIODRIVER", "disk"),
          file_("SDL_DISKAUDIOFILE", (dir_ / "out.raw").string()) {}
    void SetUp() override { SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy"); }
    void TearDown() override {
        // The harness holds a reference to the platform, so it has to go first.
        harness_.reset();
        platform_.reset();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }

    // Also serves as a restart: the old platform is gone before the new one is made, while the
    // directory and the environment stay.
    void Start() {
        harness_.reset();
        platform_.reset();
        Options options;
        options.windir = dir_.path();
        options.allowInvisibleDisplay = true;
        options.scale = 1;
        platform_ = MakeSdlPlatform(options);
        ASSERT_NE(platform_, nullptr);
        sdl_ = static_cast<SdlPlatform*>(platform_.get());
        harness_ = std::make_unique<MainWindowHarness>(*platform_);
        harness_->Pump(40);
        // Drops the messages that came from showing the window, so that Received reports only what
        // follows.
        harness_->Clear();
    }
    void Press(SDL_Keycode key, SDL_Scancode scancode) {
        sdltest::PushKey(sdl_->SdlWindowId(), key, scancode, true);
        sdltest::PushKey(sdl_->SdlWindowId(), key, scancode, false);
        harness_->Pump(30);
    }
    std::filesystem::path SettingsFile() const { return dir_ / "tavro" / "tavro.ini"; }

    // Declared first because the environment values below are built from its path; it is also
    // destroyed after them.
    test::TempDir dir_;
    test::ScopedEnv config_;
    test::ScopedEnv driver_;
    test::ScopedEnv file_;
    std::unique_ptr<Platform> platform_;
    SdlPlatform* sdl_ = nullptr;
    std::unique_ptr<MainWindowHarness> harness_;
};

TEST_F(SdlSoundKeysTest, KeysChangeTheVolumesAndAreRemembered) {
    Start();
    ASSERT_TRUE(sdl_->hasAudioDevice());
    Press(SDLK_F5, SDL_SCANCODE_F5);
    Press(SDLK_F5, SDL_SCANCODE_F5);
    Press(SDLK_F8, SDL_SCANCODE_F8);
    Press(SDLK_F10, SDL_SCANCODE_F10);
    // These values fit a start at 100 and steps of 10: two presses of F5 give 80, one of F8 gives
    // 90. Muting with F10 leaves the 90 in place.
    EXPECT_EQ(sdl_->playerSettings().musicVolume, 80);
    EXPECT_FALSE(sdl_->playerSettings().musicMuted);
    EXPECT_EQ(sdl_->playerSettings().effectsVolume, 90);
    EXPECT_TRUE(sdl_->playerSettings().effectsMuted);
    EXPECT_EQ(sdl_->indicatorText(), "Effects muted");
    // The engine never hears of them.
    EXPECT_TRUE(harness_->Received(WM_KEYDOWN).empty());
    EXPECT_TRUE(harness_->Received(WM_KEYUP).empty());
    // Read while the platform still runs, so the file must be written by the key presses and not
    // just at shutdown.
    EXPECT_EQ(sound::LoadPlayerSettings(SettingsFile()).settings, sdl_->playerSettings());
    // Louder past the top stays at 100, and un-mutes.
    for (int i = 0; i < 3; ++i) Press(SDLK_F9, SDL_SCANCODE_F9);
    EXPECT_EQ(sdl_->playerSettings().effectsVolume, 100);
    EXPECT_FALSE(sdl_->playerSettings().effectsMuted);
    // The next start begins with them.
    const sound::PlayerSettings kept = sdl_->playerSettings();
    // Start destroys the platform behind sdl_, which is why the settings were copied beforehand.
    Start();
    EXPECT_EQ(sdl_->playerSettings(), kept);
}

TEST_F(SdlSoundKeysTest, TheIndicatorShowsOverThePictureForAMomentAndLeavesItAlone) {
    Start();
    Size size;
    const std::vector<uint32_t> before = sdltest::RendererPixels(sdl_->SdlWindowId(), &size);
    // Two views are compared: the SDL window's own pixels, where the indicator appears, and the
    // engine's picture, which must not change.
    const std::vector<uint32_t> pictureBefore = platform_->ShownPixels(harness_->main);
    ASSERT_FALSE(before.empty());
    Press(SDLK_F7, SDL_SCANCODE_F7);
    EXPECT_TRUE(sdl_->indicatorShown());
    EXPECT_EQ(sdl_->indicatorText(), "Music muted");
    const std::vector<uint32_t> during = sdltest::RendererPixels(sdl_->SdlWindowId(), &size);
    ASSERT_EQ(during.size(), before.size());
    // Over the top-left corner of the picture, and nowhere else.
    int changedInside = 0;
    int changedOutside = 0;
    for (int32_t y = 0; y < size.height; ++y) {
        for (int32_t x = 0; x < size.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * size.width + x;
            if (during[i] == before[i]) continue;
            // The indicator's box is 176×44 at (8, 8): columns 8 to 183 and rows 8 to 51, 7744
            // pixels in all.
            const bool inside = x >= 8 && x < 8 + 176 && y >= 8 && y < 8 + 44;
            ++(inside ? changedInside : changedOutside);
        }
    }
    // A lower bound only, since a pixel of the indicator may happen to have the colour beneath it.
    EXPECT_GT(changedInside, 1000);
    EXPECT_EQ(changedOutside, 0);
    EXPECT_EQ(platform_->ShownPixels(harness_->main), pictureBefore);
    // Long enough for the indicator to time out; the window must then match its first state pixel
    // for pixel.
    harness_->Pump(1700);
    EXPECT_FALSE(sdl_->indicatorShown());
    EXPECT_EQ(sdltest::RendererPixels(sdl_->SdlWindowId(), &size), before);
}

}  // namespace
}  // namespace tavro::platform

namespace tavro::platform {
namespace {

// With no audio device the sound only keeps time: a piece still ends after its length and says so.
TEST(SdlNoAudioDevice, MusicStillEndsAfterItsLength) {
    test::TempDir dir;
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
    // No driver has this name, so SDL cannot open an audio device.
    test::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    test::WriteFile(dir / "piece.mid", test::MidiPiece(150));
    {
        // The block ends the harness and the platform before the video hint is reset.
        Options options;
        options.windir = dir.path();
        options.allowInvisibleDisplay = true;
        options.scale = 1;
        std::unique_ptr<Platform> platform = MakeSdlPlatform(options);
        ASSERT_NE(platform, nullptr);
        EXPECT_FALSE(static_cast<SdlPlatform*>(platform.get())->hasAudioDevice());
        sdltest::MainWindowHarness harness(*platform);
        harness.Pump(20);
        harness.Clear();
        const std::string open = "open " + (dir / "piece.mid").string() + " type sequencer alias music";
        EXPECT_EQ(platform->MciSendString(open, nullptr, 0), 0u);
        EXPECT_EQ(platform->MciSendString("play music from 0 notify", nullptr, harness.main), 0u);
        // Still short of the piece's 150, so no notification may have come; the further 200 below
        // go well past it.
        harness.Pump(100);
        EXPECT_TRUE(harness.Received(MM_MCINOTIFY).empty());
        harness.Pump(200);
        // Exactly one: the end must be reported, and not repeated.
        ASSERT_EQ(harness.Received(MM_MCINOTIFY).size(), 1u);
        EXPECT_EQ(harness.Received(MM_MCINOTIFY)[0].wParam, sound::kMciNotifySuccessful);
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

}  // namespace
}  // namespace tavro::platform
