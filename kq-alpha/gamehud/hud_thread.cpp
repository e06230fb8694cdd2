/*
 * Runs the HUD on its own thread: it builds the state once, then turns incoming requests into
 * replies until either channel ends. Set-up opens the archives, loads the mission's scripts and
 * strings, starts the script host and prepares its GUI runtime before the first turn. The state
 * stays local to the thread function and is lent to each turn. Requests that pile up during a turn
 * are folded into one, so there can be fewer replies than requests.
 */
#include "kq-alpha/gamehud/hud_thread.hpp"

#include "kq-alpha/gamehud/flash_gui.hpp"
#include "kq-alpha/gamehud/hud_fonts.hpp"
#include "kq-alpha/gamehud/hud_loop.hpp"
#include "kq-alpha/gamehud/script_calls.hpp"
#include "kq-alpha/gamehud/zone_records.hpp"
#include "kq-alpha/loading/island_loaders.hpp"
#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-game/gui/gui_runtime.hpp"

namespace kq::alpha::gamehud {

namespace {

constexpr std::array<std::string_view, 2> kFontNames = {"english_18", "english_20"};

constexpr std::array<std::pair<std::uint32_t, std::string_view>, 6> kWeaponObjects = {{
    {0x60000000, "Carbine"},
    {0x60000001, "RPG"},
    {0x60000002, "Grenade Launcher"},
    {0x60000003, "Satellite Designator"},
    {0x60000004, ""},
    {0x60000005, ""},
}};

// The getters are put in place before CreateGui runs, so the scripts it starts already find them.
// Cash is looked up at each call and reads 0 while __kq_cash is unset.
constexpr std::string_view kCreateGui = R"(local me = Sys.StringToGuid("0x1")
rawset(Player, "GetLocalPlayer", function() return me end)
rawset(Player, "GetPrimaryPlayer", function() return me end)
rawset(Player, "GetCash", function() if __kq_cash == nil then return 0 end return __kq_cash end)
rawset(Player, "GetAllPlayers", function() return { me } end)
import("ZuvGuiDialogBox")
ZuvGuiManager.CreateGui(me)
)";

// Wraps the camera query: while __kq_hud_view is set its three entries are the answer, otherwise
// the saved function gets the original arguments.
constexpr std::string_view kViewPoint = R"(local saved = Tq.FindPointFromCamera
Tq.FindPointFromCamera = function(...)
  local v = __kq_hud_view
  if v ~= nil then return v[1], v[2], v[3] end
  return saved(...)
end
)";

// Any name looked up in LTILibName yields a function that records its call, so LTILibName.Foo(5)
// appends { "Foo", "5" } to __kq_lti. Only the first argument is kept, nil becomes an empty text,
// and nothing is returned to the script.
constexpr std::string_view kPcLibrary = R"(__kq_lti = {}
LTILibName = setmetatable({}, { __index = function(_, k)
  return function(a)
    local arg = ""
    if a ~= nil then arg = tostring(a) end
    __kq_lti[#__kq_lti + 1] = { tostring(k), arg }
  end
end })
)";

std::filesystem::path in_folder(const std::filesystem::path& folder, std::string_view name) {
  if (auto p = engine::find_entry(folder, name)) return *p;
  // With no entry found the plain path is still returned, leaving the failure to whoever opens it.
  return folder / name;
}

}  // namespace

// Opens the same archive three times, since each handle is moved into a different owner: the
// mission loader, the main store and the font store. A failure in any of these ends the set-up
// with its message.
std::expected<HudState, std::string> set_up_hud(HudThreadInputs in) {
  const auto path = in_folder(in.data_folder, in.front_end ? "shell.wad" : "vz.wad");
  auto first = scene::open_wad_with_message(path);
  if (!first) return std::unexpected(first.error());
  if (!in.load_mission) return std::unexpected(std::string("archive: no mission loader"));
  auto mission = in.load_mission(std::move(*first));
  if (!mission) return std::unexpected(mission.error());
  auto second = scene::open_wad_with_message(path);
  if (!second) return std::unexpected(second.error());
  std::unique_ptr<engine::AssetStore> english;
  // English.wad is optional: when it does not open, the store stays null and set-up goes on.
  if (auto e = scene::open_wad_with_message(in_folder(in.data_folder, "English.wad"))) {
    english = std::make_unique<engine::AssetStore>(std::move(*e));
  }
  auto third = scene::open_wad_with_message(path);
  if (!third) return std::unexpected(third.error());
  auto font_store = std::make_unique<engine::AssetStore>(std::move(*third));
  std::map<std::string, std::shared_ptr<const assets::Font>> fonts;
  for (std::string_view name : kFontNames) {
    auto font = load_hud_font(*font_store, assets::hash_name(name));
    if (!font) {
      report_font_failure(name, font.error());
      // A font that fails is reported and left out; the HUD starts without it.
      continue;
    }
    fonts[std::string(name)] = std::make_shared<const assets::Font>(std::move(*font));
  }
  // A shared copy, because the runtime needs the table beyond the life of the local mission data.
  auto strings = std::make_shared<const assets::StringTable>(mission->strings);
  // 255 means that no hero was given; the scripts' hero is then left unset below.
  const std::uint8_t hero = in.hero.value_or(255);
  auto host = game::setup_host(std::move(mission->scripts), setup_first_name(hero), {0, 0, 0});
  if (!host) return std::unexpected(kq::display(host.error()));
  if (in.hero) set_scripts_hero(**host, *in.hero, in.hero_health, "game HUD");
  lua_State* L = (*host)->L();
  auto rt = game::gui::gui_runtime_of(L);
  if (!rt) return std::unexpected(std::string("no GUI runtime"));
  // Strings and fonts go in before any snippet or the first tick, so GUI code run by those can
  // already use them.
  rt->strings = strings;
  for (const auto& [name, font] : fonts) game::gui::register_font(*rt, kq::ascii_lower(name), font);
  if (in.front_end) {
    if (in.install_shell_stand_ins) {
      if (auto r = in.install_shell_stand_ins(**host); !r) return std::unexpected(r.error());
    }
  } else {
    for (const auto& [guid, name] : kWeaponObjects) {
      game::insert_script_object(*(*host)->context, guid, game::new_object_record(std::string(name), {0, 0, 0}));
    }
    for (auto [code, label] : {std::pair{kCreateGui, "create gui"}, std::pair{kViewPoint, "kq-hud view point"},
                               std::pair{kPcLibrary, "kq-hud pc library"}}) {
      // The snippets run in the listed order, and the first to fail ends the set-up.
      if (auto r = game::run_snippet(**host, code, label); !r) return std::unexpected(kq::display(r.error()));
    }
  }
  game::gui::tick_gui_runtime(L, 0);
  HudState state;
  state.mode = in.front_end ? 1 : 0;
  // Only the owning pointer moves, so L and the runtime still belong to the same live host. From
  // here on the host must be reached through state, as the local pointer is now null.
  state.host = std::move(*host);
  state.main_store = std::make_unique<engine::AssetStore>(std::move(*second));
  state.english_store = std::move(english);
  state.font_store = std::move(font_store);
  state.game_fonts = std::move(fonts);
  if (state.mode == 0) keep_layer_regions(state.host->layers, state.region_shapes, state.region_placements);
  state.services = in.make_services ? in.make_services() : flash_hud_services();
  return state;
}

// Takes whatever is already queued without waiting, folding it in oldest first.
void fold_waiting_requests(HudRequest& pending, kq::Receiver<HudRequest>& requests) {
  while (true) {
    auto next = requests.try_recv();
    if (!next) return;  // empty, or closed: the pending request is still served
    fold_request(pending, std::move(*next));
  }
}

void hud_thread_main(HudThreadInputs inputs, kq::Receiver<HudRequest> requests, kq::Sender<HudReply> replies) {
  auto state = set_up_hud(std::move(inputs));
  if (!state) {
    (void)replies.send(HudEnd{state.error()});
    return;
  }
  while (true) {
    auto request = requests.recv();
    if (!request) return;
    // If three requests are waiting here, they become one turn and one reply.
    fold_waiting_requests(*request, requests);
    // A reply that cannot be delivered ends the thread, as does a request channel that yields
    // nothing more.
    if (!replies.send(hud_loop(*state, *request))) return;
  }
}

std::expected<MissionData, std::string> read_hud_mission(assets::WadArchive archive) {
  auto objects = scene::read_mission_objects(std::move(archive));
  if (!objects) return std::unexpected(std::move(objects.error()));
  // The strings are copied out first, because the next line gives the whole object set away.
  assets::StringTable strings = objects->strings;
  return MissionData{game::mission_scripts_of(std::move(*objects)), std::move(strings)};
}

}  // namespace kq::alpha::gamehud
