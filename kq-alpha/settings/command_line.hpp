#pragma once
// The command line: 119 options, matched exactly, a value always in the next argument.
#include <expected>
#include <span>
#include <string>
#include <variant>

#include "kq-alpha/platform/platform.hpp"
#include "kq-alpha/settings/launch_options.hpp"
#include "kq-core/error.hpp"

namespace kq::alpha {

// `--help` or `-h` was reached: the usage text is printed and the run ends with status 0.
struct ShowUsage {};

// Reads the arguments after the program's own path. The clipboard is consulted only for the
// whole game without --host or --join.
std::expected<std::variant<LaunchOptions, ShowUsage>, Error> parse_command_line(
    std::span<const std::string> args, platform::Platform& platform);

// Whether a command line asks for the whole game: --alpha, or only whole-game options.
bool is_whole_game(std::span<const std::string> args);

// The usage text, with Windows line ends.
const std::string& usage_text();

// Joins the clipboard's invite once the player agrees to it.
void join_clipboard_invite(LaunchOptions& o);
// The question put to the player before joining a clipboard invite: it names the host's
// endpoint and every address and relay the join would contact, since the clipboard's text
// may come from anyone.
std::string clipboard_invite_question(const net::Invite& invite);

// The number readers' own errors, the causes of the options' messages.
std::expected<float, std::string> read_f32(std::string_view s);
std::expected<double, std::string> read_f64(std::string_view s);
template <class T>
std::expected<T, std::string> read_unsigned(std::string_view s);
std::expected<int32_t, std::string> read_i32(std::string_view s);
std::expected<uint32_t, std::string> read_name_hash(std::string_view s);

}  // namespace kq::alpha
