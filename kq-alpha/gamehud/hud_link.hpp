#pragma once
// The game thread's side of the HUD thread: the link that starts it, sends it one request a
// frame, takes its replies, keeps the pictures it hands over as textures of the overlay's GUI,
// remembers the last button prompt sent and writes the HUD log.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kq-alpha/gamehud/hud_quad.hpp"
#include "kq-alpha/gamehud/hud_reply.hpp"
#include "kq-alpha/gamehud/hud_thread.hpp"
#include "kq-alpha/gamehud/hud_thread_request.hpp"
#include "kq-alpha/gui/gui_shapes.hpp"
#include "kq-core/channel.hpp"

namespace kq::alpha::gamehud {

inline constexpr std::string_view kHudFailurePrefix = "game HUD: ";
inline constexpr std::string_view kHudStopped = "the HUD thread stopped";
inline constexpr std::string_view kHudThreadFailed = "the HUD thread failed: ";
inline constexpr std::string_view kGameHudLogName = "kq-alpha-hud.log";
inline constexpr std::string_view kShellLogName = "kq-alpha-shell.log";
// Requests the HUD thread has not taken yet, at most; later ones fold on the game's side.
inline constexpr std::size_t kHudRequestQueue = 2;

// The overlay's GUI context as the link uses it: named RGBA8 textures, sampled linearly in both
// directions, repeating at the edges, without mipmaps.
class HudPictureContext {
 public:
  virtual ~HudPictureContext() = default;
  virtual GuiTextureId load_texture(std::string_view name, const RgbaImage& image) = 0;
  virtual void release_texture(GuiTextureId texture) = 0;
};

// The button prompt the overlay hands the HUD.
struct HudPrompt {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  std::string text;
  std::string second_text;
  friend bool operator==(const HudPrompt&, const HudPrompt&) = default;
};

enum class HudLinkState : std::uint8_t { Waiting = 0, Answered = 1, Stopped = 2 };

struct HudLink {
  HudLink(kq::Sender<HudRequest> requests, kq::Receiver<HudReply> replies);
  HudLink(HudLink&&) noexcept;
  HudLink& operator=(HudLink&&) noexcept;
  ~HudLink();

  // The front end's requests, movie and choices, folded over the replies not yet taken.
  FrontEndPanel pending_frame;
  // The pause menu's requests, folded likewise, and whether its screen was up last.
  PauseRequests pending_state;
  bool pause_layout = false;
  kq::Sender<HudRequest> requests;
  std::optional<HudRequest> unsent;  // folded requests waiting for room in the channel
  bool awaiting_reply = false;       // a request sent by `pump_hud_messages_after_last` is unanswered
  kq::Receiver<HudReply> replies;
  std::optional<HudPrompt> last_prompt;
  // None: the HUD has no pixels for the picture.
  std::unordered_map<std::uint32_t, std::optional<GuiTextureId>> picture_textures;
  // Shared with the multiply batches that paint them.
  std::unordered_map<std::uint32_t, SharedImage> picture_pixels;
  std::vector<HudQuad> frame_quads;  // the HUD's latest frame
  std::vector<std::pair<std::uint32_t, std::optional<HudPicture>>> pending_pictures;
  // Handed over for the overlay pass to take: the HUD calls whose mission callback ran, and the
  // dialog boxes' answers.
  std::vector<std::uint32_t> finished_calls;
  std::vector<std::pair<std::uint32_t, std::string>> answers;
  struct Log;
  std::unique_ptr<Log> log;  // none when the file could not be created
  bool fanfare_failed = false;  // sticky
  HudLinkState state = HudLinkState::Waiting;
};

// A link over the two channel ends, with its log created (or truncated) at `log_path`, or at the
// first numbered name beside it ("kq-alpha-hud-2.log", ...) that no other running program holds.
HudLink connect_hud_link(kq::Sender<HudRequest> requests, kq::Receiver<HudReply> replies,
                         const std::filesystem::path& log_path);

// The HUD thread's body behind its boundary: what it throws is sent as the HUD's own end,
// "the HUD thread failed: {text}".
void run_hud_thread_body(const std::function<void()>& body, kq::Sender<HudReply>& failures) noexcept;

// Starts the HUD thread ("front end" when `inputs.front_end`, else "game hud"), detached, and
// gives its link with the log `log_name` in the data file folder, naming the file it took in a
// "HUD log: " line. A thread that cannot be started stops the program.
HudLink start_hud_thread(HudThreadInputs inputs, std::string_view log_name);

// (Re)opens the link's log at `path` (or its first free numbered name), truncating it; the old
// log is flushed, closed and let go.
void open_hud_log(HudLink& link, const std::filesystem::path& path);

// Sends the frame's request and handles the replies already waiting; never waits.
void pump_hud_messages(HudLink& link, HudPictureContext& pictures, HudRequest request);
// Sends the frame's request and waits up to the time-out for one reply. A missed deadline only
// ends the wait; false then, else true.
bool pump_hud_messages_until(HudLink& link, HudPictureContext& pictures, HudRequest request, std::uint64_t seconds,
                             std::uint32_t nanoseconds);
// Waits up to the time-out for the reply to the request this sent last, then sends this frame's
// without waiting: each reply is taken one frame after its request, however fast the HUD
// thread ran, and the HUD works beside the frame. False when the wait ran out.
bool pump_hud_messages_after_last(HudLink& link, HudPictureContext& pictures, HudRequest request,
                                  std::uint64_t seconds, std::uint32_t nanoseconds);

// The prompt to send the HUD now, or none when it is the one sent last.
std::optional<HudPrompt> changed_hud_prompt(HudLink& link, const std::optional<HudPrompt>& prompt);

// Paints the picture the HUD handed over under `name` into `rect`, the whole texture tinted by
// `tint` (0..1, not premultiplied); false when there is none.
bool has_hud_picture(const HudLink& link, LayerPainter& painter, std::string_view name, const GuiRect& rect,
                     const std::array<float, 4>& tint);

// Folds a newer menu update into the pending one: flags OR-ed, a newer value replacing an older
// one only where it holds one, lists appended.
void merge_hud_update(HudUpdate& pending, HudUpdate&& newer);

void report_hud_failure(HudLink& link, std::string_view text);
void handle_hud_reply(HudLink& link, HudReply reply);
void upload_hud_pictures(HudLink& link, HudPictureContext& pictures);
void write_hud_log_lines(HudLink& link, const std::vector<std::string>& lines);

}  // namespace kq::alpha::gamehud
