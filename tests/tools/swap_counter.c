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
 * When SWAP_COUNTER_FRAMES_DIR names a directory, it also keeps the frames
 * the program presents while that directory exists: just before the real
 * swap it reads the back buffer (the finished frame) with glReadPixels and
 * writes it to <dir>/frame-<count>.pam, <count> being that frame's number in
 * the status line (from 1), as a binary PAM (P7, RGB_ALPHA, rows top to
 * bottom). A frame's file is complete, under its final name, before the
 * status line counts the frame. A watcher creates the directory to start
 * keeping frames and renames or removes it to stop. Off unless asked: a kept
 * frame costs a read of the whole window and a file.
 *
 * Built with the tests as the CMake target pelmora_swap_counter
 * (build/tests/libpelmora_swap_counter.so).
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

typedef struct _XDisplay Display;
typedef unsigned long GLXDrawable;
typedef void (*SwapFunction)(Display*, GLXDrawable);

/* The few X and OpenGL entry points the frame grab needs, found in the
 * program at run time: the preload links against neither library. */
typedef int (*GetGeometryFunction)(Display*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*,
                                   unsigned*, unsigned*);
typedef void (*GetIntegerFunction)(unsigned, int*);
typedef void (*SetIntegerFunction)(unsigned, int);
typedef void (*ReadBufferFunction)(unsigned);
typedef void (*ReadPixelsFunction)(int, int, int, int, unsigned, unsigned, void*);

#define GL_BACK 0x0405
#define GL_READ_BUFFER 0x0C02
#define GL_PACK_ALIGNMENT 0x0D05
#define GL_PACK_ROW_LENGTH 0x0D02
#define GL_RGBA 0x1908
#define GL_UNSIGNED_BYTE 0x1401

static SwapFunction realSwap;
static const char* framesDirectory;
static GetGeometryFunction getGeometry;
static GetIntegerFunction getInteger;
static SetIntegerFunction pixelStore;
static ReadBufferFunction readBuffer;
static ReadPixelsFunction readPixels;
static unsigned char* pixels;
static size_t pixelsSize;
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

static void* programSymbol(const char* name)
{
    void* symbol = dlsym(RTLD_DEFAULT, name);
    if (symbol == NULL) {
        fprintf(stderr, "swap_counter: %s not found for the frame grab\n", name);
        abort();
    }
    return symbol;
}

static void openFrameGrab(void)
{
    const char* directory = getenv("SWAP_COUNTER_FRAMES_DIR");
    if (directory == NULL || directory[0] == '\0') {
        return;
    }
    framesDirectory = directory;
    getGeometry = (GetGeometryFunction)programSymbol("XGetGeometry");
    getInteger = (GetIntegerFunction)programSymbol("glGetIntegerv");
    pixelStore = (SetIntegerFunction)programSymbol("glPixelStorei");
    readBuffer = (ReadBufferFunction)programSymbol("glReadBuffer");
    readPixels = (ReadPixelsFunction)programSymbol("glReadPixels");
}

static void writeAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written <= 0) {
            fprintf(stderr, "swap_counter: a frame could not be written\n");
            abort();
        }
        data += written;
        size -= (size_t)written;
    }
}

/* Reads the back buffer of the drawable about to be presented, whole, and
 * writes it as frame number `number`. The read state it changes is put back,
 * so the program draws on as if nothing had read its frame. */
static void grabFrame(Display* display, GLXDrawable drawable, uint64_t number)
{
    struct stat directory;
    if (stat(framesDirectory, &directory) != 0 || !S_ISDIR(directory.st_mode)) {
        return;
    }
    unsigned long root;
    int x, y;
    unsigned width, height, border, depth;
    if (!getGeometry(display, drawable, &root, &x, &y, &width, &height, &border, &depth)) {
        fprintf(stderr, "swap_counter: no size for the drawable\n");
        abort();
    }
    const size_t rowSize = (size_t)width * 4u;
    const size_t size = rowSize * height;
    if (size > pixelsSize) {
        free(pixels);
        pixels = malloc(size);
        if (pixels == NULL) {
            abort();
        }
        pixelsSize = size;
    }

    int savedReadBuffer, savedAlignment, savedRowLength;
    getInteger(GL_READ_BUFFER, &savedReadBuffer);
    getInteger(GL_PACK_ALIGNMENT, &savedAlignment);
    getInteger(GL_PACK_ROW_LENGTH, &savedRowLength);
    readBuffer(GL_BACK);
    pixelStore(GL_PACK_ALIGNMENT, 1);
    pixelStore(GL_PACK_ROW_LENGTH, 0);
    readPixels(0, 0, (int)width, (int)height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    readBuffer((unsigned)savedReadBuffer);
    pixelStore(GL_PACK_ALIGNMENT, savedAlignment);
    pixelStore(GL_PACK_ROW_LENGTH, savedRowLength);

    /* Written under a temporary name and renamed: a reader never sees half
     * a frame under the final name. */
    char path[4096], temporary[4112];
    snprintf(path, sizeof path, "%s/frame-%llu.pam", framesDirectory, (unsigned long long)number);
    snprintf(temporary, sizeof temporary, "%s.part", path);
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return; /* the watcher has taken the directory away meanwhile */
    }
    char header[128];
    const int headerLength = snprintf(header, sizeof header,
                                      "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                                      width, height);
    writeAll(fd, (const unsigned char*)header, (size_t)headerLength);
    /* OpenGL's rows run bottom to top. */
    for (unsigned row = height; row-- > 0;) {
        writeAll(fd, pixels + (size_t)row * rowSize, rowSize);
    }
    close(fd);
    /* Fails only when the directory was renamed meanwhile: the part stays. */
    (void)rename(temporary, path);
}

__attribute__((destructor)) static void closeOutput(void)
{
    writeStatus();
    if (outputFd >= 0) {
        close(outputFd);
        outputFd = -1;
    }
    free(pixels);
    pixels = NULL;
    pixelsSize = 0;
}

void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    if (realSwap == NULL) {
        openOutput();
        openFrameGrab();
        realSwap = (SwapFunction)dlsym(RTLD_NEXT, "glXSwapBuffers");
        if (realSwap == NULL) {
            fprintf(stderr, "swap_counter: glXSwapBuffers not found\n");
            abort();
        }
    }
    if (framesDirectory != NULL) {
        grabFrame(display, drawable, frames + 1);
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
