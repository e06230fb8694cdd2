#include "kq-engine/asset/install.hpp"

#include <cstdlib>
#include <system_error>

#include "kq-core/ascii.hpp"

#ifdef _WIN32
#include <cstdint>
#include <cwchar>
#include <string>

#include "kq-core/wide_text.hpp"
#endif

namespace kq::engine {
namespace {

// A regular file, links followed; a folder of that name or an unreadable path does not count.
bool is_file(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

std::optional<std::filesystem::path> file_in(const std::filesystem::path& dir, std::string_view name) {
  auto p = find_entry(dir, name);
  if (p && is_file(*p)) return p;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> find_entry(const std::filesystem::path& dir, std::string_view name) {
  std::filesystem::path exact = dir / name;
  std::error_code ec;
  if (std::filesystem::exists(exact, ec)) return exact;
#ifdef _WIN32
  return std::nullopt;
#else
  // The install's names are written for a file system that ignores case.
  std::optional<std::filesystem::path> best;
  std::filesystem::directory_iterator it(dir.empty() ? std::filesystem::path(".") : dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (!kq::ascii_iequals(entry, name)) continue;
    if (!best || entry < best->filename().string()) best = dir / entry;
  }
  return best;
#endif
}

std::expected<GameInstall, AssetError> resolve_data_dir(const std::filesystem::path& folder) {
  if (auto data = find_entry(folder, kDataFolder)) {
    if (file_in(*data, kMainArchive)) return GameInstall{folder, *data};
  }
  if (file_in(folder, kMainArchive)) {
    std::filesystem::path parent = folder.parent_path();
    // A trailing separator leaves the folder itself as its own parent path's child.
    if (!folder.has_filename() && folder.has_relative_path()) parent = folder.parent_path().parent_path();
    // A bare relative name lies in the working directory; a bare drive or root, or an empty
    // path, has no parent and is its own root.
    if (parent.empty() && folder.has_relative_path() && !folder.has_root_path()) parent = ".";
    if (parent.empty() || parent == folder) parent = folder;
    return GameInstall{parent, folder};
  }
  return std::unexpected(AssetError{AssetError::NotAnInstall{folder}});
}

std::array<std::filesystem::path, 2> product_folder_path(const std::array<std::string_view, 2>& publishers,
                                                         const std::filesystem::path& root) {
  return {root / publishers[0] / kProductFolder, root / publishers[1] / kProductFolder};
}

std::optional<GameInstall> find_install_dir(
    const std::function<std::optional<std::string>(std::string_view)>& getenv) {
  for (auto var : kProgramFilesVariables) {
    auto root = getenv(var);
    if (!root) continue;
    // The variable's text is UTF-8 (see process_env), on Windows too.
    const std::filesystem::path root_path(std::u8string(root->begin(), root->end()));
    for (const auto& candidate : product_folder_path(kPublisherFolders, root_path))
      if (auto found = resolve_data_dir(candidate)) return *found;
  }
  return std::nullopt;
}

std::optional<std::string> process_env(std::string_view name) {
#ifdef _WIN32
  // The narrow environment is in the code page, where a folder such as a user's own with
  // letters beyond it is lost; the wide one is read and given as UTF-8, as paths are here.
  const std::wstring wide_name(name.begin(), name.end());
  const wchar_t* v = ::_wgetenv(wide_name.c_str());
  if (!v) return std::nullopt;
  return kq::from_wide({reinterpret_cast<const uint16_t*>(v), std::wcslen(v)});
#else
  if (const char* v = std::getenv(std::string(name).c_str())) return std::string(v);
  return std::nullopt;
#endif
}

std::filesystem::path archive_path(const GameInstall& install) {
  if (auto p = find_entry(install.data, kMainArchive)) return *p;
  return install.data / kMainArchive;
}

std::expected<AssetStore, AssetError> open_game_archive(const GameInstall& install) {
  auto path = archive_path(install);
  auto file = assets::open_wad_file(path, 8192);
  if (!file) return std::unexpected(AssetError{AssetError::Io{path, file.error()}});
  auto archive = assets::open_wad_archive(std::move(*file));
  if (!archive) return std::unexpected(AssetError{AssetError::Wad{archive.error()}});
  return AssetStore(std::move(*archive));
}

}  // namespace kq::engine
