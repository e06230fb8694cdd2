#include "kq-alpha/gamehud/hud_thread_request.hpp"

#include <iterator>
#include <utility>

namespace kq::alpha::gamehud {

namespace {

template <class T>
void append(std::vector<T>& to, std::vector<T>&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

void fold_request(HudRequest& pending, HudRequest&& newer) {
  const double time = pending.frame_time + newer.frame_time;
  // Lists are taken out of both first so that the plain values can be moved over whole. The
  // keyboard table is a state, not a list of events: the newer one stands, as a plain value.
  auto gui_calls = std::move(pending.gui_calls);
  auto hud_calls = std::move(pending.hud_calls);
  auto presses = std::move(pending.controller_presses);
  auto texts = std::move(pending.host_texts);
  auto keys = std::move(pending.key_events);
  auto captured = std::move(pending.captured_inputs);
  auto buttons = std::move(pending.mouse.buttons);
  auto damage = std::move(pending.values.damage);
  auto messages = std::move(pending.values.messages);
  auto prompts = std::move(pending.values.prompts);
  append(gui_calls, std::move(newer.gui_calls));
  append(hud_calls, std::move(newer.hud_calls));
  append(presses, std::move(newer.controller_presses));
  append(texts, std::move(newer.host_texts));
  append(keys, std::move(newer.key_events));
  append(captured, std::move(newer.captured_inputs));
  append(buttons, std::move(newer.mouse.buttons));
  append(damage, std::move(newer.values.damage));
  append(messages, std::move(newer.values.messages));
  pending = std::move(newer);
  pending.frame_time = time;
  pending.gui_calls = std::move(gui_calls);
  pending.hud_calls = std::move(hud_calls);
  pending.controller_presses = std::move(presses);
  pending.host_texts = std::move(texts);
  pending.key_events = std::move(keys);
  pending.captured_inputs = std::move(captured);
  pending.mouse.buttons = std::move(buttons);
  pending.values.damage = std::move(damage);
  pending.values.messages = std::move(messages);
  if (!pending.values.prompts) pending.values.prompts = std::move(prompts);
}

}  // namespace kq::alpha::gamehud
