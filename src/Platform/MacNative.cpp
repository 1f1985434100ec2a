/*
 * Asks the kernel about translation and shows an AppKit alert through the Objective-C runtime,
 * which keeps the file plain C++; on other platforms both calls do nothing.
 */
#include "MacNative.h"

#if defined(__APPLE__)
#include <objc/message.h>
#include <objc/runtime.h>
#include <sys/sysctl.h>
#endif

namespace HDS::Client {

#if defined(__APPLE__)

bool MacNative::IsRunningUnderRosetta()
{
    int value = 0;
    size_t size = sizeof value;
    // The call fails where the kernel has no such entry, which counts as not translated.
    if (sysctlbyname("sysctl.proc_translated", &value, &size, nullptr, 0) != 0) return false;
    return value == 1;
}

namespace {
id nsString(const std::string& s)
{
    using Fn = id (*)(id, SEL, const char*);
    // objc_msgSend has to be cast to the method's real signature, or arguments may be passed
    // wrongly. The returned string is autoreleased, so callers do not release it.
    return reinterpret_cast<Fn>(objc_msgSend)((id)objc_getClass("NSString"), sel_registerName("stringWithUTF8String:"), s.c_str());
}
} // namespace

void MacNative::ShowWarning(const std::string& title, const std::string& text)
{
    using Msg = id (*)(id, SEL);
    using MsgBool = void (*)(id, SEL, BOOL);
    using MsgId = void (*)(id, SEL, id);
    // Creates the application object if there is none yet; Startup gets here before App is
    // constructed.
    id app = reinterpret_cast<Msg>(objc_msgSend)((id)objc_getClass("NSApplication"), sel_registerName("sharedApplication"));
    reinterpret_cast<MsgBool>(objc_msgSend)(app, sel_registerName("activateIgnoringOtherApps:"), YES);
    id alert = reinterpret_cast<Msg>(objc_msgSend)((id)objc_getClass("NSAlert"), sel_registerName("alloc"));
    alert = reinterpret_cast<Msg>(objc_msgSend)(alert, sel_registerName("init"));
    reinterpret_cast<MsgId>(objc_msgSend)(alert, sel_registerName("setMessageText:"), nsString(title));
    reinterpret_cast<MsgId>(objc_msgSend)(alert, sel_registerName("setInformativeText:"), nsString(text));
    reinterpret_cast<MsgId>(objc_msgSend)(alert, sel_registerName("addButtonWithTitle:"), nsString("OK"));
    // Blocks until the button is pressed. The alert came from alloc, so it is owned here and
    // released afterwards.
    reinterpret_cast<Msg>(objc_msgSend)(alert, sel_registerName("runModal"));
    reinterpret_cast<Msg>(objc_msgSend)(alert, sel_registerName("release"));
}

#else

bool MacNative::IsRunningUnderRosetta() { return false; }
void MacNative::ShowWarning(const std::string&, const std::string&) {}

#endif

} // namespace HDS::Client
