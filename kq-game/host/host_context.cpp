/*
 * Guards the shared host context against a second native entering it, and gives small accesses to
 * its spawn records, request queue and object table.
 */
#include "kq-game/host/host_context.hpp"

#include "kq-core/fatal.hpp"

namespace kq::game {

HostBorrow::HostBorrow(HostContext& host) : host_(host) {
  if (host_.in_use)
    fatal_stop("script host: a native entered while another holds the host context");
  host_.in_use = true;
}

std::optional<Position> hardpoint_point(const HostContext& host, std::uint32_t guid,
                                        std::uint32_t name_hash) {
  auto it = host.mission.spawned.find({guid, name_hash});
  if (it == host.mission.spawned.end()) return std::nullopt;
  return it->second.position;
}

void push_request(HostContext& host, ScriptRequest request) {
  host.requests.push_back(std::move(request));
}

std::vector<ScriptRequest> take_requests(HostContext& host) {
  // The exchange leaves the queue empty, so each request is handed out once, in push order.
  return std::exchange(host.requests, {});
}

void insert_script_object(HostContext& host, std::uint32_t guid, ObjectRecord record) {
  // A record already under the guid is replaced whole.
  host.objects[guid] = std::move(record);
}

}  // namespace kq::game
