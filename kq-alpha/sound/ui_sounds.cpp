/*
 * Plays and stops interface sounds by name and hands the scripts' bus and reverb requests to the
 * mixer. A name is hashed and found in the loaded table, which leads to an index into the loaded
 * sounds and then to a voice on the Ui bus. Looped voices are remembered in state.ui_loops under
 * the lower-cased name, so that a later stop or replay can find them. Gains, ramps and reverb
 * values pass finite_value before they reach the mixer, and direct mixer calls are made under its
 * lock.
 */
#include "kq-alpha/sound/ui_sounds.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/float_text.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::sound {
namespace {

std::string plain(float v) { return kq::float_display(v); }

// The reverb's values that reach the mixer, by name; the unused ones are carried only.
bool finite_preset(const engine::ReverbPreset& p) {
  const std::pair<float, std::string_view> values[] = {{p.room, "room"},
                                                       {p.room_hf, "room_hf"},
                                                       {p.decay_time, "decay_time"},
                                                       {p.decay_hf_ratio, "decay_hf_ratio"},
                                                       {p.reflections, "reflections"},
                                                       {p.reflections_delay, "reflections_delay"},
                                                       {p.reverb, "reverb"},
                                                       {p.reverb_delay, "reverb_delay"},
                                                       {p.hf_reference, "hf_reference"}};
  bool ok = true;
  // The loop goes on after a bad value so that each one is logged; a single one is enough to
  // refuse the preset.
  for (const auto& [v, name] : values) {
    if (!finite_value(v, kq::format("reverb {}'s {}", p.name, name))) ok = false;
  }
  return ok;
}

}  // namespace

std::optional<std::uint32_t> own_table_variant(const assets::SoundSlot& sound,
                                               std::uint32_t table_id) {
  // The first number of a triple is compared with the table's id and the second is the answer; the
  // first match wins. With triples starting {7, 3} and {9, 4}, table 9 gives 4.
  for (const auto& v : sound.triples) {
    if (v[0] == table_id) return v[1];
  }
  return std::nullopt;
}

bool index_marks_loop(const assets::SoundDefinitions& table, std::uint32_t key) {
  const assets::SoundIndexEntry* e = assets::find_bank_entry(table, key);
  // The integer's bits are read as a float: 0xbf800000 is -1.0 and marks a loop. Zero, negative
  // zero and NaN do not, nor does a key without an entry.
  return e && std::bit_cast<float>(e->value8) < 0.0f;
}

void receive_ui_sounds(SoundState& state) {
  if (!state.ui_receiver) return;
  // This does not wait. Once the one message is in, the receiver is dropped and later calls return
  // at the top.
  if (auto got = state.ui_receiver->try_recv()) {
    state.ui_sounds = std::move(*got);
    state.ui_receiver.reset();
  }
}

void play_ui_sound(SoundState& state, std::string_view name) {
  receive_ui_sounds(state);
  const std::uint32_t key = assets::hash_name(name);
  const assets::SoundSlot* record = nullptr;
  std::optional<std::uint32_t> index;
  if (state.ui_sounds && state.ui_sounds->ui) {
    record = assets::find_sound_by_hash(*state.ui_sounds->ui, key);
    if (record) index = own_table_variant(*record, state.ui_sounds->ui->file_id);
  }
  // An index exists only if both the table and the record were found, so the code below reads them
  // without further checks. A request made before the sounds have arrived ends here too: it is
  // logged and dropped, not queued.
  if (!index || *index >= state.ui_sounds->sounds.size()) {
    kq::log_line(kq::format("ui sound: {} not found", name));
    return;
  }
  const bool looped = index_marks_loop(*state.ui_sounds->ui, key);
  // The record's bits are read as a float and held to 0 to 2, so a stored 3.0 plays at 2.0. A
  // value that is not finite gives gain 0: the voice still starts, but silently.
  const float gain =
      finite_value(std::bit_cast<float>(record->value16), kq::format("ui sound {}'s gain", name))
          .transform([](float g) { return std::clamp(g, 0.0f, 2.0f); })
          .value_or(0.0f);
  const engine::PcmSound& sound = state.ui_sounds->sounds[*index];
  kq::log_line(kq::format("ui sound: {} ({:.2} s{})", name, engine::sound_duration(sound),
                          looped ? ", looped" : ""));
  engine::VoiceParams p;
  p.sound = sound;
  p.gain = gain;
  p.looping = looped;
  p.bus = engine::SoundBus::Ui;
  const std::uint64_t id = start_sound_voice(state, std::move(p));
  if (!looped) return;
  // One loop is kept per name. If the name is already playing, the new voice takes over the entry
  // and the old one is stopped, since its id would otherwise be lost and nothing could stop it by
  // name. Sounds that are not looped never get here, so stop_ui_sound cannot end them.
  const auto [it, fresh] = state.ui_loops.try_emplace(kq::ascii_lower(name), id);
  if (!fresh) {
    const std::uint64_t old = std::exchange(it->second, id);
    stop_sound_voice(state, old);
  }
}

void stop_ui_sound(SoundState& state, std::string_view name) {
  const auto it = state.ui_loops.find(kq::ascii_lower(name));
  // Unknown names, and sounds that were never looped, are ignored without a log line.
  if (it == state.ui_loops.end()) return;
  const std::uint64_t id = it->second;
  state.ui_loops.erase(it);
  kq::log_line(kq::format("ui sound: {} stopped", name));
  stop_sound_voice(state, id);
}

void apply_mixer_command(SoundState& state, const MixerCommand& c) {
  const bool pitch = c.kind == MixerCommandKind::Pitch;
  const std::string_view word = pitch ? "pitch" : "fade";
  const auto what = [&](std::string_view field) {
    return kq::format("the {} of a {} command on {} sounds", field, word, c.bus);
  };
  // The time is checked only if the value passed, so a command with both bad logs just the value.
  // Either one drops the whole command.
  if (!finite_value(c.value, what("value")) || !finite_value(c.seconds, what("time"))) return;
  kq::log_line(kq::format("{} sounds {} to {:.2} over {:.2} s", c.bus, word, c.value, c.seconds));
  std::lock_guard lock(state.mixer->lock);
  if (pitch) {
    engine::set_bus_pitch(state.mixer->mixer, c.bus, c.value, c.seconds);
  } else {
    engine::set_mixer_param(state.mixer->mixer, c.bus, c.value, c.seconds);
  }
}

void set_reverb_environment(SoundState& state, const std::optional<engine::ReverbPreset>& preset) {
  if (preset) {
    // A refused preset leaves the current reverb in place rather than turning it off.
    if (!finite_preset(*preset)) return;
    const engine::ReverbPreset& p = *preset;
    kq::log_line(
        kq::format("sound: reverb {} (room {} mB, decay {} s, reflections {} mB at {} s, reverb {} "
                   "mB {} s later)",
                   p.name, plain(p.room), plain(p.decay_time), plain(p.reflections),
                   plain(p.reflections_delay), plain(p.reverb), plain(p.reverb_delay)));
  } else {
    kq::log_line("sound: reverb off");
  }
  std::lock_guard lock(state.mixer->lock);
  engine::set_mixer_reverb(state.mixer->mixer, preset);
}

}  // namespace kq::alpha::sound
