#include "kq-game/host/host_context.hpp"

namespace kq::game {

void push_request(HostContext& host, ScriptRequest request) {
  host.requests.push_back(std::move(request));
}

std::vector<ScriptRequest> take_requests(HostContext& host) {
  return std::exchange(host.requests, {});
}

void insert_script_object(HostContext& host, std::uint32_t guid, ObjectRecord record) {
  host.objects[guid] = std::move(record);
}

}  // namespace kq::game
