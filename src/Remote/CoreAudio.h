#pragma once

#include <cstdint>

namespace HDS::Client {

class CoreAudio {
public:
    // Plays a whole WAV file held in memory as a notification sound.
    static void Audio_PlayNotification(const uint8_t* data, int32_t size);
};

} // namespace HDS::Client
