#include "Parsec.h"

#include "NativeCore.h"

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
