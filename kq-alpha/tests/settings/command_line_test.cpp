/*
 * Checks how a list of arguments becomes launch options, a request for the usage text or an error.
 * Arguments are read from left to right, so the first bad one or the first help request ends the
 * scan, and of two rival options the later one wins. A start of the whole game also looks for a
 * coop invite on the clipboard, which is offered in the options and joined only by a separate
 * call. The last tests hold the usage text and the set of known option names to fixed lists.
 */
#include "kq-alpha/settings/command_line.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "kq-core/log.hpp"

namespace {

using namespace kq::alpha;

// An endpoint id that is accepted as an invite both bare and behind the kqcoop: prefix.
const std::string kId = "5866666666666666666666666666666666666666666666666666666666666666";

// Serves a chosen clipboard text and counts the reads, so a test can show that a launch left the
// clipboard alone and not merely that it ignored the text.
class Clipboard : public platform::NullPlatform {
 public:
  std::optional<std::string> text;
  int reads = 0;
  std::optional<std::string> get_clipboard_text() override {
    ++reads;
    return text;
  }
};

// Tests that do not care about the platform pass none and get a NullPlatform that lives only for
// this call.
std::expected<std::variant<LaunchOptions, ShowUsage>, kq::Error> parse(std::vector<std::string> args,
                                                                       platform::Platform* p = nullptr) {
  platform::NullPlatform null;
  return parse_command_line(args, p ? *p : null);
}

// An error marks the test as failed but does not stop it; the default options returned then let
// the remaining checks run.
LaunchOptions ok(std::vector<std::string> args, platform::Platform* p = nullptr) {
  auto r = parse(args, p);
  EXPECT_TRUE(r) << (r ? "" : kq::format("{:#}", r.error()));
  if (!r || !std::holds_alternative<LaunchOptions>(*r)) return {};
  return std::get<LaunchOptions>(*r);
}

std::string error_of(std::vector<std::string> args) {
  auto r = parse(args);
  // No expected message reads like this, so a value that is wrongly accepted shows up plainly in
  // the comparison.
  if (r) return "(accepted)";
  return kq::format("{:#}", r.error());
}

TEST(CommandLine, RefusedValuesAndTheirMessages) {
  // A value is always the next argument, so --sea=5 is an unknown name. Limits are tried one past
  // the top: 256 for the zoom level, 4294967296 for the contracts, nine hex digits for a 32-bit
  // hash. A missing separator in --size or --spawn names the expected form, while a bad number
  // beside a good separator gives the bare number error. In the last case --bogus stands before
  // --help, so the error wins.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "unknown argument --bogus (try --help)"},
      {{"plain"}, "unknown argument plain (try --help)"},
      {{"--sea=5"}, "unknown argument --sea=5 (try --help)"},
      {{"--sea"}, "--sea needs a value"},
      {{"--sea", "five"}, "--sea expects metres: invalid float literal"},
      {{"--sea", " 5"}, "--sea expects metres: invalid float literal"},
      {{"--turn", "x"}, "--turn expects degrees: invalid float literal"},
      {{"--refresh", "-1"}, "--refresh expects hertz: invalid digit found in string"},
      {{"--contracts", "4294967296"}, "--contracts expects a count: number too large to fit in target type"},
      {{"--binoculars", "256"}, "--binoculars expects a zoom level: number too large to fit in target type"},
      {{"--pda-key", "x"}, "--pda-key expects a Flash key code: invalid digit found in string"},
      {{"--size", "800"}, "--size expects WxH"},
      {{"--size", "800xabc"}, "invalid digit found in string"},
      {{"--spawn", "12"}, "--spawn expects X,Z"},
      {{"--spawn", "a,2"}, "invalid float literal"},
      {{"--shell-click", "1"}, "--shell-click expects x,y"},
      {{"--pda-click", "1,b"}, "--pda-click expects x,y"},
      {{"--props-area", "1,2,3"}, "--props-area expects x0,z0,x1,z1"},
      {{"--props-area", "1,2,3,x"}, "--props-area expects x0,z0,x1,z1"},
      {{"--props-area", "1,2,3,4,5"}, "--props-area expects x0,z0,x1,z1"},
      {{"--loading-wipe", "1,x"}, "--loading-wipe expects seconds[,seconds]: invalid float literal"},
      {{"--model", "0x123456789"}, "--model 0x123456789: expected a hex hash: number too large to fit in target type"},
      {{"--model", "zz"}, "--model zz: expected a hex hash: invalid digit found in string"},
      {{"--clip", "abc@"}, "--clip abc@: expected seconds after @: invalid float literal"},
      {{"--bash-clip", "q"}, "--bash-clip expects a clip's hash (8 hex digits): invalid digit found in string"},
      {{"--vsync", "On"}, "--vsync On: expected on or off"},
      {{"--gait", "trot"}, "--gait trot: expected idle, walk, run or sprint"},
      {{"--grip", "both"}, "--grip both: expected attach or hands"},
      {{"--weapon", "bow"}, "--weapon bow: expected rifle, rpg or gl"},
      {{"--slung", "rifle"}, "--slung rifle: expected rpg or gl"},
      {{"--satellite", "x"}, "--satellite x: expected menu, view, wheel or bomb"},
      {{"--hero", "ro"}, "--hero expects torben, rosalyn or dario, not ro"},
      {{"--cheat-menu", "cars"}, "--cheat-menu expects weapons, vehicles, support or player, not cars"},
      {{"--props-check", "boat"}, "--props-check expects vehicle, gun, blast or tank, not boat"},
      {{"--skip-to", "c1,brief"}, "--skip-to expects <contract>[,briefing], not c1,brief"},
      {{"--join", "kqcoop:"}, "--join expects an invite code or link, not kqcoop:: no invite code in it"},
      {{"--mission-driver", "/nonexistent/driver.lua"},
       "reading /nonexistent/driver.lua: No such file or directory (os error 2)"},
      {{"--sea", "5", "--bogus", "--help"}, "unknown argument --bogus (try --help)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.args), c.error) << c.args[0];
  // Only the start is compared, which leaves the rest of the wording free.
  EXPECT_TRUE(error_of({"--display", "full"}).starts_with("--display full: ")) << error_of({"--display", "full"});
}

TEST(CommandLine, HelpEndsTheScanWherever) {
  // The counterpart of the last refused case: --bogus and x come after the help request here and
  // are never looked at.
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"-h", "--bogus"}, {"--sea", "1", "--help", "x"}}) {
    auto r = parse(args);
    ASSERT_TRUE(r);
    EXPECT_TRUE(std::holds_alternative<ShowUsage>(*r));
  }
}

TEST(CommandLine, ValuesAreRead) {
  // The forms that are let through: a repeated 0x is stripped, a plus sign is allowed, and the
  // parts of --spawn are trimmed although --sea refuses a leading space. Hero and display names
  // ignore case, while --vsync wants it exact.
  auto o = ok({"--model", "0x0x5B724250", "--clip", "AbCdEf@1.5", "--clip", "12", "--turn", "+90", "--sea", "-5",
               "--size", "1280x720", "--spawn", " 450 , -1950", "--hero", "  ROSA ", "--display", "BORDERLESS",
               "--vsync", "off", "--plough", "Fence", "--context", "Talk,Buy", "--shop-check", "all",
               "--bash-target", "2.5k", "--loading-wipe", "1,2.5", "--hit-from", "0,90,-45", "--skip-to",
               "c7,briefing", "--grip", "hands", "--hud-seconds", "0.1"});
  EXPECT_EQ(o.models, std::vector<uint32_t>{0x5B724250});
  ASSERT_EQ(o.clips.size(), 2u);
  // The part before the @ is the hash in hex and the part after it the seconds. The second clip
  // has no @, so its seconds stay unset and do not become zero.
  EXPECT_EQ(o.clips[0].hash, 0xABCDEFu);
  EXPECT_EQ(o.clips[0].seconds, 1.5f);
  EXPECT_FALSE(o.clips[1].seconds);
  EXPECT_EQ(o.turn, 90.0f);
  EXPECT_EQ(o.sea, -5.0f);
  EXPECT_EQ(o.size, (std::pair<uint32_t, uint32_t>{1280, 720}));
  EXPECT_EQ(o.spawn, (std::array<float, 2>{450.0f, -1950.0f}));
  EXPECT_EQ(o.hero, Hero::Rosalyn);
  EXPECT_EQ(o.display, DisplayMode::Borderless);
  EXPECT_EQ(o.vsync, false);
  // Lower-cased on the way in, unlike the context on the next line, which keeps its capitals.
  EXPECT_EQ(o.plough, "fence");
  EXPECT_EQ(o.context, "Talk,Buy");
  // The word all is turned into an empty list and is not kept as a name.
  EXPECT_EQ(o.shop_check, std::vector<std::string>{});
  ASSERT_TRUE(o.bash_target);
  // The k at the end of 2.5k sets knock and is taken off before the seconds are read.
  EXPECT_TRUE(o.bash_target->knock);
  EXPECT_EQ(o.bash_target->seconds, 2.5f);
  EXPECT_EQ(o.loading_wipe, (std::pair<double, std::optional<double>>{1.0, 2.5}));
  EXPECT_EQ(o.hit_from, (std::vector<float>{0, 90, -45}));
  EXPECT_EQ(o.skip_to, (std::pair<std::string, bool>{"c7", true}));
  EXPECT_TRUE(o.grip);
  // Compared with the double 0.1, which a value that had passed through a float would not equal.
  EXPECT_EQ(o.hud_seconds, 0.1);
  EXPECT_FALSE(o.alpha);
}

TEST(CommandLine, ClicksTakeTheirTurnAmongTheKeys) {
  auto o = ok({"--shell-key", "13", "--shell-click", "100,200", "--shell-key", "27", "--pda-key", "-5",
               "--pda-click", "1,2"});
  // A click leaves a marker among the keys at the place where it was given: 13, click, 27 becomes
  // 13, 0xFFFFFFFF, 27, and the click's index 1 points at the marker. The PDA keys are signed and
  // use -1 instead, while -5 stays an ordinary key.
  EXPECT_EQ(o.shell_keys, (std::vector<uint32_t>{13, 0xFFFFFFFF, 27}));
  ASSERT_EQ(o.shell_clicks.size(), 1u);
  EXPECT_EQ(o.shell_clicks[0].index, 1u);
  EXPECT_EQ(o.shell_clicks[0].x, 100.0f);
  EXPECT_EQ(o.pda_keys, (std::vector<int32_t>{-5, -1}));
  EXPECT_EQ(o.pda_clicks[0].index, 1u);
}

TEST(CommandLine, WholeGameAndItsClipboardInvite) {
  Clipboard clip;
  // The spaces in front do not stop the invite from being recognised.
  clip.text = "  kqcoop:" + kId;
  auto o = ok({}, &clip);
  EXPECT_TRUE(o.alpha);
  EXPECT_TRUE(o.mission);
  EXPECT_EQ(clip.reads, 1);
  // Offered, not joined: the player has to agree first.
  EXPECT_FALSE(o.coop);
  ASSERT_TRUE(o.clipboard_invite);
  // Has to exist before the join, or the line it logs would be missed.
  kq::ScopedLogCapture log;
  // Stands for the player saying yes: this call moves the offered invite into the coop options.
  join_clipboard_invite(o);
  ASSERT_TRUE(o.coop);
  EXPECT_TRUE(std::holds_alternative<CoopOptions::Join>(o.coop->mode));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"coop: joining the invite on the clipboard"});

  // Window settings alone still start the whole game, but adding --fly does not, and then the
  // clipboard is not read at all.
  EXPECT_TRUE(ok({"--size", "1280x720", "--vsync", "off"}, &clip).alpha);
  clip.reads = 0;
  auto fly = ok({"--size", "1280x720", "--fly"}, &clip);
  EXPECT_FALSE(fly.alpha);
  EXPECT_EQ(clip.reads, 0);
  // An explicit --alpha keeps the whole game even beside --model, which on its own is not a
  // whole-game option.
  EXPECT_TRUE(ok({"--alpha", "--model", "1"}, &clip).alpha);
  EXPECT_TRUE(ok({"--sea", "-5"}, &clip).alpha == false);  // --sea is no whole-game option
  EXPECT_FALSE(ok({"--name", "--fly", "--host"}, &clip).alpha);  // a value that looks like an option counts

  clip.reads = 0;
  // Hosting has already settled the coop question, so there is no reason to look for an invite.
  auto hosting = ok({"--host"}, &clip);
  EXPECT_EQ(clip.reads, 0);
  EXPECT_FALSE(hosting.clipboard_invite);

  // Ordinary clipboard text and broken codes are passed over in silence; ok() would fail the test
  // if they made the launch an error.
  for (const char* bad : {"kqcoop:nonsense", "hello", "KQCOOP:x"}) {
    clip.text = bad;
    auto none = ok({}, &clip);
    EXPECT_FALSE(none.clipboard_invite) << bad;
    EXPECT_FALSE(none.coop);
  }
}

TEST(CommandLine, ClipboardQuestionNamesWhatTheJoinContacts) {
  // In a code, @ introduces the relay and each + a direct address. Addresses are listed first,
  // joined by commas, and the relay follows as a full URL, with "and" only when there is something
  // before it. A bare id still gets a remark, so the question does not end without saying what is
  // known.
  const std::pair<std::string, std::string> cases[] = {
      {kId + "@relay.example+192.0.2.7:4433+[2001:db8::1]:9",
       " at 192.0.2.7:4433, [2001:db8::1]:9 and through the relay https://relay.example/"},
      {kId + "+192.0.2.7:4433", " at 192.0.2.7:4433"},
      {kId + "@relay.example", " through the relay https://relay.example/"},
      {kId, " (the invite names no address)"},
  };
  for (const auto& [code, contacts] : cases) {
    auto invite = kq::net::parse_invite("kqcoop:" + code);
    ASSERT_TRUE(invite) << code;
    EXPECT_EQ(clipboard_invite_question(*invite),
              "coop: an invite is on the clipboard. Joining it contacts the endpoint " + kId + contacts +
                  ". Join it? [y/N] ");
  }
}

TEST(CommandLine, CoopLastOfHostAndJoinDecides) {
  // The name and --coop-local apply whichever of --host and --join wins and wherever they stand.
  // --coop-local turns the relay off.
  auto join = ok({"--host", "--join", kId, "--name", "Ana", "--coop-local"});
  ASSERT_TRUE(join.coop);
  EXPECT_TRUE(std::holds_alternative<CoopOptions::Join>(join.coop->mode));
  EXPECT_EQ(join.coop->name, "Ana");
  EXPECT_FALSE(join.coop->relay);
  EXPECT_TRUE(join.coop->windowed);
  // The same pair the other way round, so hosting wins. The rest shows the defaults, the name
  // Player and the relay on, and that --screenshot goes without a window.
  auto host = ok({"--join", kId, "--host", "--screenshot", "a.ppm"});
  ASSERT_TRUE(host.coop);
  EXPECT_TRUE(std::holds_alternative<CoopOptions::Host>(host.coop->mode));
  EXPECT_EQ(host.coop->name, "Player");
  EXPECT_TRUE(host.coop->relay);
  EXPECT_FALSE(host.coop->windowed);
  // These two only describe a session. Without --host or --join there is none, so no coop options
  // appear.
  EXPECT_FALSE(ok({"--name", "x", "--coop-local"}).coop);
}

TEST(CommandLine, SkipModeLastWins) {
  EXPECT_TRUE(ok({"--skip-mode-on", "--skip-mode-off"}).skip_mode_off);
  EXPECT_FALSE(ok({"--skip-mode-off", "--skip-mode-on"}).skip_mode_off);
  // With neither option given, skip mode is off.
  EXPECT_TRUE(ok({}).skip_mode_off);
}

TEST(CommandLine, LoadAndDriverFilesAreReadWhenParsed) {
  auto dir = std::filesystem::temp_directory_path() / "kq-cli-test";
  std::filesystem::create_directories(dir);
  auto driver = dir / "d.lua";
  // Binary mode keeps the line feed a single byte on Windows too, so the text compares equal. The
  // stream is a temporary and has closed by the time the parser opens the file.
  std::ofstream(driver, std::ios::binary) << "print('hi')\n";
  auto o = ok({"--mission-driver", driver.string()});
  // The options hold the script's text and not its path, so the file is no longer needed after
  // parsing.
  EXPECT_EQ(o.mission_drivers, std::vector<std::string>{"print('hi')\n"});
  auto bad_save = dir / "bad.toml";
  std::ofstream(bad_save) << "version = 2\n";
  // The save is opened while the arguments are parsed, so a bad one is refused there, with its
  // path in the message.
  EXPECT_TRUE(error_of({"--load", bad_save.string()}).starts_with("reading " + bad_save.string()))
      << error_of({"--load", bad_save.string()});
  std::filesystem::remove_all(dir);
}

TEST(Usage, EntriesInOrderWithWindowsLineEnds) {
  const std::string& u = usage_text();
  EXPECT_TRUE(u.starts_with("kq-alpha: "));
  EXPECT_TRUE(u.ends_with("\r\n\n"));
  // Stops short of the last character, because the text ends in one bare line feed after the final
  // CR LF.
  for (size_t i = 0; i + 1 < u.size() - 1; ++i)
    if (u[i + 1] == '\n') {
      EXPECT_EQ(u[i], '\r') << "bare line feed at " << i;
    }
  const char* order[] = {"--alpha", "--no-boot", "--dev", "--skip-mode-on", "--skip-to", "--movies",
                         "--front-end", "--shell-key", "--to-front-end", "--shell-click", "--after-contract",
                         "--install", "--host", "--join", "--coop-local", "--name", "--coop-seconds", "--hero",
                         "--spawn", "--fly", "--model", "--clip", "--turn", "--gait", "--walk-seconds",
                         "--npc-swim", "--config", "--size", "--vsync", "--display", "--refresh", "--fullscreen",
                         "--sea", "--double-sided", "--screenshot", "--drive", "--jump", "--throw", "--bash",
                         "--reload", "--bash-clip", "--lead", "--fight", "--traffic", "--fight-wait", "--blast",
                         "--demolish", "--plough", "--vehicle", "--look", "--riders", "--take", "--spawns",
                         "--face", "--aim", "--hit-from", "--hud-seconds", "--loading-screen", "--weapon",
                         "--switch", "--pickup", "--satellite", "--gates", "--closeup", "--pda", "--binoculars",
                         "--pda-click", "--pause", "--behind", "--slung", "--probe", "--wreck", "--fire", "--grip",
                         "--mission", "--mission-driver", "--load", "--load-at", "--save-to", "--hijack-crew",
                         "--hijack", "--placed-check", "--context", "--dialog-keys", "--medevac",
                         "--visit-faction", "--bash-target", "--call-extraction", "--jump-with-enter",
                         "--props-check", "--support", "--shop-check", "--cheat-menu", "--bombs", "--cheat-check",
                         "--seated", "--mission-seconds", "--contracts", "--look-pickup", "--mission-look",
                         "--old-hud", "--old-fx", "--no-fx", "--smarter-ai", "--autoplay", "--write-config"};
  size_t at = 0;
  for (const char* o : order) {
    // The name must start an entry and be followed by a space, or by the line end in the second
    // try, so --hijack does not match the entry for --hijack-crew.
    auto p = u.find("\r\n  " + std::string(o) + " ", at);
    if (p == std::string::npos) p = u.find("\r\n  " + std::string(o) + "\r\n", at);
    ASSERT_NE(p, std::string::npos) << o;
    // The next search starts behind this entry, so a name that stands too early in the text is not
    // found and the order is checked along with the presence.
    at = p + 1;
  }
  // The parser knows these, as the next test shows, but the usage text does not list them.
  for (const char* hidden : {"--gun ", "--gunner", "--hurt", "--pitch", "--jump-spam", "--shoot-up", "--grapple",
                             "--loading-wipe"})
    EXPECT_EQ(u.find("\r\n  " + std::string(hidden)), std::string::npos) << hidden;
}

TEST(CommandLine, EveryOneOfTheOptionNamesIsKnown) {
  // Each name either parses as a flag or asks for its value.
  const char* names[] = {
      "--alpha", "--no-boot", "--dev", "--config", "--install", "--size", "--vsync", "--display", "--refresh",
      "--fullscreen", "--hero", "--sea", "--smarter-ai", "--double-sided", "--grip", "--old-hud", "--old-fx",
      "--no-fx", "--write-config", "--host", "--join", "--coop-local", "--name", "--coop-seconds", "--mission",
      "--skip-to", "--skip-mode-on", "--skip-mode-off", "--to-front-end", "--load", "--load-at", "--save-to",
      "--mission-driver", "--support", "--gun", "--hijack-crew", "--grapple", "--fly", "--spawn", "--model",
      "--clip", "--turn", "--gait", "--screenshot", "--front-end", "--shell-key", "--shell-click", "--movies",
      "--cheat-menu", "--jump", "--throw", "--bash", "--reload", "--aim", "--fire", "--switch", "--pickup",
      "--closeup", "--behind", "--probe", "--pda", "--pause", "--gunner", "--bash-clip", "--lead", "--face",
      "--pitch", "--hit-from", "--weapon", "--slung", "--satellite", "--binoculars", "--pda-key", "--pda-click",
      "--hurt", "--jump-spam", "--fight", "--blast", "--fight-wait", "--demolish", "--shoot-up", "--gates",
      "--drive", "--wreck", "--seated", "--riders", "--take", "--hijack", "--vehicle", "--plough", "--look",
      "--traffic", "--spawns", "--walk-seconds", "--npc-swim", "--look-pickup", "--hud-seconds",
      "--loading-screen", "--loading-wipe", "--autoplay", "--placed-check", "--cheat-check", "--bombs",
      "--jump-with-enter", "--mission-seconds", "--mission-look", "--contracts", "--after-contract", "--context",
      "--dialog-keys", "--medevac", "--visit-faction", "--bash-target", "--call-extraction", "--props-check",
      "--props-area", "--shop-check"};
  // A name typed twice would collapse in the set and make the count fall short. The names listed
  // have to come to 117, which the two help forms bring to 119; adding an option to the list means
  // raising that number.
  std::set<std::string> unique(std::begin(names), std::end(names));
  EXPECT_EQ(unique.size() + 2, 119u);  // with --help and -h
  for (const char* n : names) EXPECT_FALSE(error_of({n}).starts_with("unknown argument")) << n;
}

}  // namespace
