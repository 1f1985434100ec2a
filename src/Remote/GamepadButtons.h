#pragma once

#include <cstdint>

namespace HDS::Client {

// Button bits of a test report: the XInput button mask with the guide button
// at 0x0400; 0x0800 is not used.
struct GamepadButtons {
    static constexpr uint16_t DPAD_UP = 0x0001;
    static constexpr uint16_t DPAD_DOWN = 0x0002;
    static constexpr uint16_t DPAD_LEFT = 0x0004;
    static constexpr uint16_t DPAD_RIGHT = 0x0008;
    static constexpr uint16_t START = 0x0010;
    static constexpr uint16_t BACK = 0x0020;
    static constexpr uint16_t LEFT_THUMB = 0x0040;
    static constexpr uint16_t RIGHT_THUMB = 0x0080;
    static constexpr uint16_t LEFT_SHOULDER = 0x0100;
    static constexpr uint16_t RIGHT_SHOULDER = 0x0200;
    static constexpr uint16_t GUIDE = 0x0400;
    static constexpr uint16_t A = 0x1000;
    static constexpr uint16_t B = 0x2000;
    static constexpr uint16_t X = 0x4000;
    static constexpr uint16_t Y = 0x8000;
};

} // namespace HDS::Client
