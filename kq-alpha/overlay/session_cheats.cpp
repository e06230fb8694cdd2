/*
 * Carries out the cheat actions by forwarding them to the mission functions on a borrowed session,
 * which must outlive the SessionCheats object.
 */
#include "kq-alpha/overlay/session_cheats.hpp"

#include "kq-alpha/mission/hud_snapshot.hpp"
#include "kq-alpha/mission/script_support.hpp"
#include "kq-game/mission/host_hooks.hpp"

namespace kq::alpha {

bool SessionCheats::host_running() { return mission::running_host(session_) != nullptr; }

bool SessionCheats::stock_or_call_in_support(std::string_view key, bool call_in) {
  return mission::stock_or_call_in_support(session_, key, call_in);
}

void SessionCheats::give_resources(double cash, double fuel, std::string_view source) {
  kq::game::ScriptHost* host = mission::running_host(session_);
  // Without a running host nothing is given and the caller gets no sign of it; host_running
  // answers that question beforehand.
  if (!host) return;
  kq::game::give_resources(*host, cash, fuel, source);
  mission::flush_host_log(session_);
}

std::vector<std::array<float, 3>> SessionCheats::objective_markers() {
  // The positions are copied, so the list stays valid after the snapshot is gone.
  std::vector<std::array<float, 3>> out;
  for (const auto& m : mission::mission_hud_snapshot(session_).blip_markers)
    out.push_back(m.position);
  return out;
}

}  // namespace kq::alpha
