#pragma once
// The cheat actions' view of the mission session and its scripts.
#include "kq-alpha/mission/mission_session.hpp"
#include "kq-alpha/overlay/cheat_actions.hpp"

namespace kq::alpha {

class SessionCheats final : public CheatScripts {
 public:
  explicit SessionCheats(mission::MissionSession& session) : session_(session) {}
  bool host_running() override;
  bool stock_or_call_in_support(std::string_view key, bool call_in) override;
  void give_resources(double cash, double fuel, std::string_view source) override;
  std::vector<std::array<float, 3>> objective_markers() override;

 private:
  mission::MissionSession& session_;
};

}  // namespace kq::alpha
