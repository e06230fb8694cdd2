// The request runner: drains what a call into the scripts queued, logs it, keeps the requests
// for the game and handles the host's own follow-ups (deferred callbacks, arrived deliveries,
// layers) in rounds.
#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/object_table.hpp"
#include "kq-game/host/script_host.hpp"
#include "kq-game/mission/layer_objects.hpp"
#include "kq-game/mission/watch_routines.hpp"

namespace kq::game {

// Empties the queues of notes, requests and prints. The requests are appended to `host.requests`
// for the game and also returned, so that `run_requests` can act on them. The limits below shorten
// the log, not the requests kept.
std::vector<ScriptRequest> drain_host_queue(ScriptHost& host, std::string_view label) {
  auto notes = std::exchange(host.lua.shared->notes, {});
  auto requests = take_requests(*host.context);
  auto prints = std::exchange(host.context->prints, {});
  host.requests.insert(host.requests.end(), requests.begin(), requests.end());
  if (notes.empty() && requests.empty() && prints.empty()) return requests;
  auto& log = host.log;
  log.emplace_back();
  log.push_back(kq::format("{} ({} events pending):", label, pending_event_count(*host.events)));
  for (size_t i = 0; i < prints.size() && i < 60; ++i) log.push_back("  print " + prints[i]);
  for (size_t i = 0; i < requests.size() && i < 60; ++i) {
    log.push_back(kq::format("  command {:?}", requests[i]));
  }
  bool all = host.lua.shared->stub_args;
  size_t groups = 0;
  bool left_out = false;
  // Runs of equal neighbouring notes become one line: a, a, b logs "stub a x2" and "stub b". The
  // limit of 120 counts these groups, while the closing line gives the number of single notes.
  for (size_t i = 0; i < notes.size();) {
    size_t j = i;
    while (j < notes.size() && notes[j] == notes[i]) ++j;
    if (all || groups < 120) {
      if (j - i == 1) log.push_back("  stub " + notes[i]);
      else log.push_back(kq::format("  stub {} x{}", notes[i], j - i));
    } else {
      left_out = true;
    }
    ++groups;
    i = j;
  }
  if (left_out) log.push_back(kq::format("  ... {} stub calls in all", notes.size()));
  return requests;
}

std::vector<std::string> run_goal_callbacks(ScriptHost& host, std::uint32_t guid) {
  std::vector<GoalCallback> taken;
  {
    auto& list = host.context->goal_callbacks;
    std::vector<GoalCallback> rest;
    // The matching callbacks leave the shared list before any of them is called. One that
    // registers a new callback for the same guid thus neither disturbs the loop below nor runs in
    // this pass.
    for (auto& g : list) (g.guid == guid ? taken : rest).push_back(std::move(g));
    list = std::move(rest);
  }
  std::vector<std::string> errors;
  lua_State* L = host.L();
  for (const auto& g : taken) {
    StackGuard guard(L);
    if (auto room = check_stack(L, 5, "goal callback"); !room) {
      errors.push_back(room.error());
      continue;
    }
    // Only a table is kept as the data; its items are spread inside the protected call.
    g.function.push(L);
    // Data {a, b} makes the call f(a, b, guid, 1); without a table, nil spreads to nothing and the
    // call is f(guid, 1).
    if (g.argument.type() == LUA_TTABLE)
      g.argument.push(L);
    else
      lua_pushnil(L);
    push_guid(L, guid);
    lua_pushnumber(L, 1);
    if (auto r = pcall_spread(L, 2); !r) errors.push_back(r.error());
  }
  return errors;
}

// Each round runs the deferred callbacks, then deliveries, then layer changes, because any of them
// may run script code that queues more. It ends with the first round in which none of the three
// had work.
void run_requests(ScriptHost& host, std::string_view label) {
  auto round_requests = drain_host_queue(host, label);
  auto& log = host.log;
  for (int round = 0;; ++round) {
    // Stops scripts that keep queueing work from holding the host here forever. Requests drained
    // so far are already in `host.requests`; what is given up is their follow-up.
    if (round == 50) {
      log.push_back("  requests still coming after 50 rounds; carrying on");
      return;
    }
    bool deferred_ran = false;
    auto deferred = run_deferred_callbacks(host.L());
    if (!deferred) {
      log.push_back("  dynamic_import callbacks: " + join_lines(deferred.error()));
    } else {
      for (const auto& e : deferred->errors) log.push_back("  dynamic_import callback: " + join_lines(e));
      if (deferred->count > 0) {
        deferred_ran = true;
        auto more = drain_host_queue(host, kq::format("{}, {} modules loaded", label, deferred->count));
        // Added to this round's requests, so that goals and layers asked for by the callbacks are
        // handled below in the same round.
        round_requests.insert(round_requests.end(), more.begin(), more.end());
      }
    }

    bool deliveries = false;
    if (!host.skip_deliveries) {
      for (const auto& r : round_requests) {
        auto* goal = std::get_if<request::Goal>(&r);
        if (!goal || !goal->location || (goal->goal != "HeliLand" && goal->goal != "Deliver")) continue;
        deliveries = true;
        log.push_back(kq::format("  delivery by {} arrived at {}", goal->guid, *goal->location));
        // The move precedes the callbacks, so a script that asks for the position finds the object
        // at its destination.
        move_object_with_riders(*host.context, goal->guid, *goal->location);
        for (const auto& e : run_goal_callbacks(host, goal->guid)) {
          log.push_back("  goal callback: " + join_lines(e));
        }
      }
    }

    // This round's requests are used up here.
    const auto layer_ops = layer_requests(std::exchange(round_requests, {}));
    const bool layers = !layer_ops.empty();
    for (const auto& [op, name] : layer_ops) {
      auto it = host.layers.find(name);
      std::string what = "part of layers_static";
      if (it != host.layers.end()) {
        // Faction zones hear of an unload before their objects go, and of a load after.
        if (op != LayerOp::Load) {
          for (const auto& e : faction_zone_callbacks(host, it->second, false)) log.push_back("  " + e);
          register_layer_objects(*host.context, it->second, false);
          rebuild_object_name_index(*host.context, it->second, false);
        }
        if (op != LayerOp::Unload) {
          rebuild_object_name_index(*host.context, it->second, true);
          register_layer_objects(*host.context, it->second, true);
          for (const auto& e : faction_zone_callbacks(host, it->second, true)) log.push_back("  " + e);
        }
        what = kq::format("{} entities", it->second.size());
      }
      log.push_back(kq::format("  layer {} {}: {}", op, name, what));
      // Reached for a name not found in `host.layers` too, so its request is also finished.
      for (const auto& e : finish_layer_request(host, name, true)) {
        log.push_back("  layer callback: " + join_lines(e));
      }
    }

    // A single drain collects what deliveries and layers queued when both happened; the label then
    // names the layers.
    if (layers) {
      round_requests = drain_host_queue(host, kq::format("{}, layers done", label));
    } else if (deliveries) {
      round_requests = drain_host_queue(host, kq::format("{}, deliveries done", label));
    } else if (!deferred_ran) {
      return;
    }
  }
}

std::expected<void, ScriptSetupError> run_snippet(ScriptHost& host, std::string_view code,
                                                  std::string_view label,
                                                  const std::function<int(lua_State*)>& push_args) {
  lua_State* L = host.L();
  std::expected<void, ScriptSetupError> result;
  {
    // The inner scope restores the stack before `run_requests` calls further script code.
    StackGuard guard(L);
    auto loaded = load_text_chunk(L, code, "=" + std::string(label));
    if (!loaded) {
      result = std::unexpected(SetupLuaError{loaded.error()});
    } else if (auto r = pcall(L, push_args ? push_args(L) : 0, 0); !r) {
      result = std::unexpected(SetupLuaError{r.error()});
    }
  }
  // Runs after a failure as well, since the snippet may have queued requests before it raised its
  // error.
  run_requests(host, label);
  return result;
}

}  // namespace kq::game
