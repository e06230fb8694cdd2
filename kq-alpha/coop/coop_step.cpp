/*
 * Runs one co-op session from the game's side: it takes in the session's events, sends the hero's
 * state at a steady rate, draws the other hero from received snapshots and logs a status line.
 * CoopState carries everything between steps, and its peer is the switch: a join sets it, a
 * departure or closing event clears it, and sending and status lines depend on it. start_coop or
 * make_coop_state builds the state, and step_coop is then called repeatedly with the game behind
 * the CoopGame interface.
 */
#include "kq-alpha/coop/coop_step.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::coop {
namespace {

void log_coop(std::string_view text) { kq::log_line("coop: " + std::string(text)); }

Hero hero_from_byte(uint8_t b) {
  switch (b) {
    case 0:
      return Hero::Torben;
    case 2:
      return Hero::Dario;
    default:
      return Hero::Rosalyn;  // 1, and any byte a peer may send
  }
}

float distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Start, send, draw and log times all come from this one clock, so they can be subtracted from
// each other; a clock supplied by the caller replaces the session's.
double now_of(const CoopState& s) { return s.clock ? s.clock() : net::session_now(s.session); }

void handle_event(CoopState& s, CoopGame& game, net::CoopEvent& event) {
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, net::CoopEvent::Invite>) {
          const std::string link = net::invite_link(v.invite);
          log_coop(kq::format("invite link {}", link));
          log_coop(kq::format("invite code {}", net::invite_code(v.invite)));
          if (s.copy_link && game.set_clipboard_text(link))
            log_coop("the invite link is on the clipboard");
        } else if constexpr (std::is_same_v<T, net::CoopEvent::Joined>) {
          const double t = now_of(s) - s.started;
          const Hero hero = hero_from_byte(v.hello.hero);
          log_coop(kq::format("{} joined as {} after {:.2} s", v.hello.name,
                              hero_display_name(hero), t));
          // Keeps the time of the first join only; a player who comes back does not change it.
          if (!s.joined_after) s.joined_after = t;
          game.load_partner_hero(hero, v.hello.name);
          s.peer = v.hello;
          // Snapshots of an earlier player must not be blended into the new one's movement, and
          // clearing last_drawn keeps the jump between the two figures out of the measured speeds.
          net::reset_remote_hero(s.track);
          s.last_drawn.reset();
        } else if constexpr (std::is_same_v<T, net::CoopEvent::Snapshot>) {
          ++s.received;
          net::push_remote_hero(s.track, v.state, v.received_at);
        } else if constexpr (std::is_same_v<T, net::CoopEvent::Link>) {
          // The round trip is counted in nanoseconds: 45,000,000 becomes 45 ms.
          s.rtts_ms.push_back(static_cast<double>(v.rtt.count()) / 1e6);
          s.path = v.relayed ? 1 : 0;
        } else if constexpr (std::is_same_v<T, net::CoopEvent::Gone>) {
          log_coop(kq::format("the other player is gone: {}", v.text));
          // Clearing the peer stops sending and status lines within this same step, since events
          // are handled first.
          s.peer.reset();
          game.drop_partner();
        } else {
          // Any remaining kind of event carries a text and ends the pairing just as Gone does.
          log_coop(v.text);
          s.peer.reset();
          game.drop_partner();
        }
      },
      event.v);
}

}  // namespace

CoopState make_coop_state(net::CoopSession session, bool copy_link, std::function<double()> clock) {
  CoopState s{.session = std::move(session)};
  s.clock = std::move(clock);
  // The clock must be in place before this line, because now_of reads it; otherwise the start
  // would be on a different time scale from every later reading.
  s.started = now_of(s);
  s.copy_link = copy_link;
  return s;
}

CoopState start_coop(const CoopOptions& options, Hero hero, net::RuntimeFactory factory) {
  net::CoopConfig config{options.name, 1, static_cast<uint8_t>(hero), options.relay};
  const std::string_view way = config.internet ? "over the internet" : "this network only";
  std::optional<net::CoopSession> session;
  if (const auto* join = std::get_if<CoopOptions::Join>(&options.mode)) {
    log_coop(kq::format("joining {} ({})", net::endpoint_id_hex(join->invite.id, 5), way));
    session.emplace(net::start_coop_session(config, join->invite, std::move(factory)));
  } else {
    log_coop(kq::format("hosting ({})", way));
    session.emplace(net::start_coop_session(config, std::nullopt, std::move(factory)));
  }
  // The invite link goes to the clipboard only for a windowed game.
  return make_coop_state(std::move(*session), options.windowed);
}

void step_coop(CoopState& s, CoopGame& game, float step) {
  // 1. Every queued event, in order.
  for (auto& e : net::poll_coop_event(s.session)) handle_event(s, game, e);
  const double now = now_of(s);

  // 2. Sending, in slots 1/30 s apart on the session clock: at most one catch-up after a pause.
  // A microsecond of slack: ticks exactly on the slots would otherwise miss one now and then by
  // rounding, and the catch-up rule would then send twice in a row.
  if (s.peer && now - s.last_sent >= kSendInterval - kSlotSlack) {
    // Moving on by whole slots keeps the average rate. With the last slot at 1.000 and now 1.040,
    // the slot becomes 1.033 and the next send is due at 1.067, not 1.073. After a pause until
    // 5.000 it becomes 4.967, so one extra send follows at once instead of a burst for all the
    // missed slots.
    const double next = s.last_sent + kSendInterval, floor = now - kSendInterval;
    s.last_sent = floor > next ? floor : next;
    // The slot is used up even when there is no hero to send, so nothing piles up until she
    // returns.
    if (auto hero = game.hero()) {
      net::HeroState st;
      st.time = now;
      st.position = hero->position;
      st.velocity = hero->velocity;
      st.facing = hero->facing;
      st.gait = hero->gait.value_or(net::Gait::Idle);
      // Sitting in a vehicle or leaving the follow camera marks her hidden, and the receiving side
      // then places the figure without showing it.
      st.flags = static_cast<uint8_t>((hero->grounded ? 0 : net::kFlagAirborne) |
                                      (hero->aiming ? net::kFlagAiming : 0) |
                                      (hero->free_camera || hero->seated ? net::kFlagHidden : 0) |
                                      (hero->swimming ? net::kFlagSwimming : 0));
      net::send_coop_command(s.session, st);
      ++s.sent;
    }
  }

  // 3. The other hero, 0.1 s behind.
  if (PartnerFigure* fig = game.partner()) {
    if (auto pose = net::sample_remote_hero_now(s.track, now)) {
      apply_remote_hero_pose(*fig, *pose, step);
      const std::array<float, 3> at = fig->position();
      // Speed is measured between positions as drawn, for steps with a pose. Two draws at
      // practically the same time are skipped, as dividing by their gap would give a meaningless
      // figure.
      if (s.last_drawn && now - s.last_drawn->second > 0.0001)
        s.speeds.push_back(distance(at, s.last_drawn->first) /
                           static_cast<float>(now - s.last_drawn->second));
      s.last_drawn = std::pair{at, now};
    }
  }

  // 4. A status line once a second while connected.
  const double t = now - s.started;
  // Times here are seconds since the start. After a long stall one line is logged, not one for
  // each second missed.
  if (s.peer && t - s.last_log >= 1.0) {
    s.last_log = t;
    PartnerFigure* fig = game.partner();
    const std::string rtt = s.rtts_ms.empty() ? "-" : kq::format("{:.1} ms", s.rtts_ms.back());
    const std::array<float, 3> p = fig ? fig->position() : std::array<float, 3>{0, 0, 0};
    const std::string at = fig ? kq::format("{:.1},{:.1},{:.1}", p[0], p[1], p[2]) : "none";
    FigureAnim* anim = fig ? fig->anim() : nullptr;
    const std::string gait = anim ? std::string(net::gait_name(anim->gait())) : "-";
    float dist = 0;
    if (fig) {
      auto hero = game.hero();
      dist = distance(p, hero ? hero->position : std::array<float, 3>{0, 0, 0});
    }
    log_coop(
        kq::format("t {} s, sent {}, received {} ({} stale), rtt {}, {}; other hero at {} ({}), "
                   "{:.1} m from her",
                   t, s.sent, s.received, s.track.stale, rtt, coop_path_name(s.path), at, gait, dist));
  }
}

// The figure is placed even when it has no animation. With one, the gait must be set before the
// clip's ground speed is used and the player advanced, so that the rate belongs to the clip being
// played.
void apply_remote_hero_pose(PartnerFigure& fig, const net::RemotePose& pose, float step) {
  fig.place(pose.position, pose.facing, (pose.flags & net::kFlagHidden) == 0);
  FigureAnim* anim = fig.anim();
  if (!anim) return;
  anim->set_gait(pose.gait, (pose.flags & net::kFlagAiming) ? 2 : 0);
  // The other hero is never posed aiming at a point: the aiming bit only picks the clips.
  anim->clear_aim_target();
  float rate = 1;
  if (pose.gait != net::Gait::Idle) {
    if (auto ground = anim->clip_ground_speed(pose.gait); ground && *ground > 0.1f) {
      const float horizontal =
          std::sqrt(pose.velocity[0] * pose.velocity[0] + pose.velocity[2] * pose.velocity[2]);
      // Playback follows the actual speed over the ground so the feet slide less, within limits: 3
      // m/s on a clip made for 2 asks for 1.5 and gets 1.4, and 1 m/s asks for 0.5 and gets 0.6.
      // Height changes do not count, and a clip with almost no ground speed plays at rate 1, which
      // avoids dividing by nearly zero.
      rate = std::clamp(horizontal / *ground, 0.6f, 1.4f);
    }
  }
  anim->advance(step * rate);
}

double coop_seconds(const CoopState& s) { return now_of(s) - s.started; }

std::string_view coop_path_name(uint8_t path) {
  // Link events store only 0 or 1, so any other value means no link report has set the path.
  return path == 0 ? "direct" : path == 1 ? "relayed" : "path unknown";
}

}  // namespace kq::alpha::coop
