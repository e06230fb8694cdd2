// Subdue and carry: the context actions she takes on knocked-down people, a carried person on
// her shoulder, and loading one into an extraction helicopter next to her.
#include <cmath>
#include <numbers>

#include "kq-alpha/mission/world_updates.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-game/mission/host_notices.hpp"
#include "kq-game/mission/host_queries.hpp"

namespace kq::alpha::mission {
namespace {

// People move through the state field of their records: an accepted Subdue choice sets 3, Carry
// needs 4 and sets 5. Once she carries someone, the per-step function pins the body to her, hands
// it over to a helicopter within reach, and tells the scripts whether she is carrying anyone.
constexpr float kExtractionReach = 8.0f;
constexpr std::uint8_t kSubduing = 3, kSubdued = 4, kCarried = 5;

}  // namespace

// The slot is emptied before anything else, so one choice acts once. The person's state must fit
// the item's text: Carry on someone still in state 3 changes nobody, yet the value history is
// recorded.
void context_action_taken(game::ScriptHost& host, MissionWorld& world) {
  auto& slot = world.queues().context_action;
  if (!slot) return;
  const Guid guid = *slot;
  slot.reset();
  const std::string text = game::map_item_text(host, guid).value_or("");
  game::record_value_history(host, guid);
  for (PersonRecord& p : world.people()) {
    if (p.guid != guid) continue;
    if (ascii_iequals(text, "[ContextAction.Subdue]") && p.state <= 1) {
      p.state = kSubduing;
      p.subdue_clock = 1.0f;
      log_line(kq::format("mission: she subdues {:#x}", guid));
    } else if (ascii_iequals(text, "[ContextAction.Carry]") && p.state == kSubdued) {
      p.state = kCarried;
      log_line(kq::format("mission: she picks {:#x} up", guid));
    }
    return;
  }
}

void carried_and_extraction(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  const HeroRecord& her = world.hero();
  if (her.present) {
    const float h = her.heading;
    for (PersonRecord& p : world.people()) {
      if (p.state != kCarried) continue;
      // At heading 0 she faces +z, so the body lies 0.25 towards +x and 1.3 above her position;
      // the added pi turns it to face backwards.
      p.position = {her.position[0] + std::cos(h) * 0.25f, her.position[1] + 1.3f,
                    her.position[2] - std::sin(h) * 0.25f};
      p.heading = h + std::numbers::pi_v<float>;
    }
    for (const PersonRecord& p : world.people()) {
      if (p.state != kCarried || !p.guid) continue;
      // Copied because remove_people rewrites the records while p still refers to one.
      const Guid person = *p.guid;
      static const std::uint32_t kHelicopterClass = assets::hash_name("ExtractionHelicopter");
      // The first helicopter found within reach is taken, not the nearest; exactly 8 still counts.
      for (const auto& [heli, record] : host.context->objects) {
        const auto& classes = record.label_hashes;
        if (std::find(classes.begin(), classes.end(), kHelicopterClass) == classes.end() ||
            distance(record.position, her.position) > kExtractionReach)
          continue;
        log_line(kq::format("mission: she loads {:#x} into the extraction helicopter {:#x}", person,
                            heli));
        world.remove_people(person, true);
        world.lists().extracted.insert(person);
        game::set_human_state(host, person, "InVehicle.Subdued");
        game::seat_object(host, person, heli);
        s.human_states[person] = "InVehicle.Subdued";
        break;
      }
      break;
    }
  }
  std::optional<Guid> carried;
  for (const PersonRecord& p : world.people()) {
    if (p.state == kCarried && p.guid) {
      carried = p.guid;
      break;
    }
  }
  // Reported on every call, even when she is not present, with guid 0 for nobody.
  game::set_carrying(host, carried.has_value(), 1, carried.value_or(0));
}

}  // namespace kq::alpha::mission
