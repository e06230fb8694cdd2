/*
 * Hands back the install's loading screen as an optional, turning a failed read into an empty
 * result once the line describing it is logged.
 */
#include "kq-alpha/app/loading_screen_picture.hpp"

#include <utility>

#include "kq-core/log.hpp"

namespace kq::alpha::testruns {

std::optional<gamehud::LoadingScreen> loading_screen_picture(
    const std::optional<engine::GameInstall>& install) {
  if (!install) return std::nullopt;
  auto opened = gamehud::open_loading_screen(install->data);
  log_line(gamehud::loading_screen_line(opened));
  if (!opened) return std::nullopt;
  return std::move(*opened);
}

}  // namespace kq::alpha::testruns
