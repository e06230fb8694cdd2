/*
 * Turns the two ways a WAD can fail to open, the file itself or its archive contents, into one
 * plain text for a loader job, and builds the hex labels of requests.
 */
#include "kq-alpha/scene/loader_threads.hpp"

#include "kq-core/text.hpp"

namespace kq::alpha::scene {

std::expected<assets::WadArchive, std::string> open_wad_with_message(const std::filesystem::path& path) {
  auto file = assets::open_wad_file(path, 8192);
  if (!file) return std::unexpected(kq::format("{}: {}", path.string(), file.error().message));
  auto archive = assets::open_wad_archive(std::move(*file));
  if (!archive) return std::unexpected(kq::display(archive.error()));
  return std::move(*archive);
}

std::string request_label(std::string_view prefix, std::uint32_t id) {
  return kq::format("{}{:#x}", prefix, id);
}

}  // namespace kq::alpha::scene
