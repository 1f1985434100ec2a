#pragma once

#include "GamepadDevice.h"

#include <QString>

#include <cstdint>

namespace HDS::Client {

// One controller connected to this machine.
struct GamepadActivePad {
    int32_t Id = 0;
    uint16_t Vid = 0; // USB vendor id
    uint16_t Pid = 0; // USB product id
    GamepadDevice Device = GamepadDevice::DEFAULT;
    QString Name;

    bool operator==(const GamepadActivePad&) const = default;
};

} // namespace HDS::Client
