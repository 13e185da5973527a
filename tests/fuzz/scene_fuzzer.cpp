// libFuzzer target for the scene reader, on the file's bytes as they come.
// A scene it accepts must also survive the round trip: written again and
// read back, it gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/SceneFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const SceneReading reading = readScene(std::string_view(reinterpret_cast<const char*>(data), size));
    if (reading.scene.has_value() == !reading.fault.empty()) {
        std::abort();  // a scene and a fault, or neither
    }
    if (reading.scene) {
        const std::string text = writeScene(*reading.scene);
        const SceneReading again = readScene(text);
        if (!again.scene || writeScene(*again.scene) != text) {
            std::abort();
        }
    }
    return 0;
}
