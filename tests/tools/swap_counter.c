/*
 * Counts the frames a program presents, from outside it: preloaded with
 * LD_PRELOAD, it wraps glXSwapBuffers (which SFML's window calls once per
 * display()) and keeps the count and the spacing of the calls.
 *
 * After every presented frame it rewrites one fixed-width line at the start
 * of the file named by SWAP_COUNTER_FILE (created at the first frame), so a
 * watcher can read the live count at any time; the line is written once more
 * when the process exits.
 *
 *   frames=<count> max_us=<longest gap> last_us=<last gap> over100ms=<n> over1s=<n> now_us=<clock>
 *
 * A gap is the time from the end of one glXSwapBuffers call to the end of the
 * next: the whole of one frame (events, keys, solver step, drawing, the frame
 * limiter's sleep and the swap itself). now_us is CLOCK_MONOTONIC in
 * microseconds at the last write, for lining up with a watcher's clock.
 *
 * Build: cc -shared -fPIC -O2 -o swap_counter.so swap_counter.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct _XDisplay Display;
typedef unsigned long GLXDrawable;
typedef void (*SwapFunction)(Display*, GLXDrawable);

static SwapFunction realSwap;
static int outputFd = -1;
static uint64_t frames;
static uint64_t maxGapUs;
static uint64_t lastGapUs;
static uint64_t over100ms;
static uint64_t over1s;
static uint64_t previousSwapUs;

static uint64_t nowUs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000u + (uint64_t)now.tv_nsec / 1000u;
}

static void writeStatus(void)
{
    if (outputFd < 0) {
        return;
    }
    char line[160];
    /* Fixed widths: every rewrite covers the previous one exactly. */
    int length = snprintf(line, sizeof line,
                          "frames=%012llu max_us=%012llu last_us=%012llu over100ms=%08llu over1s=%08llu "
                          "now_us=%016llu\n",
                          (unsigned long long)frames, (unsigned long long)maxGapUs,
                          (unsigned long long)lastGapUs, (unsigned long long)over100ms,
                          (unsigned long long)over1s, (unsigned long long)nowUs());
    if (length > 0 && pwrite(outputFd, line, (size_t)length, 0) < 0) {
        /* Nothing to do: the watcher will notice the missing count. */
    }
}

/* Opened at the first swap, not at load: helpers that inherit the preload
 * (a shell, xdotool) never present a frame and so never touch the file. */
static void openOutput(void)
{
    const char* path = getenv("SWAP_COUNTER_FILE");
    if (path != NULL && path[0] != '\0') {
        outputFd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
}

__attribute__((destructor)) static void closeOutput(void)
{
    writeStatus();
    if (outputFd >= 0) {
        close(outputFd);
        outputFd = -1;
    }
}

void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    if (realSwap == NULL) {
        openOutput();
        realSwap = (SwapFunction)dlsym(RTLD_NEXT, "glXSwapBuffers");
        if (realSwap == NULL) {
            fprintf(stderr, "swap_counter: glXSwapBuffers not found\n");
            abort();
        }
    }
    realSwap(display, drawable);

    const uint64_t now = nowUs();
    if (frames > 0) {
        lastGapUs = now - previousSwapUs;
        if (lastGapUs > maxGapUs) {
            maxGapUs = lastGapUs;
        }
        if (lastGapUs > 100000u) {
            ++over100ms;
        }
        if (lastGapUs > 1000000u) {
            ++over1s;
        }
    }
    previousSwapUs = now;
    ++frames;
    writeStatus();
}
