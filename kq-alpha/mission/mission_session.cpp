/*
 * Reaches the running script host and writes its queued lines, and other mission lines, to the
 * session's log.
 */
#include "kq-alpha/mission/mission_session.hpp"

#include "kq-game/gui/objectives_text.hpp"

namespace kq::alpha::mission {

game::ScriptHost* running_host(MissionSession& session) {
  if (auto* running = std::get_if<ScriptsRunning>(&session.scripts)) return running->host.get();
  return nullptr;
}

void write_mission_log_line(MissionSession& session, std::string_view line) {
  if (!session.log) return;
  *session.log << line << '\n';
  session.log->flush();
  session.log->clear();  // a failed write is dropped; the next line is tried again
}

void write_mission_log(MissionSession& session, const std::vector<std::string>& lines) {
  if (!session.log) return;
  for (const std::string& line : lines) {
    *session.log << line << '\n';
    // Cleared after each line, because a stream left in a failed state would refuse the lines that
    // follow.
    session.log->clear();
  }
  session.log->flush();
  session.log->clear();
}

void flush_host_log(MissionSession& session) {
  game::ScriptHost* host = running_host(session);
  if (!host || host->log.empty()) return;
  std::vector<std::string> lines = std::move(host->log);
  // A moved-from vector has no promised contents, so it is cleared to keep lines from being
  // written twice. The queue empties even when no log is open.
  host->log.clear();
  write_mission_log(session, lines);
}

std::string format_objectives_text(const MissionSession& session, std::string_view text) {
  return game::gui::format_text_lines(text, session.strings);
}

}  // namespace kq::alpha::mission
