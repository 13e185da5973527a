// Reads one scene file as the program opens one and says what came of it:
// run under `/usr/bin/time -v` for the peak memory a file takes to read.
//   pelmora_scene_memory FILE
#include <cstdio>

#include "io/SceneFile.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const SceneReading reading = readSceneFile(argv[1]);
    if (!reading.scene) {
        std::printf("refused: %s\n", reading.fault.c_str());
        return 1;
    }
    std::printf("read: %zu x %zu cells, %zu materials\n", reading.scene->columns, reading.scene->rows,
                reading.scene->materials.size());
    return 0;
}
