// The update package's writer (libzip) is opened at its first use: the
// program needs it (and the compression libraries under it) only when a
// package is built; the reader is our own, over zlib, which Qt loads anyway.
// The functions the program calls are defined here as calls into the opened
// library; a library that cannot be opened makes the call throw
// SharedLibraryError, which the update reports as its failure.

#include "Core/SharedLibrary.h"

#include <zip.h>

#include <cstdarg>

namespace {
const HDS::Client::SharedLibrary g_zip("libzip.so.4");
} // namespace

#define HDS_ZIP(ret, name, params, args) HDS_SHARED_LIBRARY_FORWARD(g_zip, ret, name, params, args)

HDS_ZIP(zip_t*, zip_open, (const char* path, int flags, int* error), (path, flags, error))
HDS_ZIP(int, zip_close, (zip_t* za), (za))
HDS_ZIP(void, zip_discard, (zip_t* za), (za))
HDS_ZIP(const char*, zip_strerror, (zip_t* za), (za))
HDS_ZIP(zip_int64_t, zip_file_add, (zip_t* za, const char* name, zip_source_t* source, zip_flags_t flags),
        (za, name, source, flags))
HDS_ZIP(int, zip_set_file_compression, (zip_t* za, zip_uint64_t index, zip_int32_t method, zip_uint32_t level),
        (za, index, method, level))
HDS_ZIP(int, zip_file_set_mtime, (zip_t* za, zip_uint64_t index, time_t mtime, zip_flags_t flags),
        (za, index, mtime, flags))
HDS_ZIP(zip_file_t*, zip_fopen, (zip_t* za, const char* name, zip_flags_t flags), (za, name, flags))
HDS_ZIP(zip_int64_t, zip_fread, (zip_file_t* file, void* buffer, zip_uint64_t size), (file, buffer, size))
HDS_ZIP(int, zip_fclose, (zip_file_t* file), (file))
HDS_ZIP(zip_source_t*, zip_source_function_create, (zip_source_callback callback, void* data, zip_error_t* error),
        (callback, data, error))
HDS_ZIP(void, zip_source_free, (zip_source_t* source), (source))
HDS_ZIP(void, zip_stat_init, (zip_stat_t* st), (st))
HDS_ZIP(void, zip_error_init, (zip_error_t* error), (error))
HDS_ZIP(void, zip_error_init_with_code, (zip_error_t* error, int code), (error, code))
HDS_ZIP(void, zip_error_fini, (zip_error_t* error), (error))
HDS_ZIP(void, zip_error_set, (zip_error_t* error, int code, int system), (error, code, system))
HDS_ZIP(const char*, zip_error_strerror, (zip_error_t* error), (error))
HDS_ZIP(zip_int64_t, zip_error_to_data, (const zip_error_t* error, void* data, zip_uint64_t size), (error, data, size))

// A variadic function cannot pass its arguments on; the bitmap is what
// zip.h documents it to be: the commands' bits (ZIP_SOURCE_MAKE_COMMAND_BITMASK)
// up to the first negative command.
extern "C" zip_int64_t zip_source_make_command_bitmap(zip_source_cmd_t command, ...)
{
    zip_int64_t bitmap = 0;
    va_list more;
    va_start(more, command);
    for (int c = command; c >= 0; c = va_arg(more, int)) bitmap |= ZIP_SOURCE_MAKE_COMMAND_BITMASK(c);
    va_end(more);
    return bitmap;
}
