#pragma once
// A running session for the mission tests: a real script host built from the given layers,
// with no scripts, and the session holding it.
#include <gtest/gtest.h>

#include "kq-alpha/mission/mission_session.hpp"
#include "kq-game/host/object_table.hpp"

namespace kq::alpha::mission::testing {

inline MissionSession running_session(
    std::map<std::string, std::vector<game::LayerObject>> layers = {}) {
  game::MissionScripts scripts;
  scripts.layers = std::move(layers);
  auto host = game::setup_host(std::move(scripts), "Rosalyn", {});
  EXPECT_TRUE(host) << (host ? std::string() : kq::display(host.error()));
  MissionSession s;
  if (host) {
    (*host)->log.clear();
    s.scripts = ScriptsRunning{std::move(*host)};
  }
  return s;
}

inline game::ScriptHost& host_of(MissionSession& s) { return *running_host(s); }

inline void add_object(MissionSession& s, Guid guid, std::string name, Position at = {}) {
  game::insert_script_object(*host_of(s).context, guid,
                             game::new_object_record(std::move(name), at));
}

}  // namespace kq::alpha::mission::testing
