/*
 * Virtual time for tests: preloaded into a tool, it makes every sleep return
 * at once and records it as {"op":"sleep","ms":N} in the file that
 * VIRTUAL_TIME_TRACE names (appended line by line, so it interleaves in
 * order with the simulator's trace when both name the same file).
 *
 * glibc's usleep and sleep do not go through nanosleep, so each is replaced
 * on its own.
 *
 * To hold a run inside one wait, VIRTUAL_TIME_HOLD_MS names a length: a
 * nanosleep of exactly that length is recorded and then waits for real
 * until a signal cuts it short (at most a minute), as a real wait would be
 * cut short, answering EINTR with 1 ms less than was asked for left.
 *
 * The clocks a tool stamps its records with follow the virtual time when
 * VIRTUAL_TIME_CLOCK_START names a time of day (seconds since 1970): the
 * time of day (CLOCK_REALTIME, time, gettimeofday) is that time plus every
 * sleep so far in the process, and the boot clock (CLOCK_BOOTTIME) is 1000 s
 * plus the same. CLOCK_MONOTONIC stays real: the simulator measures its
 * own calls' durations with it.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

/* microseconds slept so far, in virtual time */
static long long slept_us = 0;

static void record_sleep(double ms) {
    __atomic_add_fetch(&slept_us, (long long)(ms * 1000.0 + 0.5), __ATOMIC_SEQ_CST);
    const char* path = getenv("VIRTUAL_TIME_TRACE");
    if (path == NULL || *path == '\0') {
        return;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    char line[96];
    int length = snprintf(line, sizeof line, "{\"op\":\"sleep\",\"ms\":%.3f}\n", ms);
    if (length > 0) {
        ssize_t written = write(fd, line, (size_t)length);
        (void)written;
    }
    close(fd);
}

static double ms_of(const struct timespec* t) {
    return (double)t->tv_sec * 1000.0 + (double)t->tv_nsec / 1e6;
}

static int is_held(const struct timespec* request) {
    const char* hold = getenv("VIRTUAL_TIME_HOLD_MS");
    return hold != NULL && *hold != '\0' && ms_of(request) == atof(hold);
}

/* The held wait: one real wait of up to a minute that only a signal ends.
 * Signals stay blocked from before the wait is recorded until the wait has
 * begun (ppoll unblocks them as it starts waiting), so that a signal sent
 * as soon as the record is seen ends the wait, however slowly the process
 * gets from the record to the wait (under emulation, long enough for the
 * signal to come first and be handled before a plain sleep began). */
static int hold_until_signal(const struct timespec* request, struct timespec* remaining) {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    record_sleep(ms_of(request));
    const struct timespec minute = {60, 0};
    const int waited = ppoll(NULL, 0, &minute, &before);
    const int wait_error = errno;
    sigprocmask(SIG_SETMASK, &before, NULL);
    if (waited >= 0 || wait_error != EINTR) {
        return 0;
    }
    if (remaining != NULL) {
        /* a fixed 1 ms less than asked for, so that traces do not vary */
        double ms = ms_of(request) - 1.0;
        if (ms < 0.0) {
            ms = 0.0;
        }
        remaining->tv_sec = (time_t)(ms / 1000.0);
        remaining->tv_nsec = (long)((ms - (double)remaining->tv_sec * 1000.0) * 1e6);
    }
    errno = EINTR;
    return -1;
}

int nanosleep(const struct timespec* request, struct timespec* remaining) {
    if (request == NULL || request->tv_nsec < 0 || request->tv_nsec >= 1000000000L) {
        errno = EINVAL;
        return -1;
    }
    if (is_held(request)) {
        return hold_until_signal(request, remaining);
    }
    record_sleep(ms_of(request));
    if (remaining != NULL) {
        memset(remaining, 0, sizeof *remaining);
    }
    return 0;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remaining) {
    (void)clock;
    if (request == NULL) {
        return EINVAL;
    }
    if ((flags & TIMER_ABSTIME) == 0) {
        record_sleep(ms_of(request));
    } else {
        record_sleep(0.0);
    }
    if (remaining != NULL) {
        memset(remaining, 0, sizeof *remaining);
    }
    return 0;
}

int usleep(useconds_t microseconds) {
    record_sleep((double)microseconds / 1000.0);
    return 0;
}

unsigned int sleep(unsigned int seconds) {
    record_sleep((double)seconds * 1000.0);
    return 0;
}

/* The virtual clock's reading for clock, or -1 when that clock stays real. */
static long long virtual_clock_us(clockid_t clock) {
    const char* start = getenv("VIRTUAL_TIME_CLOCK_START");
    if (start == NULL || *start == '\0') {
        return -1;
    }
    const long long slept = __atomic_load_n(&slept_us, __ATOMIC_SEQ_CST);
    if (clock == CLOCK_REALTIME) {
        return atoll(start) * 1000000LL + slept;
    }
    if (clock == CLOCK_BOOTTIME) {
        return 1000LL * 1000000LL + slept;
    }
    return -1;
}

int clock_gettime(clockid_t clock, struct timespec* now) {
    const long long us = virtual_clock_us(clock);
    if (us < 0) {
        return (int)syscall(SYS_clock_gettime, clock, now);
    }
    now->tv_sec = (time_t)(us / 1000000);
    now->tv_nsec = (long)(us % 1000000) * 1000L;
    return 0;
}

time_t time(time_t* out) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (out != NULL) {
        *out = now.tv_sec;
    }
    return now.tv_sec;
}

int gettimeofday(struct timeval* restrict now, void* restrict zone) {
    (void)zone;
    struct timespec reading;
    clock_gettime(CLOCK_REALTIME, &reading);
    now->tv_sec = reading.tv_sec;
    now->tv_usec = reading.tv_nsec / 1000;
    return 0;
}
