#pragma once
// Whole-file reads and the replacing write every file the program keeps goes through: the new
// text goes to a temporary file beside the target, which is then renamed over it, so a failed
// or interrupted write leaves the previous file as it was.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kq::alpha {

struct FileReadError {
  enum class Kind { NotFound, TooLarge, Other };
  Kind kind = Kind::Other;
  std::string message;  // the system's text, or the UTF-8 complaint
};

// The most read from one settings, save or catalogue file: far above what the program writes,
// and a bound on what a file from elsewhere (or a device that never ends) can make it hold.
inline constexpr size_t kTextFileLimit = 4u << 20;

// Reads the whole file as UTF-8 text; text that is not valid UTF-8 fails with
// "stream did not contain valid UTF-8". A file over `limit` bytes is refused (before reading
// when its size is known, else once the read passes the limit).
std::expected<std::string, FileReadError> read_text_file(const std::filesystem::path& path,
                                                         size_t limit = kTextFileLimit);

// Writes `text` to a temporary file in the target's folder, flushes it to disk and renames it
// over `path` (over the file a link names, when `path` is a link). On failure the temporary
// file is removed and the target is untouched; the error is the system's text.
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& path,
                                                      std::string_view text);

// The path as UTF-8 text for a TOML file, or none when it has no such form.
std::optional<std::string> path_text(const std::filesystem::path& p);

// Paths in messages: the path's own bytes (on Windows its UTF-8 form).
std::string display_path(const std::filesystem::path& p);

// The path a UTF-8 text from a TOML file names, whatever the system's own code page.
std::filesystem::path path_from_text(std::string_view text);

}  // namespace kq::alpha
