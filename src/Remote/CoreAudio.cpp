#include "CoreAudio.h"

#include "NativeCore.h"

namespace HDS::Client {

void CoreAudio::Audio_PlayNotification(const uint8_t* data, int32_t size) { HDS_NATIVE(Audio_PlayNotification)(data, size); }

} // namespace HDS::Client
