#pragma once

#include <cstdint>
#include <string>

// Window settings. width x height is the nominal size the program starts
// from: the window opens at a third of it, and the first plate has a third of
// it as columns x rows (see UiState::nominalSize for later ones).
struct AppSettings {
    std::string title = "Pelmora";
    std::uint32_t width = 1366;
    std::uint32_t height = 768;
    std::uint32_t frameRateLimit = 60;
};
