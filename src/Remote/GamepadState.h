#pragma once

#include "GamepadDevice.h"

#include <cstdint>

namespace HDS::Client {

// One live report of a controller under test.
struct GamepadState {
    int32_t Id = 0;
    GamepadDevice Device = GamepadDevice::DEFAULT;
    uint16_t Buttons = 0; // GamepadButtons bits
    // Stick positions, -32768 to 32767, 0 at rest, positive Y up.
    int16_t ThumbLX = 0;
    int16_t ThumbLY = 0;
    int16_t ThumbRX = 0;
    int16_t ThumbRY = 0;
    // 0 released to 255 fully pulled.
    uint8_t LeftTrigger = 0;
    uint8_t RightTrigger = 0;

    bool operator==(const GamepadState&) const = default;
};

} // namespace HDS::Client
