/*
 * Builds the program's help text once and hands out a reference to it. The first call of
 * usage_text runs build_usage, which joins a title, the option table, the key paragraphs and a
 * closing note on KQ_POST into one string. Running text goes through wrap, which breaks it at
 * spaces; build_usage itself only lays out the option column. The tables are plain text tied to
 * neither option parsing nor key bindings, so a change to either has to be repeated here by hand.
 */
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/settings/command_line.hpp"

namespace kq::alpha {
namespace {

// The option list: the option with its value form, and what it does.
const std::pair<std::string_view, std::string_view> kEntries[] = {
    {"--alpha", "the whole game: boot movies, front end, first contract, free roam, with the mission scripts"},
    {"--no-boot", "with the whole game: no boot movies and no front end"},
    {"--dev", "the developer keys in the whole game too (the other launches always have them)"},
    {"--skip-mode-on", "the scripts' developer skip mode stays on all session (--skip-mode-off, the default: it ends once the scripts' start has run)"},
    {"--skip-to <contract>[,briefing]", "with --mission: skip the story to this contract, at its briefing when the word is given"},
    {"--movies", "with --mission --screenshot: the scripts' movies wait; each is decoded offscreen and pictured (<out>-movie-<name>.ppm)"},
    {"--front-end", "with --screenshot: picture the front end's own menus"},
    {"--shell-key <code>", "a Flash key pressed in the front-end probe (13 Enter, 37/39 left/right, 38/40 up/down, 27 Escape, 0 nothing); repeatable"},
    {"--to-front-end", "start at the front end without the boot movies"},
    {"--shell-click <x,y>", "a left click in the front-end probe, in its turn among the keys; repeatable"},
    {"--after-contract <s>", "with --autoplay: play on this long after a contract ends"},
    {"--install <dir>", "the game's install folder (replaces the settings' install)"},
    {"--host", "host an online co-op game"},
    {"--join <invite>", "join the co-op game an invite link or code names"},
    {"--coop-local", "with --host or --join: this network only, no relay server"},
    {"--name <text>", "with --host or --join: the name the other player sees (default Player)"},
    {"--coop-seconds <s>", "with --screenshot and co-op: how long to play together before the picture (default 30)"},
    {"--hero <name>", "who to play: torben, rosalyn or dario (three letters suffice)"},
    {"--spawn <x,z>", "where on the island to start"},
    {"--fly", "start with the free camera"},
    {"--model <hash>", "a model to show instead of the island (hexadecimal name hash); repeatable"},
    {"--clip <hash>[@s]", "with --model: a clip for each model in model order, held still s seconds in when given; repeatable"},
    {"--turn <degrees>", "with --model: turn the models"},
    {"--gait <gait>", "idle, walk, run or sprint: what characters shown with --model play first, or how she moves before an island picture or in the window"},
    {"--walk-seconds <s>", "how long she walks before the picture (default 3)"},
    {"--npc-swim <metres>", "put a person in the sea this far out and picture them swimming"},
    {"--config <file>", "the settings file to read instead of kq-alpha.toml"},
    {"--size <WxH>", "window width and height"},
    {"--vsync <on|off>", "wait for the display's refresh"},
    {"--display <mode>", "windowed, borderless or exclusive"},
    {"--refresh <hz>", "exclusive fullscreen's refresh rate (0: the monitor's own)"},
    {"--fullscreen", "start fullscreen: windowed becomes borderless; exclusive stays"},
    {"--sea <metres>", "sea level (default -36)"},
    {"--double-sided", "start with back-face culling off"},
    {"--screenshot <file.ppm>", "render offscreen, write the picture and exit"},
    {"--drive", "drive a vehicle before the picture; in the window, get in the nearest one she can drive"},
    {"--jump", "jump before the picture"},
    {"--throw", "throw a grenade before the picture"},
    {"--bash", "hit with the rifle butt before the picture"},
    {"--reload", "reload before the picture"},
    {"--bash-clip <hash>", "the clip the butt strike plays (8 hexadecimal digits)"},
    {"--lead <s>", "how long before the picture the action starts (default 0.2)"},
    {"--fight", "start a fight with the nearest soldiers"},
    {"--traffic <s>", "let the road traffic run this long"},
    {"--fight-wait <s>", "how long the fight runs before the picture"},
    {"--blast", "set off an explosion in view"},
    {"--demolish <rockets>", "fire this many rockets at the nearest building"},
    {"--plough <kind>", "drive into props of this kind"},
    {"--vehicle <name>", "the vehicle to use, by a part of its name"},
    {"--look <degrees>", "turn the driver's view"},
    {"--riders", "passengers ride along"},
    {"--take", "take a parked vehicle"},
    {"--spawns <count>", "list the spawners nearest her, this many"},
    {"--face <degrees>", "which way she faces (0 is +z, 90 is +x)"},
    {"--aim", "aim before the picture"},
    {"--hit-from <degrees,...>", "hits from these directions"},
    {"--hud-seconds <s>", "let the game's HUD run this long before the picture"},
    {"--loading-screen <s>", "picture the loading screen this far in"},
    {"--weapon <kind>", "rifle, rpg or gl in her hands"},
    {"--switch", "switch weapons before the picture"},
    {"--pickup", "pick up the nearest weapon"},
    {"--satellite <stage>", "the satellite strike at menu, view, wheel or bomb"},
    {"--gates", "drive through the nearest gates"},
    {"--closeup", "a close view of her"},
    {"--pda", "open the PDA (with --pda-key codes and --pda-click x,y clicks)"},
    {"--binoculars <zoom>", "look through the binoculars at this zoom (1..7)"},
    {"--pda-click <x,y>", "a click on the PDA, in its turn among the --pda-key codes; repeatable"},
    {"--pause", "open the pause menu"},
    {"--behind", "the view from behind her"},
    {"--slung <kind>", "rpg or gl slung on her back"},
    {"--probe", "log what lies under the crosshair"},
    {"--wreck", "wreck the vehicle"},
    {"--fire", "fire before the picture; with --mission, hold fire all the run"},
    {"--grip <attach|hands>", "how weapons are drawn in the hand"},
    {"--mission", "run the game's mission scripts (log kq-alpha-mission.log)"},
    {"--mission-driver <file.lua>", "Lua run before the scripts start; repeatable"},
    {"--load <save>", "start from that save"},
    {"--load-at <s>", "load her own save this far into play"},
    {"--save-to <file>", "with --screenshot: write a save there when the run ends"},
    {"--hijack-crew <template>", "every hijackable vehicle without a driver is driven by this person"},
    {"--hijack", "hijack the nearest vehicle"},
    {"--placed-check", "report the mission's placed objects"},
    {"--context <prompts>", "answer these comma-separated prompts"},
    {"--dialog-keys <keys>", "press these comma-separated keys in dialogs (up, down, left, right, accept, back)"},
    {"--medevac <s>", "call the medevac this far in"},
    {"--visit-faction <name>", "visit a faction (All, Chi, Gur, Oil, Pir, Vza, Radio, optionally :watch)"},
    {"--bash-target <s>[k|d]", "strike a person this far in; k knocks down, d kills"},
    {"--call-extraction <s>", "call the extraction this far in"},
    {"--jump-with-enter", "jump with the Enter key"},
    {"--props-check <kind>", "vehicle, gun, blast or tank against the props in --props-area x0,z0,x1,z1"},
    {"--support <key>", "with --mission: stock this support item and call it in; repeatable"},
    {"--shop-check <all|keys>", "check the shop's items, all or these comma-separated keys"},
    {"--cheat-menu <page>", "with --screenshot: the cheat menu up at weapons, vehicles, support or player"},
    {"--bombs", "drop the support bombs"},
    {"--cheat-check", "check every cheat"},
    {"--seated", "sit in the vehicle's seat"},
    {"--mission-seconds <s>", "how long the mission runs before the picture"},
    {"--contracts <count>", "how many contracts to play"},
    {"--look-pickup <metres>", "look at the nearest pickup from this far"},
    {"--mission-look <metres>", "look at the mission's marker from this far"},
    {"--old-hud", "the program's own simple HUD instead of the game's"},
    {"--old-fx", "fire and smoke as plain coloured spheres"},
    {"--no-fx", "no fire or smoke drawn"},
    {"--smarter-ai", "the enhanced enemy soldiers on"},
    {"--autoplay", "the contract plays itself by its markers"},
    {"--write-config", "print the settings as they stand (file, defaults and options) and exit"},
};

// Each element is one paragraph. Neighbouring literals without a comma between them join into one
// string, so a piece that continues needs its space before the closing quote, and a stray comma
// would split the paragraph in two. Leave line breaks out of the text: wrap looks for spaces only
// and would go on counting columns across a break. The keys named are the defaults; bindings
// changed in the settings do not show up here.
const char* const kKeys[] = {
    "Keys and mouse are the game's PC defaults; rebind them in the settings' [keys] table, with "
    "MouseLeft, MouseRight, MouseMiddle, WheelUp and WheelDown for the mouse.",
    "On foot: W A S D move, Shift sprints, Ctrl walks, Space jumps, E uses and enters, R "
    "reloads, F or the middle button strikes, Tab or the wheel switches weapons, B looks through "
    "the binoculars, I J K L look around.",
    "Driving: W A S D drive, Space and C climb and dive in the air, E gets out, Y changes seat, R "
    "resets the vehicle, 4 or the right arrow switches the view.",
    "Fighting: the left button fires, C aims, the right button or G throws, V places an "
    "explosive and X sets it off.",
    "Support: 1 or the up arrow opens the support menu, 2 or the down arrow goes down it; F1 "
    "opens the PDA.",
    "Shop and money: H opens the shop.",
    "Music: M turns the music on or off.",
    "Mouse capture and fullscreen: F2 frees or captures the mouse; F11 or Alt+Enter switches "
    "fullscreen.",
    "Pause: Escape opens the pause menu (settings, save, load, quit).",
    "Xbox pad: the left stick moves (click it to sprint), the right stick looks, A jumps, B "
    "strikes, X reloads, Y uses, the left trigger aims, the right trigger fires, the left "
    "shoulder throws, the right shoulder switches weapons, the d-pad calls support and places "
    "and sets off explosives, Start pauses, Back opens the PDA.",
    "Developer keys: F4 free camera, F5 quick save, F9 quick load, F3 back-face culling, N next "
    "gait, F7 the cheat menu.",
};

constexpr size_t kColumn = 25;  // descriptions start in column 26
// The longest line wrap makes by joining words. At 79 characters, a line does not fill the last
// column of an 80-column console, which could otherwise add a break of its own.
constexpr size_t kWidth = 79;

// Appends text to out word by word and ends it with a line break. The caller has already written
// first_column characters of the current line; indent is the number of spaces put before each
// continued line. Option descriptions pass 25 for both, so they hang under their own first word,
// and whole paragraphs pass 0. Widths are counted in bytes, so a character outside ASCII would
// count as more than one column and break the line early.
void wrap(std::string& out, std::string_view text, size_t indent, size_t first_column) {
  size_t column = first_column;
  // True until a word has been put on the current line. It suppresses the joining space there and
  // also the width check, so a word too long for any line is written whole instead of causing one
  // break after another.
  bool line_start = true;
  while (!text.empty()) {
    auto space = text.find(' ');
    std::string_view w = text.substr(0, space);
    // Without a further space the word is the whole rest, and emptying text ends the loop. The
    // npos case needs its own branch, because npos + 1 wraps round to 0 and would yield the same
    // text again for ever.
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    // The 1 stands for the space before the word. For --hero the description starts at column 25
    // and "letters" ends at 77; "suffice)" would need 77 + 1 + 8 = 86, more than 79, so it moves
    // to the next line. A word that ends exactly at 79 still fits.
    if (!line_start && column + 1 + w.size() > kWidth) {
      out += "\r\n";
      out.append(indent, ' ');
      // Counting restarts at the indent just written, not at 0, or continued lines would run past
      // the width by that much.
      column = indent;
      line_start = true;
    }
    if (!line_start) {
      out += ' ';
      ++column;
    }
    out += w;
    column += w.size();
    line_start = false;
  }
  // The last line is closed here, so callers add a break of their own only to get an empty line.
  // Empty text still produces this one break.
  out += "\r\n";
}

// Puts the sections together in the order they are printed. Entries and paragraphs appear in table
// order, so moving an element in kEntries or kKeys moves it in the help.
std::string build_usage() {
  std::string out;
  out += "kq-alpha: plays the game from your own install of it\r\n";
  out += "\r\n";
  out += "kq-alpha [options]\r\n";
  // This list of options is typed out separately from kEntries. An option that should leave the
  // whole game as the launch has to be named here as well as in the table.
  wrap(out,
       "No options, or only --dev, --size, --host, --join, --name, --vsync, --config, --install, "
       "--display, --refresh, --no-boot, --fullscreen, --smarter-ai, --coop-local, --to-front-end "
       "and the skip-mode options, mean the whole game, as --alpha.",
       0, 0);
  out += "\r\n";
  for (const auto& [option, text] : kEntries) {
    // The two leading spaces are part of head, so they count towards the width of the option
    // column below.
    std::string head = "  " + std::string(option);
    out += head;
    if (head.size() + 1 > kColumn) {
      out += "\r\n";
      out.append(kColumn, ' ');
    } else {
      // The branch above has taken every head of 25 or more, so this unsigned subtraction cannot
      // wrap round. "--alpha" gives a head of 9 and 16 spaces of padding.
      out.append(kColumn - head.size(), ' ');
    }
    // Either branch has left the line at column 25, which is what wrap has to be told as the first
    // column. That leaves 54 characters a line for the description.
    wrap(out, text, kColumn, kColumn);
  }
  for (const char* paragraph : kKeys) {
    // The empty line goes before each paragraph, which also separates the first one from the
    // option table.
    out += "\r\n";
    wrap(out, paragraph, 0, 0);
  }
  out += "\r\n";
  wrap(out,
       "KQ_POST=name=value,...: overrides the finishing pass and haze with any of exposure, bloom, "
       "threshold, contrast, saturation, grade (three values r/g/b), haze, inscatter and density "
       "(haze and inscatter multiply).",
       0, 0);
  out += "\n";
  return out;
}

}  // namespace

// The reference stays valid until the program's static objects are destroyed, so callers may keep
// it without copying.
const std::string& usage_text() {
  // A local static is built on the first call, and the language makes other threads wait for it if
  // they call at the same moment. Later calls return the same string without building it again.
  static const std::string text = build_usage();
  return text;
}

}  // namespace kq::alpha
