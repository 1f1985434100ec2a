#include "Parsec.h"

#include "NativeCore.h"

#include <nlohmann/json.hpp>

namespace HDS::Client {

void Parsec::Init()
{
    HDS_NATIVE(Sdk_Init)();
    _decoderIndex = 0;
    _decoderH265 = false;
    _decoder444 = false;
    _hardware = false;
}

void Parsec::PInvoke::Sdk_Uninit() { HDS_NATIVE(Sdk_Uninit)(); }

int32_t Parsec::DecoderIndex() { return _decoderIndex; }
bool Parsec::DecoderH265() { return _decoderH265; }
bool Parsec::Decoder444() { return _decoder444; }
bool Parsec::Hardware() { return _hardware; }

} // namespace HDS::Client

namespace HDS::Client {

QString Parsec::JsonMachineSpec::Serialize() const
{
    const nlohmann::ordered_json j = {
        {"os", os.toStdString()}, {"cpu", cpu.toStdString()}, {"gpu", gpu.toStdString()}, {"ram", ram.toStdString()}};
    return QString::fromStdString(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<Parsec::JsonMachineSpec> Parsec::JsonMachineSpec::Deserialize(const QByteArray& json)
{
    const auto j = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto text = [&](const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    return JsonMachineSpec{text("os"), text("cpu"), text("gpu"), text("ram")};
}

} // namespace HDS::Client
