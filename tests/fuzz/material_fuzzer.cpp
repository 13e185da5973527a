// libFuzzer target for the material data file reader and the lookups over
// whatever table it produced. Each input is written to a file and read back
// through the real constructor, since the reader takes a path.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "materials/Material.h"

namespace {

std::string scratchPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // tmpfs where there is one: rewriting a file on ext4 through truncation
    // forces a flush to disk at every close.
    char pattern[] = "/dev/shm/pelmora-fuzz-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) {
        std::snprintf(pattern, sizeof pattern, "/tmp/pelmora-fuzz-XXXXXX");
        fd = mkstemp(pattern);
    }
    if (fd < 0) {
        std::abort();
    }
    close(fd);
    scratchPath = pattern;
    std::atexit([] { unlink(scratchPath.c_str()); });
    // The reader reports every failed read on standard output; millions of
    // report lines would only slow the fuzzer down.
    std::cout.setstate(std::ios::badbit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FILE* file = std::fopen(scratchPath.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::abort();
    }
    std::fclose(file);

    const Material material(scratchPath);
    // Lookups over arbitrary tables: unsorted, NaN, infinite, empty.
    for (const float t : {-1e30f, 0.0f, 200.0f, 250.0f, 300.0f, 1e30f}) {
        volatile float sink = material.densityAt(t) + material.heatCapacityAt(t) + material.thermalConductivityAt(t);
        (void)sink;
    }
    if (!material.rows.empty()) {
        volatile float sink = material.densityAt(material.rows.back().temperature);
        (void)sink;
    }
    return 0;
}
