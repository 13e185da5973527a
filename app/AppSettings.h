#pragma once

#include <cstdint>
#include <string>

// Window settings. The window opens at a third of width x height, and every
// grid an initial condition builds has a third of them as columns x rows.
struct AppSettings {
    std::string title;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frameRateLimit = 0;
};
