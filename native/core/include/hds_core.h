/* The native streaming library "core": the entry points the program binds by
 * name at run time, and the structures that cross the boundary.
 * Strings are UTF-8 and NUL-terminated; flags cross as one byte (0 or 1). */
#ifndef HDS_CORE_H
#define HDS_CORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define HDS_CORE_API __declspec(dllexport)
#else
#define HDS_CORE_API __attribute__((visibility("default")))
#endif

/* Every entry point once: return type, name, parameter list. */
#define HDS_CORE_ENTRY_POINTS(X)                                                        \
    X(int32_t, Sdk_Init, (void))                                                        \
    X(void, Sdk_Uninit, (void))                                                         \
    X(void, Core_ShowMessageBox, (int32_t flags, const char* title, const char* text))  \
    X(void, Audio_PlayNotification, (const uint8_t* data, int32_t size))

#define HDS_CORE_DECLARE(ret, name, params) HDS_CORE_API ret name params;
HDS_CORE_ENTRY_POINTS(HDS_CORE_DECLARE)
#undef HDS_CORE_DECLARE

#ifdef __cplusplus
}
#endif

#endif
