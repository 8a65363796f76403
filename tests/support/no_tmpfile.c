/*
 * A file system without unnamed temporary files (NFS, SMB, many FUSE file
 * systems), for tests: preloaded, open and openat refuse O_TMPFILE with
 * EOPNOTSUPP, as such file systems answer.
 */
/* Both the plain and the 64-bit entry points are defined here: with 64-bit
 * file offsets on a 32-bit system the headers would name open64 as open. */
#undef _FILE_OFFSET_BITS
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>

typedef int (*open_function)(const char*, int, ...);
typedef int (*openat_function)(int, const char*, int, ...);

static int refused(int flags) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return 1;
    }
    return 0;
}

static mode_t mode_of(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
               ? (mode_t)va_arg(arguments, int)
               : 0;
}

#define OPEN(name)                                            \
    int name(const char* path, int flags, ...) {              \
        static open_function next;                            \
        if (next == NULL) {                                   \
            void* found = dlsym(RTLD_NEXT, #name);            \
            memcpy(&next, &found, sizeof next);               \
        }                                                     \
        va_list arguments;                                    \
        va_start(arguments, flags);                           \
        const mode_t mode = mode_of(flags, arguments);        \
        va_end(arguments);                                    \
        return refused(flags) ? -1 : next(path, flags, mode); \
    }

#define OPENAT(name)                                                     \
    int name(int directory, const char* path, int flags, ...) {          \
        static openat_function next;                                     \
        if (next == NULL) {                                              \
            void* found = dlsym(RTLD_NEXT, #name);                       \
            memcpy(&next, &found, sizeof next);                          \
        }                                                                \
        va_list arguments;                                               \
        va_start(arguments, flags);                                      \
        const mode_t mode = mode_of(flags, arguments);                   \
        va_end(arguments);                                               \
        return refused(flags) ? -1 : next(directory, path, flags, mode); \
    }

OPEN(open)
OPEN(open64)
OPENAT(openat)
OPENAT(openat64)
