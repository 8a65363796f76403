/*
 * Holds a tool in the middle of writing a file, for tests that kill it
 * there: preloaded with WRITE_PAUSE_AFTER=N, the first fwrite after which a
 * regular file open for writing only holds more than N bytes stops the
 * process with SIGSTOP (once), so that a test finds it stopped at that point
 * however busy the machine is, and sends it the signal it wants.
 *
 * Files open for reading too (a spool the tool reads back) never count.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static int paused;

static void pause_if_past_limit(FILE* stream) {
    const char* after = getenv("WRITE_PAUSE_AFTER");
    if (paused || after == NULL || *after == '\0') {
        return;
    }
    const int fd = fileno(stream);
    struct stat status;
    const int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) != O_WRONLY || fstat(fd, &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_size <= atoll(after)) {
        return;
    }
    paused = 1;
    raise(SIGSTOP);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    static size_t (*next)(const void*, size_t, size_t, FILE*);
    if (next == NULL) {
        void* found = dlsym(RTLD_NEXT, "fwrite");
        memcpy(&next, &found, sizeof next); /* ISO C has no cast for this */
    }
    const size_t written = next(data, size, count, stream);
    pause_if_past_limit(stream);
    return written;
}
