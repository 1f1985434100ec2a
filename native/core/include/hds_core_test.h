/* Test controls of the stand-in streaming library. The program never
 * includes this header; tests bind these exports by name. */
#ifndef HDS_CORE_TEST_H
#define HDS_CORE_TEST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define HDS_CORE_TEST_API __declspec(dllexport)
#else
#define HDS_CORE_TEST_API __attribute__((visibility("default")))
#endif

/* The calls made so far, one line each ("Name arg1 arg2 ..."), as one
 * NUL-terminated text owned by the library until the next call. */
HDS_CORE_TEST_API const char* CoreTest_CallLog(void);
HDS_CORE_TEST_API void CoreTest_ClearCallLog(void);

#ifdef __cplusplus
}
#endif

#endif
