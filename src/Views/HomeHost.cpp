/*
 * Holds one unowned host pointer; a host destroyed after another took its place leaves the newer
 * one registered.
 */
#include "HomeHost.h"

namespace HDS::Client::Views {

namespace {
HomeHost* s_instance = nullptr;
}

HomeHost* HomeHost::Instance() { return s_instance; }

HomeHost::~HomeHost() { ClearInstance(this); }

void HomeHost::SetInstance(HomeHost* host) { s_instance = host; }

void HomeHost::ClearInstance(HomeHost* host)
{
    if (s_instance == host) s_instance = nullptr;
}

} // namespace HDS::Client::Views
