/*
 * Turns the command line into one LaunchOptions record, or a request to show the usage text. A
 * static table pairs option names with either a bool member to set or a handler that reads the
 * value and stores it; parse_command_line walks the arguments once, looks names up there and stops
 * at the first error, so a half-filled record never leaves it. Co-op choices are gathered in
 * locals during the walk and put together at the end, which makes their order among other options
 * irrelevant. The arguments are then judged as a whole for a whole-game start, and only such a
 * start without a co-op option looks at the clipboard for an invite. Joining that invite is a
 * separate later call, after the question text has been put to the player.
 */
#include "kq-alpha/settings/command_line.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "kq-alpha/platform/files.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/file_open.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"

namespace kq::alpha {
namespace {

using Handler = std::function<std::expected<void, Error>(LaunchOptions&, const std::string&)>;

// The whole file as text, or the system's error in its own words.
std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  std::FILE* f = kq::open_file(path_from_text(path), "rb");
  if (!f) {
    // errno is copied at once, because later library calls may change it and the message needs it
    // twice, as text and as number.
    int e = errno;
    return std::unexpected(kq::format("{} (os error {})", std::strerror(e), e));
  }
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // fread returns 0 both at the end of the file and on a failure, so ferror has to tell the two
  // apart. The flag and errno are taken before fclose, which ends the stream and may overwrite
  // errno. An empty file is no error and gives an empty string.
  bool bad = std::ferror(f) != 0;
  int e = errno;
  std::fclose(f);
  if (bad) return std::unexpected(kq::format("{} (os error {})", std::strerror(e), e));
  return out;
}

std::unexpected<Error> fail(std::string message) { return std::unexpected(Error::msg(std::move(message))); }
// The cause becomes the inner error and the message its context, so a bad number reads as the
// option's own complaint with the reason kept beneath it.
std::unexpected<Error> fail(std::string message, std::string cause) {
  return std::unexpected(Error::msg(std::move(cause)).context(std::move(message)));
}

// A number option: `field` takes the value, `what` finishes the "--x expects ..." message.
template <class T, class Field>
Handler number(Field field, std::string message) {
  // The returned handler is kept in the static option table long after this call, so it holds
  // copies of the setter and the message. The setter runs only once the text has parsed as T. T
  // also sets the range: as uint8_t, "300" is refused as too large rather than cut down.
  return [field, message](LaunchOptions& o, const std::string& v) -> std::expected<void, Error> {
    std::expected<T, std::string> n;
    if constexpr (std::is_same_v<T, float>) n = read_f32(v);
    else if constexpr (std::is_same_v<T, double>) n = read_f64(v);
    else if constexpr (std::is_same_v<T, int32_t>) n = read_i32(v);
    else n = read_unsigned<T>(v);
    if (!n) return fail(message, n.error());
    field(o, *n);
    return {};
  };
}

// Builds a handler for an option that takes one of a fixed set of words. The match is exact,
// including case, so "On" is refused where "on" is listed. The expected text is written by hand
// and is not derived from the word list, so a new word has to be added to both.
template <class E>
Handler word(std::string option, std::string expected, std::vector<std::pair<std::string, E>> words,
             std::function<void(LaunchOptions&, E)> set) {
  return [=](LaunchOptions& o, const std::string& v) -> std::expected<void, Error> {
    for (const auto& [w, e] : words)
      if (v == w) {
        set(o, e);
        return {};
      }
    return fail(kq::format("{} {}: expected {}", option, v, expected));
  };
}

// "x,y" into two floats: split at the first comma, each part trimmed.
std::expected<std::array<float, 2>, std::string> read_pair(std::string_view v, bool* no_comma) {
  // For "1, 2.5" the comma is at index 1, the halves are "1" and " 2.5", and trimming gives 1 and
  // 2.5. The flag is only ever set here, never cleared, so the caller must start it at false.
  auto comma = v.find(',');
  if (comma == std::string_view::npos) {
    *no_comma = true;
    // The flag is what tells a caller that the comma was missing; the error text is meaningful
    // only for a half that is not a number.
    return std::unexpected("");
  }
  auto x = read_f32(kq::trim_ascii_space(v.substr(0, comma)));
  if (!x) return std::unexpected(x.error());
  auto y = read_f32(kq::trim_ascii_space(v.substr(comma + 1)));
  if (!y) return std::unexpected(y.error());
  return std::array<float, 2>{*x, *y};
}

// A click is stored in its own list but keeps its place among the key presses. Its index is the
// key list's size before a placeholder is pushed there, so it names that placeholder. With one key
// already given, a click gets index 1 and the key list grows to two entries. Taking the size after
// the push would make the index point one past it.
Handler click(std::string option, bool pda) {
  return [=](LaunchOptions& o, const std::string& v) -> std::expected<void, Error> {
    bool no_comma = false;
    auto p = read_pair(v, &no_comma);
    if (!p) return fail(option + " expects x,y");
    if (pda) {
      o.pda_clicks.push_back({static_cast<uint32_t>(o.pda_keys.size()), (*p)[0], (*p)[1]});
      o.pda_keys.push_back(-1);
    } else {
      // The shell's key list is unsigned, so its placeholder is the largest 32-bit value where the
      // PDA list uses -1.
      o.shell_clicks.push_back({static_cast<uint32_t>(o.shell_keys.size()), (*p)[0], (*p)[1]});
      o.shell_keys.push_back(0xFFFFFFFFu);
    }
    return {};
  };
}

// Flags need no code of their own, only the member to set to true; valued options carry a handler
// that is given the text of the next argument. The parser looks in flags first, so a name present
// in both maps would never reach its handler.
struct OptionTable {
  std::map<std::string, bool LaunchOptions::*, std::less<>> flags;
  std::map<std::string, Handler, std::less<>> valued;
};

const OptionTable& options() {
  // Built on the first call and shared from then on. The handlers hold no state of a particular
  // parse: the record they fill is passed in on each call.
  static const OptionTable table = [] {
    OptionTable t;
    using L = LaunchOptions;
    // A name added here is accepted by the parser straight away, but giving it also stops the
    // start from counting as a whole game, unless it is added to kWholeGameOptions too or --alpha
    // is present.
    t.flags = {
        {"--alpha", &L::alpha}, {"--no-boot", &L::no_boot}, {"--dev", &L::dev},
        {"--fullscreen", &L::fullscreen}, {"--smarter-ai", &L::smarter_ai},
        {"--double-sided", &L::double_sided}, {"--old-hud", &L::old_hud}, {"--old-fx", &L::old_fx},
        {"--no-fx", &L::no_fx}, {"--write-config", &L::write_config}, {"--mission", &L::mission},
        {"--to-front-end", &L::to_front_end}, {"--grapple", &L::grapple}, {"--fly", &L::fly},
        {"--front-end", &L::front_end}, {"--movies", &L::movies}, {"--drive", &L::drive},
        {"--jump", &L::jump}, {"--jump-spam", &L::jump_spam}, {"--throw", &L::throw_},
        {"--bash", &L::bash}, {"--reload", &L::reload}, {"--fight", &L::fight}, {"--blast", &L::blast},
        {"--wreck", &L::wreck}, {"--gunner", &L::gunner}, {"--aim", &L::aim}, {"--switch", &L::switch_},
        {"--pickup", &L::pickup}, {"--closeup", &L::closeup}, {"--behind", &L::behind},
        {"--probe", &L::probe}, {"--riders", &L::riders}, {"--take", &L::take}, {"--fire", &L::fire},
        {"--pda", &L::pda}, {"--pause", &L::pause}, {"--cheat-check", &L::cheat_check},
        {"--bombs", &L::bombs}, {"--hijack", &L::hijack}, {"--placed-check", &L::placed_check},
        {"--jump-with-enter", &L::jump_with_enter}, {"--seated", &L::seated},
        {"--autoplay", &L::autoplay}, {"--gates", &L::gates},
    };
    auto& v = t.valued;
    auto path_into = [](std::optional<std::filesystem::path> L::*f) {
      return Handler([f](L& o, const std::string& s) -> std::expected<void, Error> {
        // The argument is UTF-8 (on Windows from the wide command line), not the code page's.
        o.*f = path_from_text(s);
        return {};
      });
    };
    // With lowered set, ASCII capitals are folded before storing, so "Truck" is kept as "truck";
    // otherwise the text is stored exactly as typed.
    auto text_into = [](std::optional<std::string> L::*f, bool lowered) {
      return Handler([f, lowered](L& o, const std::string& s) -> std::expected<void, Error> {
        o.*f = lowered ? kq::ascii_lower(s) : s;
        return {};
      });
    };
    auto push_text = [](std::vector<std::string> L::*f) {
      return Handler([f](L& o, const std::string& s) -> std::expected<void, Error> {
        (o.*f).push_back(s);
        return {};
      });
    };
    // For members where "not given" must stay distinct from 0: the optional is filled only when
    // the option appears.
    auto opt_f32 = [](std::optional<float> L::*f, std::string msg) {
      return number<float>([f](L& o, float x) { o.*f = x; }, std::move(msg));
    };
    // For plain float members, which have no "not given" state; without the option they keep the
    // value the record starts with.
    auto f32_into = [](float L::*f, std::string msg) {
      return number<float>([f](L& o, float x) { o.*f = x; }, std::move(msg));
    };

    v["--config"] = path_into(&L::config);
    v["--install"] = path_into(&L::install);
    v["--save-to"] = path_into(&L::save_to);
    v["--screenshot"] = path_into(&L::screenshot);
    v["--hero"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      auto h = parse_hero_name(s);
      if (!h) return fail(kq::format("--hero expects torben, rosalyn or dario, not {}", s));
      o.hero = *h;
      return {};
    };
    v["--size"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      // "1280x720" splits at index 4 into "1280" and "720". Only a lower-case x at the first match
      // separates them, so further text such as a second x lands in the height.
      auto x = s.find('x');
      if (x == std::string::npos) return fail("--size expects WxH");
      auto w = read_unsigned<uint32_t>(std::string_view(s).substr(0, x));
      if (!w) return fail(w.error());
      auto h = read_unsigned<uint32_t>(std::string_view(s).substr(x + 1));
      if (!h) return fail(h.error());
      o.size = std::pair{*w, *h};
      return {};
    };
    v["--vsync"] = word<bool>("--vsync", "on or off", {{"on", true}, {"off", false}},
                              [](L& o, bool b) { o.vsync = b; });
    v["--display"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      auto m = parse_display_mode(s);
      if (!m) return fail(kq::format("--display {}", m.error()));
      o.display = *m;
      return {};
    };
    v["--refresh"] = number<uint32_t>([](L& o, uint32_t x) { o.refresh = x; }, "--refresh expects hertz");
    v["--sea"] = opt_f32(&L::sea, "--sea expects metres");
    v["--grip"] = word<bool>("--grip", "attach or hands", {{"attach", false}, {"hands", true}},
                             [](L& o, bool hands) { o.grip = hands; });
    // An invite that does not parse ends the whole command line here, unlike one on the clipboard,
    // which is passed over silently.
    v["--join"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      auto inv = net::parse_invite(s);
      if (!inv) return fail(kq::format("--join expects an invite code or link, not {}", s), kq::display(inv.error()));
      // Kept apart until the scan ends: the last of --host and --join decides.
      CoopOptions c;
      c.mode = CoopOptions::Join{*inv};
      o.coop = c;
      return {};
    };
    // The parser takes the name itself and never calls this handler. The entry must still exist,
    // since the lookup in this table is what makes the option known and makes it consume a value.
    v["--name"] = [](L&, const std::string&) -> std::expected<void, Error> { return {}; };
    v["--coop-seconds"] = f32_into(&L::coop_seconds, "--coop-seconds expects seconds");
    v["--skip-to"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      // "abc" gives the contract with false, and "abc,briefing" gives "abc" with true. Everything
      // after the first comma must equal "briefing", so "abc,x,briefing" is refused.
      auto comma = s.find(',');
      if (comma == std::string::npos) {
        o.skip_to = std::pair{s, false};
        return {};
      }
      if (s.substr(comma + 1) != "briefing") return fail(kq::format("--skip-to expects <contract>[,briefing], not {}", s));
      o.skip_to = std::pair{s.substr(0, comma), true};
      return {};
    };
    // The save is read while the arguments are still being parsed, so one that cannot be read
    // stops the launch with the reader's own error, with no option name added.
    v["--load"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      auto save = read_save(s);
      if (!save) return std::unexpected(save.error());
      o.load = std::move(*save);
      return {};
    };
    v["--load-at"] = opt_f32(&L::load_at, "--load-at expects seconds");
    // Stores the file's text, not its path, so later changes to the file have no effect. Repeating
    // the option adds further texts in the order given.
    v["--mission-driver"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      auto text = read_whole_file(s);
      if (!text) return fail(kq::format("reading {}", s), text.error());
      o.mission_drivers.push_back(std::move(*text));
      return {};
    };
    v["--support"] = push_text(&L::support);
    v["--gun"] = push_text(&L::guns);
    v["--hijack-crew"] = text_into(&L::hijack_crew, false);
    v["--spawn"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      bool no_comma = false;
      auto p = read_pair(s, &no_comma);
      if (no_comma) return fail("--spawn expects X,Z");
      if (!p) return fail(p.error());
      o.spawn = *p;
      return {};
    };
    v["--model"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      auto h = read_name_hash(s);
      if (!h) return fail(kq::format("--model {}: expected a hex hash", s), h.error());
      o.models.push_back(*h);
      return {};
    };
    v["--clip"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      auto at = s.find('@');
      auto h = read_name_hash(std::string_view(s).substr(0, at));
      if (!h) return fail(kq::format("--clip {}: expected a hex hash", s), h.error());
      ClipChoice c{*h, std::nullopt};
      if (at != std::string::npos) {
        auto t = read_f32(std::string_view(s).substr(at + 1));
        if (!t) return fail(kq::format("--clip {}: expected seconds after @", s), t.error());
        c.seconds = *t;
      }
      o.clips.push_back(c);
      return {};
    };
    v["--turn"] = f32_into(&L::turn, "--turn expects degrees");
    v["--gait"] = word<Gait>("--gait", "idle, walk, run or sprint",
                             {{"idle", Gait::Idle}, {"walk", Gait::Walk}, {"run", Gait::Run}, {"sprint", Gait::Sprint}},
                             [](L& o, Gait g) { o.gait = g; });
    v["--shell-key"] = number<uint32_t>([](L& o, uint32_t k) { o.shell_keys.push_back(k); },
                                        "--shell-key expects a Flash key code");
    v["--shell-click"] = click("--shell-click", false);
    v["--cheat-menu"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      auto t = parse_cheat_tab(s);
      if (!t) return fail(kq::format("--cheat-menu expects weapons, vehicles, support or player, not {}", s));
      o.cheat_menu = *t;
      return {};
    };
    v["--bash-clip"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      auto h = read_name_hash(s);
      if (!h) return fail("--bash-clip expects a clip's hash (8 hex digits)", h.error());
      o.bash_clip = *h;
      return {};
    };
    v["--lead"] = opt_f32(&L::lead, "--lead expects seconds");
    v["--traffic"] = opt_f32(&L::traffic, "--traffic expects seconds");
    v["--face"] = opt_f32(&L::face, "--face expects degrees");
    v["--pitch"] = opt_f32(&L::pitch, "--pitch expects degrees");
    v["--mission-look"] = opt_f32(&L::mission_look, "--mission-look expects metres");
    v["--look-pickup"] = opt_f32(&L::look_pickup, "--look-pickup expects metres");
    v["--walk-seconds"] = opt_f32(&L::walk_seconds, "--walk-seconds expects seconds");
    v["--npc-swim"] = opt_f32(&L::npc_swim, "--npc-swim expects metres");
    v["--medevac"] = opt_f32(&L::medevac, "--medevac expects seconds");
    v["--call-extraction"] = opt_f32(&L::call_extraction, "--call-extraction expects seconds");
    v["--hurt"] = opt_f32(&L::hurt, "--hurt expects health");
    v["--bash-target"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      BashTarget b;
      std::string_view n = s;
      // One trailing letter picks the variant and is removed before the number is read: "3k" sets
      // knock at 3 seconds, "3d" sets kill, and plain "3" leaves both as BashTarget starts them.
      // Only the last character is looked at.
      if (!n.empty() && (n.back() == 'k' || n.back() == 'd')) {
        (n.back() == 'k' ? b.knock : b.kill) = true;
        n.remove_suffix(1);
      }
      auto t = read_f32(n);
      if (!t) return fail("--bash-target expects seconds", t.error());
      b.seconds = *t;
      o.bash_target = b;
      return {};
    };
    v["--look"] = f32_into(&L::look, "--look expects degrees");
    v["--fight-wait"] = f32_into(&L::fight_wait, "--fight-wait expects seconds");
    v["--mission-seconds"] = f32_into(&L::mission_seconds, "--mission-seconds expects seconds");
    v["--after-contract"] = f32_into(&L::after_contract, "--after-contract expects seconds");
    v["--demolish"] = number<uint32_t>([](L& o, uint32_t n) { o.demolish = n; }, "--demolish expects a rocket count");
    v["--shoot-up"] = number<uint32_t>([](L& o, uint32_t n) { o.shoot_up = n; }, "--shoot-up expects a round count");
    v["--spawns"] = number<uint32_t>([](L& o, uint32_t n) { o.spawns = n; }, "--spawns expects a count");
    v["--contracts"] = number<uint32_t>([](L& o, uint32_t n) { o.contracts = n; }, "--contracts expects a count");
    v["--hud-seconds"] = number<double>([](L& o, double x) { o.hud_seconds = x; }, "--hud-seconds expects seconds");
    v["--loading-screen"] = number<double>([](L& o, double x) { o.loading_screen = x; }, "--loading-screen expects seconds");
    v["--loading-wipe"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      auto comma = s.find(',');
      auto a = read_f64(std::string_view(s).substr(0, comma));
      if (!a) return fail("--loading-wipe expects seconds[,seconds]", a.error());
      std::optional<double> second;
      // The second number stays empty when there is no comma, so "2" and "2,0" are stored
      // differently.
      if (comma != std::string::npos) {
        auto b = read_f64(std::string_view(s).substr(comma + 1));
        if (!b) return fail("--loading-wipe expects seconds[,seconds]", b.error());
        second = *b;
      }
      o.loading_wipe = std::pair{*a, second};
      return {};
    };
    v["--binoculars"] = number<uint8_t>([](L& o, uint8_t z) { o.binoculars = z; }, "--binoculars expects a zoom level");
    v["--hit-from"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      // Angles are added to the list as they are read, so "0,90" appends two and a repeated option
      // appends more. A bad part fails the whole parse, and those already added go with the
      // discarded record.
      for (auto part : kq::split_at(s, ',')) {
        auto d = read_f32(part);
        if (!d) return fail("--hit-from expects degrees", d.error());
        o.hit_from.push_back(*d);
      }
      return {};
    };
    v["--pda-key"] = number<int32_t>([](L& o, int32_t k) { o.pda_keys.push_back(k); }, "--pda-key expects a Flash key code");
    v["--pda-click"] = click("--pda-click", true);
    v["--props-area"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      auto parts = kq::split_at(s, ',');
      if (parts.size() != 4) return fail("--props-area expects x0,z0,x1,z1");
      std::array<float, 4> a{};
      for (size_t i = 0; i < 4; ++i) {
        auto n = read_f32(kq::trim_ascii_space(parts[i]));
        // The numbers read so far are dropped, and the message stands alone.
        if (!n) return fail("--props-area expects x0,z0,x1,z1");
        a[i] = *n;
      }
      o.props_area = a;
      return {};
    };
    v["--plough"] = text_into(&L::plough, true);
    v["--vehicle"] = text_into(&L::vehicle, true);
    v["--context"] = text_into(&L::context, false);
    v["--dialog-keys"] = text_into(&L::dialog_keys, false);
    v["--visit-faction"] = text_into(&L::visit_faction, false);
    // "all" is stored as an empty list, while "a,b" becomes two keys. Readers of the setting must
    // take an empty list to mean no restriction.
    v["--shop-check"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      std::vector<std::string> keys;
      if (s != "all")
        for (auto part : kq::split_at(s, ',')) keys.emplace_back(part);
      o.shop_check = std::move(keys);
      return {};
    };
    v["--weapon"] = word<WeaponChoice>("--weapon", "rifle, rpg or gl",
                                       {{"rifle", WeaponChoice::Rifle}, {"rpg", WeaponChoice::Rpg}, {"gl", WeaponChoice::Gl}},
                                       [](L& o, WeaponChoice w) { o.weapon = w; });
    v["--slung"] = word<SlungChoice>("--slung", "rpg or gl", {{"rpg", SlungChoice::Rpg}, {"gl", SlungChoice::Gl}},
                                     [](L& o, SlungChoice w) { o.slung = w; });
    v["--satellite"] = word<SatelliteStage>(
        "--satellite", "menu, view, wheel or bomb",
        {{"menu", SatelliteStage::Menu}, {"view", SatelliteStage::View}, {"wheel", SatelliteStage::Wheel}, {"bomb", SatelliteStage::Bomb}},
        [](L& o, SatelliteStage st) { o.satellite = st; });
    v["--props-check"] = [](L& o, const std::string& s) -> std::expected<void, Error> {
      static const std::pair<const char*, PropsCheck> kinds[] = {
          {"vehicle", PropsCheck::Vehicle}, {"gun", PropsCheck::Gun}, {"blast", PropsCheck::Blast}, {"tank", PropsCheck::Tank}};
      for (auto [name, k] : kinds)
        if (s == name) {
          o.props_check = k;
          return {};
        }
      return fail(kq::format("--props-check expects vehicle, gun, blast or tank, not {}", s));
    };
    return t;
  }();
  return table;
}

// Options that take no value but are not plain flags of the record.
constexpr std::string_view kSpecialFlags[] = {"--host", "--coop-local", "--skip-mode-on", "--skip-mode-off"};

// The options that may be present while the start still counts as a whole game. --alpha is absent
// because is_whole_game answers for it before consulting this list.
constexpr std::string_view kWholeGameOptions[] = {
    "--dev", "--size", "--host", "--join", "--name", "--vsync", "--config", "--install", "--display",
    "--refresh", "--no-boot", "--fullscreen", "--smarter-ai", "--coop-local", "--to-front-end",
    "--skip-mode-on", "--skip-mode-off"};

}  // namespace

std::expected<float, std::string> read_f32(std::string_view s) {
  auto v = kq::parse_f32(s);
  if (!v) return std::unexpected("invalid float literal");
  return *v;
}

std::expected<double, std::string> read_f64(std::string_view s) {
  auto v = kq::parse_f64(s);
  if (!v) return std::unexpected("invalid float literal");
  return *v;
}

namespace {
// Finds the reason after a parse has already failed, so it never reports success. For uint8_t,
// "300" is all digits and must be too large; "-1" is an invalid digit because the type has no
// sign. For int32_t, "-3000000000" is too small. A lone "+" is an invalid digit, while only truly
// empty text gets the empty-string message.
template <class T>
std::expected<T, std::string> integer_error(std::string_view s) {
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (s.empty()) return std::unexpected("cannot parse integer from empty string");
  if (digits.empty() || (negative && !std::is_signed_v<T>) ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::unexpected("invalid digit found in string");
  return std::unexpected(negative ? "number too small to fit in target type" : "number too large to fit in target type");
}
}  // namespace

template <class T>
std::expected<T, std::string> read_unsigned(std::string_view s) {
  if (auto v = kq::parse_int<T>(s)) return *v;
  return integer_error<T>(s);
}
// The template's body is in this source file, so other files can link only against the types
// instantiated here. A further unsigned type used elsewhere needs its own line.
template std::expected<uint8_t, std::string> read_unsigned<uint8_t>(std::string_view);
template std::expected<uint32_t, std::string> read_unsigned<uint32_t>(std::string_view);

std::expected<int32_t, std::string> read_i32(std::string_view s) {
  if (auto v = kq::parse_int<int32_t>(s)) return *v;
  return integer_error<int32_t>(s);
}

// Accepts the digits with or without a leading "0x", so "0x1a2b" and "1a2b" are the same hash. On
// failure the rest is checked digit by digit: "123456789" is all hex but has nine digits and is
// reported as too large, while "0x" alone leaves nothing and counts as empty.
std::expected<uint32_t, std::string> read_name_hash(std::string_view s) {
  while (s.starts_with("0x")) s.remove_prefix(2);
  if (auto v = kq::parse_hex_u32(s)) return *v;
  if (s.empty()) return std::unexpected("cannot parse integer from empty string");
  std::string_view digits = s.starts_with('+') ? s.substr(1) : s;
  bool all_hex = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
  return std::unexpected(all_hex ? "number too large to fit in target type" : "invalid digit found in string");
}

// True for no arguments at all, since all_of holds on an empty range. Arguments are judged by
// their text, not by their role: "--size 1280x720" qualifies because the value has no leading
// dashes, "--spawn 1,2" does not because --spawn is unlisted, and a value that itself begins with
// "--" is judged like an option.
bool is_whole_game(std::span<const std::string> args) {
  bool alpha = std::find(args.begin(), args.end(), "--alpha") != args.end();
  if (alpha) return true;
  // Values are passed over only when they do not look like options themselves.
  return std::all_of(args.begin(), args.end(), [](const std::string& a) {
    if (!a.starts_with("--")) return true;
    return std::find(std::begin(kWholeGameOptions), std::end(kWholeGameOptions), a) != std::end(kWholeGameOptions);
  });
}

// To be called once the player has agreed. It does nothing without a pending invite, and clears
// the invite after copying it, so a second call cannot replace the co-op settings again. The relay
// and name settings keep CoopOptions' defaults.
void join_clipboard_invite(LaunchOptions& o) {
  if (!o.clipboard_invite) return;
  CoopOptions c;
  c.mode = CoopOptions::Join{*o.clipboard_invite};
  c.windowed = !o.screenshot.has_value();
  o.coop = c;
  o.clipboard_invite.reset();
  kq::log_line("coop: joining the invite on the clipboard");
}

std::string clipboard_invite_question(const net::Invite& invite) {
  const std::string endpoint = net::endpoint_id_hex(invite.id);
  std::string text = kq::format("coop: an invite is on the clipboard. Joining it contacts the endpoint {}", endpoint);
  // Two addresses and a relay read " at A, B and through the relay R"; a relay alone drops the
  // "and". An invite with neither says so, so the player is not left with just an endpoint id.
  for (size_t i = 0; i < invite.addrs.size(); ++i)
    text += (i == 0 ? " at " : ", ") + net::socket_addr_text(invite.addrs[i]);
  if (invite.relay) text += kq::format("{} through the relay {}", invite.addrs.empty() ? "" : " and", *invite.relay);
  if (invite.addrs.empty() && !invite.relay) text += " (the invite names no address)";
  return text + ". Join it? [y/N] ";
}

std::expected<std::variant<LaunchOptions, ShowUsage>, Error> parse_command_line(std::span<const std::string> args,
                                                                              platform::Platform& platform) {
  LaunchOptions o;
  const auto& table = options();
  bool host = false, coop_asked = false, coop_local = false;
  std::optional<std::string> name;
  std::optional<net::Invite> join;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes effect when the walk reaches it: an error in an earlier argument is returned first,
    // and a "-h" standing as another option's value is taken as that value.
    if (a == "--help" || a == "-h") return ShowUsage{};
    if (auto f = table.flags.find(a); f != table.flags.end()) {
      o.*(f->second) = true;
      continue;
    }
    if (std::find(std::begin(kSpecialFlags), std::end(kSpecialFlags), a) != std::end(kSpecialFlags)) {
      if (a == "--host") {
        // The last of --host and --join wins, so each clears what the other left. Name and
        // --coop-local are held separately and survive the switch.
        host = true;
        coop_asked = true;
        join.reset();
      } else if (a == "--coop-local") {
        coop_local = true;
      } else {
        // Both spellings write the same member, so the later one decides; --skip-mode-on puts it
        // back to false.
        o.skip_mode_off = a == "--skip-mode-off";
      }
      continue;
    }
    auto h = table.valued.find(a);
    if (h == table.valued.end()) return fail(kq::format("unknown argument {} (try --help)", a));
    if (i + 1 >= args.size()) return fail(kq::format("{} needs a value", a));
    // The next argument is taken as the value whatever it looks like, so "--name --host" sets the
    // name to "--host" and does not start hosting. The increment keeps the loop from reading it
    // again as an option.
    const std::string& value = args[++i];
    if (a == "--name") {
      name = value;
      continue;
    }
    if (auto r = h->second(o, value); !r) return std::unexpected(r.error());
    if (a == "--join") {
      // The handler has just placed the invite in o.coop, which is why the optional and the Join
      // alternative can be read without a check. It is moved out to the local and o.coop is
      // emptied, so that a later --host leaves no trace of it.
      join = std::get<CoopOptions::Join>(o.coop->mode).invite;
      host = false;
      coop_asked = true;
      o.coop.reset();
    }
  }

  // Runs after the walk because it needs the full argument list. Both members are switched on
  // here, so a start without arguments behaves as if --alpha and --mission had been given.
  if (is_whole_game(args)) {
    o.alpha = true;
    o.mission = true;
    if (!coop_asked) {
      // An invite on the clipboard is only offered here; it is joined when the player agrees.
      if (auto text = platform.get_clipboard_text()) {
        std::string_view t = *text;
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r'))
          t.remove_prefix(1);
        // The prefix test skips ordinary clipboard text before the invite parser is tried. Text
        // that has the prefix but does not parse leaves no invite and raises no error.
        if (t.starts_with("kqcoop:"))
          if (auto inv = net::parse_invite(*text)) o.clipboard_invite = *inv;
      }
    }
  }
  if (coop_asked) {
    CoopOptions c;
    // coop_asked is set only together with host or join, and each of those clears the other, so
    // when host is false join holds an invite and can be dereferenced.
    if (host) c.mode = CoopOptions::Host{};
    else c.mode = CoopOptions::Join{*join};
    if (name) c.name = *name;
    c.relay = !coop_local;
    // Settled here rather than in the walk, so a --screenshot given after --host or --join still
    // counts.
    c.windowed = !o.screenshot.has_value();
    o.coop = std::move(c);
  }
  return o;
}

}  // namespace kq::alpha
