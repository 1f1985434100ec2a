#pragma once

#include <cstdint>

namespace HDS::Client {

// Controller types as the streaming library reports them.
enum class GamepadDevice : int32_t {
    DEFAULT = 0,
    XINPUT = 1,
    SWITCH = 2,
    PS4 = 3,
    PS5 = 4,
    STADIA = 5,
    XBOX = 6,  // Xbox controller over Bluetooth
    XBOXW = 7, // wired Xbox controller
};

} // namespace HDS::Client
