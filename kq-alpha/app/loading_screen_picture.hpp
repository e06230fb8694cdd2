#pragma once
// The game's loading screen read from the install for the program's own loading overlay, with
// one line saying what was read; the callers keep it in the overlay's loading-screen slot.
#include <optional>

#include "kq-alpha/gamehud/loading_screen.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::testruns {

// None without an install (and nothing logged) or when it cannot be read (the reason logged).
std::optional<gamehud::LoadingScreen> loading_screen_picture(
    const std::optional<engine::GameInstall>& install);

}  // namespace kq::alpha::testruns
