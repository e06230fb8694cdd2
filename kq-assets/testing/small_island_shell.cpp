/*
 * Builds two archives in memory and writes them under an install's data folder: a front end with a
 * Lua bootstrap, a one-frame menu movie and English strings, and a loading archive with a backdrop
 * movie and a font movie. The menu movie is assembled from raw ActionScript bytecode. Its key
 * handler sends a named command to the host, and the bootstrap registers a callback under the
 * new-game command's name that calls `Sys.StartSingleplayer`. The command string in the movie and
 * the one in the Lua source must therefore stay identical.
 */
#include "kq-assets/testing/small_island_shell.hpp"

#include <fstream>
#include <string>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/archive/lua.hpp"
#include "kq-assets/testing/flash/action_asm.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"
#include "kq-assets/testing/lua_chunk_builder.hpp"
#include "kq-assets/testing/table_wad_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::assets::testing {

namespace {

namespace kf = flash;
namespace sh = small_island_shell;

constexpr std::uint32_t kScriptType = 0x42498680;  // "script"
constexpr std::uint32_t kMovieType = 0xfe0e8320;
constexpr std::uint32_t kStringTableType = 0x39e5e978;

// SWF action codes. All are below 0x80, so each is a single byte with no length or payload;
// actions that carry data, such as a push or a branch, go through the flash helpers.
constexpr std::uint8_t kEnd = 0x00;
constexpr std::uint8_t kStop = 0x07;
constexpr std::uint8_t kNot = 0x12;
constexpr std::uint8_t kPop = 0x17;
constexpr std::uint8_t kGetVariable = 0x1C;
constexpr std::uint8_t kSetVariable = 0x1D;
constexpr std::uint8_t kNewObject = 0x40;
constexpr std::uint8_t kEquals = 0x49;
constexpr std::uint8_t kSetMember = 0x4F;
constexpr std::uint8_t kCallMethod = 0x52;

// The front end's bootstrap as far as the engine meets it: one Flash widget playing the menu
// movie, whose new game leaves the menus through `Sys.StartSingleplayer`. Init runs in the
// host's start-up pass and again from the engine's stand-ins, so it makes the widget once.
constexpr std::string_view kBootstrap = R"(
local shell
function Init()
  if shell ~= nil then return end
  shell = _GuiInternal.CreateFlashWidget("shell")
  _GuiInternal.SetFlashSwfFile(shell, "shell.swf")
  _GuiInternal.SetFlashCallback(shell, "LTIStartNewGame", function() Sys.StartSingleplayer() end)
end
function EnterShell() end
function GetSelectedCharacter() return sCharacter end
)";

// Flash treats a URL starting with "FSCommand:" as a message to the host rather than a page to
// open, with the target string as the command's argument.
kf::Bytes fscommand(std::string_view command, std::string_view argument) {
  return kf::get_url("FSCommand:" + std::string(command), argument);
}

// if (Key.getCode() == code) fscommand(command, argument);
kf::Bytes on_key(std::int32_t code, std::string_view command, std::string_view argument) {
  // Assembled first because its size in bytes is the branch distance below.
  const kf::Bytes then = fscommand(command, argument);
  // The call takes its operands from the stack: argument count 0, the object that `Key` names,
  // then the method name. The comparison is inverted because the branch is taken on true: a
  // different key jumps over the command, a match falls into it. The distance is a signed 16-bit
  // number, so the body must stay below 32768 bytes.
  return kf::seq({kf::push({0, std::string("Key")}), kf::op(kGetVariable),
                  kf::push({std::string("getCode")}), kf::op(kCallMethod), kf::push({code}),
                  kf::op(kEquals), kf::op(kNot),
                  kf::if_true(static_cast<std::int16_t>(then.size())), then});
}

std::vector<std::uint8_t> script_entry(std::string_view source) {
  // The leading "=" makes Lua show the rest of the chunk name as it stands in its messages.
  auto parsed = parse_lua_chunk(compile_lua(source, "=ZuvGuiShellBootstrap"));
  LuaLayout layout;
  // A compiled chunk stores string lengths as size_t, so the width is fixed at 4 bytes whatever
  // the machine that builds it uses.
  layout.size_t_size = 4;
  return build_ucfx({ucfx_node("SCRP", {ucfx_leaf("BINN", write_lua_chunk(*parsed, layout))})});
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::vector<std::uint8_t> build_small_island_loading_wad() {
  // The stage is 640 x 480 (in twips), wholly covered by the loading screen's colour.
  constexpr std::int32_t kWidth = 640 * 20, kHeight = 480 * 20;
  // The shape's id 1 is what the placement below refers to; it is defined before it is placed, and
  // placed before the frame is shown.
  const kf::Bytes backdrop = kf::rect_shape(1, 0, 0, kWidth, kHeight, sh::kLoadingColour);
  const auto movie = kf::wrap_movie(kf::build_movie(
      {.width = kWidth, .height = kHeight, .tags = {backdrop, kf::place_object2({.depth = 1, .character_id = 1}),
                                                    kf::show_frame()}}));
  // Nothing is placed on this movie's stage; it exists to carry the font definition.
  const auto fonts = kf::wrap_movie(
      kf::build_movie({.tags = {kf::define_font2({.name = "gunplay"}), kf::show_frame()}}));
  return build_wad_one_block_each({{"loadingscreen_standalone", kMovieType, movie}, {"fonts_enext", kMovieType, fonts}});
}

std::filesystem::path write_small_island_loading(const std::filesystem::path& folder) {
  const auto path = folder / "data" / "Loading.wad";
  write_file(path, build_small_island_loading_wad());
  return path;
}

std::vector<std::uint8_t> build_shell_menu_movie() {
  // Both tests run on each key press, since a miss in the first jumps over its own command and
  // lands on the second.
  const kf::Bytes key_down =
      kf::seq({on_key(sh::kLoadKey, "LoadSaveGame", std::to_string(sh::kLoadSlot)),
               on_key(sh::kNewGameKey, "LTIStartNewGame", sh::kNewGameCharacter)});
  // Operands are pushed ahead of the action that uses them. In the first push "keys" waits at the
  // bottom for the assignment, while 0 and "Object" are consumed by the construction. The unnamed
  // function stays on the stack as the value stored in `onKeyDown`. The 1 before "Key" is the
  // argument count of `addListener`, whose result is then popped to leave the stack empty. The
  // listener is in place before `pressStartEnabled` is sent.
  const kf::Bytes actions = kf::seq({
      kf::define_function("startShell", {}, fscommand("Sound.Play", sh::kStartSound)),
      // keys = new Object(); keys.onKeyDown = function () { ... }; Key.addListener(keys);
      kf::push({std::string("keys"), 0, std::string("Object")}),
      kf::op(kNewObject),
      kf::op(kSetVariable),
      kf::push({std::string("keys")}),
      kf::op(kGetVariable),
      kf::push({std::string("onKeyDown")}),
      kf::define_function("", {}, key_down),
      kf::op(kSetMember),
      kf::push({std::string("keys")}),
      kf::op(kGetVariable),
      kf::push({1, std::string("Key")}),
      kf::op(kGetVariable),
      kf::push({std::string("addListener")}),
      kf::op(kCallMethod),
      kf::op(kPop),
      fscommand("pressStartEnabled", "true"),
      kf::op(kStop),
      kf::op(kEnd),
  });
  return kf::wrap_movie(
      kf::build_movie({.frame_count = 1, .tags = {kf::do_action(actions), kf::show_frame()}}));
}

std::vector<std::uint8_t> build_small_island_shell_wad() {
  WadBuilder wad;
  wad.add_block(block_spec(
      "data\\shell\\scripts.block",
      {BlockEntry{hash_name("zuvguishellbootstrap"), kScriptType, 0, script_entry(kBootstrap)}}));
  // The block's index is kept for the asset row below, which has to point at the block holding the
  // movie.
  const std::uint16_t movie = wad.add_block(
      block_spec("data\\shell\\shell.block",
                 {BlockEntry{hash_name("shell"), kMovieType, 0, build_shell_menu_movie()}}));
  // The loading screen's title and its first hint.
  wad.add_block(block_spec(
      "data\\shell\\english.block",
      {BlockEntry{hash_name("english"), kStringTableType, 0,
                  build_string_table({{sh::kLoadingTitleKey, u"Small Island"}, {sh::kFirstHintKey, u"Keep to the sand"}})}}));
  wad.types.push_back(kMovieType);
  WadAssetSpec asset;
  asset.name = hash_name("shell");
  // Taken after the push, so it names the type just added: with two types already there, the size
  // is 3 and the index 2.
  asset.type_index = static_cast<std::uint32_t>(wad.types.size() - 1);
  asset.primary = movie;
  wad.assets.push_back(asset);
  return wad.build();
}

std::filesystem::path write_small_island_shell(const std::filesystem::path& folder) {
  const auto data = folder / "data";
  std::filesystem::create_directories(data);
  const auto path = data / "shell.wad";
  write_file(path, build_small_island_shell_wad());
  return path;
}

}  // namespace kq::assets::testing
