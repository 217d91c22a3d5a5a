// SDL turns SIGINT and SIGTERM into a quit event of its own unless told not to. The program reads
// no SDL events, so once a sign had played, `kill`, Ctrl+C or the end of the reader's session
// would no longer end it.
#include <gtest/gtest.h>

#include <csignal>

#include "player/SdlAudio.h"

namespace {

TEST(SdlAudioSignalsTest, SoundLeavesTheTerminationSignalsToTheProgram) {
    ASSERT_TRUE(player::TSdlAudio::Init());
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 1024;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = player::TSdlAudio::Open(wanted, obtained);
    ASSERT_NE(device, 0U) << SDL_GetError();
    for (const int signal : {SIGTERM, SIGINT}) {
        struct sigaction action {};
        ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << "signal " << signal << " taken over";
    }
    player::TSdlAudio::Close(device);
}

}  // namespace
