/*
 * Joins the game thread to a detached HUD thread: requests leave through a channel with few
 * places, replies come back through an unbounded one. Each of the three pump functions sends a
 * request, hands the replies it takes to handle_hud_reply, which folds them into the link's
 * pending fields, and then uploads the delivered pictures as textures. A thrown failure, a closed
 * reply channel or scripts out of Lua stack move the link to Stopped, after which the pumps return
 * at once. The link has no lock, so one thread has to own it.
 */
#include "kq-alpha/gamehud/hud_link.hpp"

#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "kq-alpha/gui/hud_colour.hpp"
#include "kq-alpha/platform/mission_log.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-core/fatal.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::gamehud {

// The buffer is declared before the file because members are destroyed in reverse order: the
// stream still writes from it while closing.
struct HudLink::Log {
  std::array<char, 8192> buffer{};
  std::ofstream file;
  // Two windows started at once from one folder would truncate each other's log: the run holds
  // its file, and a second run takes the first free numbered name beside it.
  mission::LogHold hold;
  std::filesystem::path path;
};

namespace {

constexpr std::string_view kFanfareCall = "hud call Fanfare.";
constexpr std::string_view kOutOfStack = "out of Lua stack";

// Gives null when no name can be held or the file does not open. The link then runs without a log,
// which is why the writers below test for one.
std::unique_ptr<HudLink::Log> create_log(const std::filesystem::path& path) {
  auto held = mission::hold_run_log(path);
  if (!held) {
    kq::log_line(kq::format("no HUD log ({}): {}", path.string(), held.error()));
    return nullptr;
  }
  auto log = std::make_unique<HudLink::Log>();
  log->hold = std::move(held->hold);
  log->path = std::move(held->path);
  // Comes before open, as a file stream that is already open may ignore a new buffer. The Log
  // lives on the heap, so the buffer's address holds when the link is moved.
  log->file.rdbuf()->pubsetbuf(log->buffer.data(), static_cast<std::streamsize>(log->buffer.size()));
  log->file.open(log->path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!log->file) return nullptr;
  return log;
}

template <class T>
void append(std::vector<T>& to, std::vector<T>&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

template <class T>
void replace_when_present(std::optional<T>& pending, std::optional<T>&& newer) {
  if (newer) pending = std::move(newer);
}

// An empty music score means no change and leaves a pending one alone.
void merge_pause_requests(PauseRequests& pending, PauseRequests&& newer) {
  merge_hud_update(pending.update, std::move(newer.update));
  if (!newer.music_score.empty()) pending.music_score = std::move(newer.music_score);
  pending.in_game = pending.in_game || newer.in_game;
  pending.unloading = pending.unloading || newer.unloading;
}

void merge_frame_block(FrontEndPanel& pending, FrontEndPanel&& newer) {
  merge_hud_update(pending.update, std::move(newer.update));
  // Replaced even by none: the movie follows the latest reply, whereas the fields below are kept
  // until taken.
  pending.movie = std::move(newer.movie);
  // The menus' choice survives later replies until the game takes it.
  if (!pending.new_game_hero) pending.new_game_hero = std::move(newer.new_game_hero);
  // A press is an event: a later reply without one must not lose it before the game looks.
  pending.start_pressed = pending.start_pressed || newer.start_pressed;
}

// Needs an error text after the call's name: "hud call Fanfare.Play: no sound" counts, "hud call
// Fanfare.Play" alone does not.
bool is_fanfare_failure(std::string_view line) {
  return line.starts_with(kFanfareCall) && line.substr(kFanfareCall.size()).find(": ") != std::string_view::npos;
}

// A time-out as a clock duration; one past a century waits a century, so the deadline never
// overflows the clock.
std::chrono::steady_clock::duration timeout_of(std::uint64_t seconds, std::uint32_t nanoseconds) {
  constexpr std::uint64_t kCentury = 100ull * 365 * 24 * 3600;
  // Tested before any conversion: a century is 3,153,600,000 s, about 3.2e18 ns, which still fits
  // a signed 64-bit count (9.2e18) with room for the clock's present reading.
  if (seconds >= kCentury) return std::chrono::seconds(kCentury);
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(seconds) +
                                                                         std::chrono::nanoseconds(nanoseconds));
}

void send_request(HudLink& link, HudRequest request) {
  // A HUD thread stuck in a script takes nothing: the requests it has not taken fill the
  // channel's few places, and the rest fold into one here until there is room. A HUD thread
  // that has gone shows as a closed reply channel; the request is dropped here.
  if (link.unsent) {
    // With two places and a HUD thread that takes nothing, requests 1 and 2 fill the channel, 3
    // waits in `unsent`, and 4 is folded onto 3 before the pair is tried again as one.
    fold_request(*link.unsent, std::move(request));
    request = std::move(*link.unsent);
    link.unsent.reset();
  }
  auto sent = link.requests.try_send(std::move(request));
  // A failed send hands the request back. It is kept only while the channel is connected, that is,
  // when the failure meant a full queue.
  if (!sent && link.requests.connected()) link.unsent = std::move(sent.error().value);
}

}  // namespace

// A body that returns normally sends nothing here; the game's side then learns of the end from the
// closed reply channel. The send's result is ignored because a link that is gone has nobody left
// to tell.
void run_hud_thread_body(const std::function<void()>& body, kq::Sender<HudReply>& failures) noexcept {
  std::string text;
  try {
    body();
    return;
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "an unknown failure";
  }
  (void)failures.send(HudEnd{kq::format("{}{}", kHudThreadFailed, text)});
}

HudLink::HudLink(kq::Sender<HudRequest> req, kq::Receiver<HudReply> rep)
    : requests(std::move(req)), replies(std::move(rep)) {}
// Defaulted here and not in the header, where Log is incomplete and its unique_ptr could not be
// destroyed.
HudLink::HudLink(HudLink&&) noexcept = default;
HudLink& HudLink::operator=(HudLink&&) noexcept = default;
HudLink::~HudLink() = default;

// Serves both the pause menu's and the front end's updates. With load slot 3 pending, a newer
// update without one keeps 3 and one holding 5 gives 5; lists keep the older entries first.
void merge_hud_update(HudUpdate& pending, HudUpdate&& newer) {
  replace_when_present(pending.volumes_preview, std::move(newer.volumes_preview));
  pending.continue_game = pending.continue_game || newer.continue_game;
  replace_when_present(pending.load_slot, std::move(newer.load_slot));
  replace_when_present(pending.delete_slot, std::move(newer.delete_slot));
  pending.exit = pending.exit || newer.exit;
  replace_when_present(pending.settings, std::move(newer.settings));
  replace_when_present(pending.video, std::move(newer.video));
  replace_when_present(pending.save_slot, std::move(newer.save_slot));
  replace_when_present(pending.keys, std::move(newer.keys));
  pending.medevac = pending.medevac || newer.medevac;
  replace_when_present(pending.key_capture, std::move(newer.key_capture));
  append(pending.sounds_to_play, std::move(newer.sounds_to_play));
  append(pending.sounds_to_stop, std::move(newer.sounds_to_stop));
  append(pending.changed_variables, std::move(newer.changed_variables));
}

HudLink connect_hud_link(kq::Sender<HudRequest> requests, kq::Receiver<HudReply> replies,
                         const std::filesystem::path& log_path) {
  HudLink link(std::move(requests), std::move(replies));
  link.log = create_log(log_path);
  return link;
}

HudLink start_hud_thread(HudThreadInputs inputs, std::string_view log_name) {
  // The bound keeps a stuck HUD thread from piling up requests. Replies have no bound, so the HUD
  // thread does not wait for the game to take them.
  auto [req_tx, req_rx] = kq::bounded_channel<HudRequest>(kHudRequestQueue);
  auto [rep_tx, rep_rx] = kq::unbounded_channel<HudReply>();
  // Read now because `inputs` is moved into the thread below, and the name is chosen after that.
  const bool front_end = inputs.front_end;
  try {
    std::thread t([in = std::move(inputs), rx = std::move(req_rx), tx = std::move(rep_tx)]() mutable {
      // Nothing may escape the thread: what it throws ends it with its text as the HUD's own
      // failure, and the reply sender is dropped on the way out.
      kq::Sender<HudReply> failures = tx;
      // `tx` is moved into the main function and gone by the time an exception arrives here; the
      // copy in `failures` keeps the channel open for the last message.
      run_hud_thread_body([&] { hud_thread_main(std::move(in), std::move(rx), std::move(tx)); },
                          failures);
    });
    // Has to precede detach, which leaves `t` without a handle. Linux allows 15 characters in a
    // thread name, and both fit.
    pthread_setname_np(t.native_handle(), front_end ? "front end" : "game hud");
    t.detach();
  } catch (const std::system_error& e) {
    kq::fatal_stop(kq::format("could not start the HUD thread: {}", e.what()));
  }
  HudLink link = connect_hud_link(std::move(req_tx), std::move(rep_rx), data_file_path(log_name));
  if (link.log) kq::log_line(kq::format("HUD log: {}", link.log->path.string()));
  return link;
}

void open_hud_log(HudLink& link, const std::filesystem::path& path) {
  if (link.log) {
    // The old log goes before the new one is created, so its hold on the file name is released
    // first and two logs are not open at once.
    link.log->file.flush();
    link.log.reset();
  }
  link.log = create_log(path);
}

// The program's log gets the text with the prefix, the HUD's own log the bare text. Stopped is
// final: no function here leads out of it.
void report_hud_failure(HudLink& link, std::string_view text) {
  kq::log_line(kq::format("{}{}", kHudFailurePrefix, text));
  if (link.log) {
    link.log->file << text << '\n';
    link.log->file.flush();
    link.log->file.clear();
  }
  link.state = HudLinkState::Stopped;
}

void write_hud_log_lines(HudLink& link, const std::vector<std::string>& lines) {
  if (!link.log) return;
  for (const auto& line : lines) {
    link.log->file << line << '\n';
    link.log->file.clear();  // a failed line does not stop the ones after it
  }
  link.log->file.flush();
  link.log->file.clear();
}

void handle_hud_reply(HudLink& link, HudReply reply) {
  if (auto* end = std::get_if<HudEnd>(&reply)) {
    report_hud_failure(link, end->text);
    return;
  }
  auto& frame = std::get<HudFrame>(reply);
  // Finished calls, answers and pause requests are taken before the test for Stopped:
  // pump_hud_messages goes on draining after a stop, and the replies still queued would otherwise
  // lose them.
  append(link.finished_calls, std::move(frame.finished_calls));
  append(link.answers, std::move(frame.answers));
  merge_pause_requests(link.pending_state, std::move(frame.pause.requests));
  link.pause_layout = frame.pause.pause_layout;
  if (link.state == HudLinkState::Stopped) {
    write_hud_log_lines(link, frame.log);
    return;
  }
  merge_frame_block(link.pending_frame, std::move(frame.front_end));
  if (std::any_of(frame.log.begin(), frame.log.end(), is_fanfare_failure)) link.fanfare_failed = true;
  auto broken = std::find_if(frame.log.begin(), frame.log.end(),
                             [](const std::string& l) { return l.find(kOutOfStack) != std::string::npos; });
  if (broken != frame.log.end()) {
    // The frame's lines are written first, so the failure follows its cause in the log. This
    // reply's quads and pictures are not taken.
    write_hud_log_lines(link, frame.log);
    report_hud_failure(link, kq::format("the HUD's scripts broke ({}); the stand-in HUD takes over", *broken));
    return;
  }
  write_hud_log_lines(link, frame.log);
  link.state = HudLinkState::Answered;
  // Only the newest frame is painted, so quads replace the old ones, while pictures add up: of two
  // replies drained in one pump, the second's quads and both replies' pictures remain.
  link.frame_quads = std::move(frame.quads);
  append(link.pending_pictures, std::move(frame.pictures));
}

void upload_hud_pictures(HudLink& link, HudPictureContext& pictures) {
  auto pending = std::exchange(link.pending_pictures, {});
  for (auto& [key, picture] : pending) {
    std::optional<GuiTextureId> texture;
    if (picture) {
      // Shared ownership lets a multiply batch that still holds the old pixels outlive their
      // replacement in the map.
      auto image =
          std::make_shared<const RgbaImage>(RgbaImage{std::move(picture->rgba), picture->width, picture->height});
      texture = pictures.load_texture(kq::format("hud {:08x}", key), *image);
      link.picture_pixels[key] = std::move(image);
    }
    auto& slot = link.picture_textures[key];
    // Also covers a key delivered twice in one run: the second delivery releases the texture the
    // first one loaded. A picture without pixels leaves the slot present but empty.
    if (slot) pictures.release_texture(*slot);
    slot = texture;
  }
}

void pump_hud_messages(HudLink& link, HudPictureContext& pictures, HudRequest request) {
  if (link.state == HudLinkState::Stopped) return;
  send_request(link, std::move(request));
  while (true) {
    auto reply = link.replies.try_recv();
    if (reply) {
      handle_hud_reply(link, std::move(*reply));
      continue;
    }
    // The second test avoids a double report: a HudEnd handled earlier in this loop has already
    // stopped the link when the closed channel shows.
    if (reply.error() == kq::TryRecvError::Disconnected && link.state != HudLinkState::Stopped) {
      report_hud_failure(link, kHudStopped);
    }
    break;
  }
  // Runs even if the link stopped in this pump, since replies handled before the stop may have
  // left pictures.
  upload_hud_pictures(link, pictures);
}

namespace {

// Waits up to the time-out for one reply and applies it; a closed channel stops the link. False
// only when the wait ran out.
bool take_one_reply(HudLink& link, std::uint64_t seconds, std::uint32_t nanoseconds) {
  auto reply = link.replies.recv_timeout(timeout_of(seconds, nanoseconds));
  if (reply) {
    handle_hud_reply(link, std::move(*reply));
  } else if (reply.error() == kq::RecvTimeoutError::Disconnected) {
    report_hud_failure(link, kHudStopped);
  }
  // A closed channel counts as answered, so callers do not mistake it for a missed deadline.
  return reply || reply.error() != kq::RecvTimeoutError::Timeout;
}

}  // namespace

bool pump_hud_messages_until(HudLink& link, HudPictureContext& pictures, HudRequest request, std::uint64_t seconds,
                             std::uint32_t nanoseconds) {
  // True, because false is kept for a wait that ran out and here there is none.
  if (link.state == HudLinkState::Stopped) return true;
  // An answer still owed to a pass that did not wait comes first: the wait is for this one's.
  if (std::exchange(link.awaiting_reply, false))
    if (auto owed = link.replies.recv_timeout(timeout_of(seconds, nanoseconds))) handle_hud_reply(link, std::move(*owed));
  send_request(link, std::move(request));
  const bool answered = take_one_reply(link, seconds, nanoseconds);
  upload_hud_pictures(link, pictures);
  return answered;
}

bool pump_hud_messages_after_last(HudLink& link, HudPictureContext& pictures, HudRequest request,
                                  std::uint64_t seconds, std::uint32_t nanoseconds) {
  if (link.state == HudLinkState::Stopped) return true;
  // The first pass owes nothing and does not wait. Frame 1 sends request 1; frame 2 takes reply 1
  // and then sends request 2.
  const bool answered = !std::exchange(link.awaiting_reply, false) || take_one_reply(link, seconds, nanoseconds);
  // Tested again because the reply just taken may have stopped the link.
  if (link.state != HudLinkState::Stopped) {
    send_request(link, std::move(request));
    link.awaiting_reply = true;
  }
  // Comes after the send, so the HUD thread can work on the next frame while textures load.
  upload_hud_pictures(link, pictures);
  return answered;
}

// Forgetting the prompt when there is none makes the same one count as new after a gap: A, A,
// none, A gives A, none, none, A.
std::optional<HudPrompt> changed_hud_prompt(HudLink& link, const std::optional<HudPrompt>& prompt) {
  if (!prompt) {
    link.last_prompt.reset();
    return std::nullopt;
  }
  if (link.last_prompt == prompt) return std::nullopt;
  link.last_prompt = prompt;
  return prompt;
}

bool has_hud_picture(const HudLink& link, LayerPainter& painter, std::string_view name, const GuiRect& rect,
                     const std::array<float, 4>& tint) {
  auto it = link.picture_textures.find(picture_hash(name));
  // Two misses: the key was never uploaded, or it was delivered without pixels.
  if (it == link.picture_textures.end() || !it->second) return false;
  const auto rgba = hud_colour_bytes(tint[0], tint[1], tint[2], tint[3]);
  GuiMesh quad;
  quad.texture = *it->second;
  quad.vertices = {{rect.x0, rect.y0, 0, 0, rgba}, {rect.x1, rect.y0, 1, 0, rgba},
                   {rect.x1, rect.y1, 1, 1, rgba}, {rect.x0, rect.y1, 0, 1, rgba}};
  // Two triangles sharing the diagonal from (x0, y0) to (x1, y1).
  quad.indices = {0, 1, 2, 0, 2, 3};
  painter.add_mesh(std::move(quad));
  return true;
}

// Lists the same fields as merge_hud_update, in its order; a new field belongs in both.
void debug_fmt(DebugFormatter& f, const HudUpdate& u) {
  f.record("HudUpdate")
      .field("volumes_preview", u.volumes_preview)
      .field("continue_game", u.continue_game)
      .field("load_slot", u.load_slot)
      .field("delete_slot", u.delete_slot)
      .field("exit", u.exit)
      .field("settings", u.settings)
      .field("video", u.video)
      .field("save_slot", u.save_slot)
      .field("keys", u.keys)
      .field("medevac", u.medevac)
      .field("key_capture", u.key_capture)
      .field("sounds_to_play", u.sounds_to_play)
      .field("sounds_to_stop", u.sounds_to_stop)
      .field("changed_variables", u.changed_variables)
      .finish();
}

void debug_fmt(DebugFormatter& f, const PauseRequests& r) {
  f.record("PauseRequests")
      .field("update", r.update)
      .field("music_score", r.music_score)
      .field("in_game", r.in_game)
      .field("unloading", r.unloading)
      .finish();
}

}  // namespace kq::alpha::gamehud
