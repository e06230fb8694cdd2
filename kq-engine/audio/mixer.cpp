#include "kq-engine/audio/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"

namespace kq::engine {
namespace {

constexpr std::array<std::string_view, kBusCount> kBusNames = {"World", "Chatter", "Music", "Vo",
                                                               "Ui"};

std::size_t slot(SoundBus bus) {
  return std::min<std::size_t>(static_cast<std::size_t>(bus), kBusCount - 1);
}

// Non-finite values never enter the mixer: one NaN reaches every later sample through the
// reverb's feedback. A voice's broken gain is silence, its broken pitch plays at 1; a broken
// volume or ramp target leaves the setting as it was.
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
bool finite_point(const SoundPoint& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

void set_ramp(ParamRamp& ramp, float target, float seconds) {
  if (!std::isfinite(target)) return;
  ramp.target = target;
  ramp.rate =
      seconds > 0.001f ? std::fabs(target - ramp.current) / seconds : ParamRamp::kInstantRate;
}

Voice* first_voice(Mixer& m, std::uint64_t id) {
  for (auto& v : m.voices) {
    if (v.id == id) return &v;
  }
  return nullptr;
}

// The loudness a stolen voice is chosen by: its louder channel, a NaN one not counting.
float loudness(const Mixer& m, const Voice& v) {
  const auto [l, r] = voice_gain_pan(m, v);
  return nan_max(l, r);
}

// The frame at `idx` and the one after it of a voice, per channel, on the unit scale. Both lie
// inside the samples: idx and next are below the frame count.
template <bool Stereo>
struct FramePair {
  float cur_l, cur_r, next_l, next_r;
};

template <bool Stereo>
[[gnu::always_inline]] inline FramePair<Stereo> read_frames(const std::int16_t* s, std::uint64_t c,
                                                            std::uint64_t idx, std::uint64_t next) {
  constexpr float scale = 1.0f / 32768.0f;
  if constexpr (Stereo) {
    return {s[idx * c] * scale, s[idx * c + 1] * scale, s[next * c] * scale,
            s[next * c + 1] * scale};
  } else {
    const float a = s[idx * c] * scale;
    const float b = s[next * c] * scale;
    return {a, a, b, b};
  }
}

constexpr std::size_t kRampFrames = 64;

// A block's gains per frame: the first `ramp_end` frames step from the last block's gains toward
// the target one frame at a time (interleaved left, right), the rest hold the ramp's last value.
struct BlockGains {
  std::array<float, 2 * kRampFrames> ramp;
  std::array<float, 2> held;
  std::size_t ramp_end = 0;
};

BlockGains block_gains(std::pair<float, float> last, std::pair<float, float> target,
                       std::size_t frames) {
  const std::size_t ramp_frames = std::min(frames, kRampFrames);
  const float ramp = static_cast<float>(ramp_frames);
  const float inc_l = (target.first - last.first) / ramp;
  const float inc_r = (target.second - last.second) / ramp;
  float gain_l = last.first;
  float gain_r = last.second;
  BlockGains g;
  if (inc_l == 0.0f && inc_r == 0.0f) {
    // Adding a zero changes a value at most once (only -0 + +0 does, giving +0), so a still
    // voice's every frame has the gain of its first addition and no ramp is stored.
    g.held = {gain_l + inc_l, gain_r + inc_r};
    return g;
  }
  for (std::size_t k = 0; k < ramp_frames; ++k) {
    gain_l += inc_l;
    gain_r += inc_r;
    g.ramp[2 * k] = gain_l;
    g.ramp[2 * k + 1] = gain_r;
  }
  g.held = {gain_l, gain_r};
  g.ramp_end = ramp_frames;
  return g;
}

// `n` frames from `pos` that neither reach the last frame nor wrap, added into `out` (two values
// a frame) and `send` (one); `g` is two gains a frame when Ramp, else the one pair for all.
template <bool Stereo, bool Send, bool Ramp>
double mix_run_frames(const std::int16_t* s, std::uint64_t c, double pos, double step,
                      const float* g, float* out, float* send, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    const auto whole = static_cast<std::int64_t>(pos);
    const auto idx = static_cast<std::uint64_t>(whole);
    const FramePair<Stereo> f = read_frames<Stereo>(s, c, idx, idx + 1);
    const float frac = static_cast<float>(pos - static_cast<double>(whole));
    const float gain_l = Ramp ? g[2 * k] : g[0];
    const float gain_r = Ramp ? g[2 * k + 1] : g[1];
    const float a = (f.cur_l + (f.next_l - f.cur_l) * frac) * gain_l;
    const float b = (f.cur_r + (f.next_r - f.cur_r) * frac) * gain_r;
    out[2 * k] += a;
    out[2 * k + 1] += b;
    if constexpr (Send) send[k] += (a + b) * 0.5f;
    pos += step;
  }
  return pos;
}

#if defined(__SSE2__)
// The same, four frames at a time with the same operations lane by lane: the positions still
// add up one frame after another, and each sum into `out` and `send` is the scalar one. Only for
// mono (c 1) and stereo (c 2) sounds whose frame indices fit in 32 bits.
template <bool Stereo, bool Send, bool Ramp>
double mix_run_frames_sse(const std::int16_t* s, double pos, double step, const float* g,
                          float* out, float* send, std::size_t n) {
  const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 held = _mm_setr_ps(g[0], g[1], g[0], g[1]);
  // A frame's samples and the next frame's: four for stereo, two for mono.
  auto load_pair = [s](std::int32_t idx) {
    if constexpr (Stereo) {
      return _mm_loadl_epi64(
          reinterpret_cast<const __m128i*>(s + 2 * static_cast<std::size_t>(idx)));
    } else {
      std::int32_t two;
      std::memcpy(&two, s + idx, sizeof two);
      return _mm_cvtsi32_si128(two);
    }
  };
  for (std::size_t k = 0; k + 4 <= n; k += 4) {
    const double p1 = pos + step, p2 = p1 + step, p3 = p2 + step;
    const __m128d pa = _mm_setr_pd(pos, p1), pb = _mm_setr_pd(p2, p3);
    pos = p3 + step;
    const __m128i wa = _mm_cvttpd_epi32(pa), wb = _mm_cvttpd_epi32(pb);
    const __m128 fa = _mm_cvtpd_ps(_mm_sub_pd(pa, _mm_cvtepi32_pd(wa)));
    const __m128 fb = _mm_cvtpd_ps(_mm_sub_pd(pb, _mm_cvtepi32_pd(wb)));
    const __m128i q0 = load_pair(_mm_cvtsi128_si32(wa));
    const __m128i q1 = load_pair(_mm_cvtsi128_si32(_mm_shuffle_epi32(wa, 1)));
    const __m128i q2 = load_pair(_mm_cvtsi128_si32(wb));
    const __m128i q3 = load_pair(_mm_cvtsi128_si32(_mm_shuffle_epi32(wb, 1)));
    float* const o = out + 2 * k;
    __m128 left, right;  // four frames' values before the sums, per channel
    if constexpr (Stereo) {
      // Lanes left, right, left, right of two frames.
      auto two_frames = [&](__m128i qa, __m128i qb, __m128 f2, __m128 gains) {
        const __m128i u = _mm_unpacklo_epi32(qa, qb);  // cur a, cur b, next a, next b
        const __m128 cur =
            _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(u, u), 16)), scale);
        const __m128 next =
            _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(u, u), 16)), scale);
        const __m128 frac = _mm_unpacklo_ps(f2, f2);
        return _mm_mul_ps(_mm_add_ps(cur, _mm_mul_ps(_mm_sub_ps(next, cur), frac)), gains);
      };
      const __m128 v01 = two_frames(q0, q1, fa, Ramp ? _mm_loadu_ps(g + 2 * k) : held);
      const __m128 v23 = two_frames(q2, q3, fb, Ramp ? _mm_loadu_ps(g + 2 * k + 4) : held);
      _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), v01));
      _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), v23));
      left = _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(2, 0, 2, 0));
      right = _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(3, 1, 3, 1));
    } else {
      // Each lane holds a frame's sample in its low half and the next frame's in its high half.
      const __m128i u = _mm_unpacklo_epi64(_mm_unpacklo_epi32(q0, q1), _mm_unpacklo_epi32(q2, q3));
      const __m128 cur =
          _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(u, 16), 16)), scale);
      const __m128 next = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(u, 16)), scale);
      const __m128 mid = _mm_add_ps(cur, _mm_mul_ps(_mm_sub_ps(next, cur), _mm_movelh_ps(fa, fb)));
      __m128 gain_l = _mm_set1_ps(g[0]), gain_r = _mm_set1_ps(g[1]);
      if constexpr (Ramp) {
        const __m128 ga = _mm_loadu_ps(g + 2 * k), gb = _mm_loadu_ps(g + 2 * k + 4);
        gain_l = _mm_shuffle_ps(ga, gb, _MM_SHUFFLE(2, 0, 2, 0));
        gain_r = _mm_shuffle_ps(ga, gb, _MM_SHUFFLE(3, 1, 3, 1));
      }
      left = _mm_mul_ps(mid, gain_l);
      right = _mm_mul_ps(mid, gain_r);
      _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_unpacklo_ps(left, right)));
      _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_unpackhi_ps(left, right)));
    }
    if constexpr (Send) {
      _mm_storeu_ps(send + k,
                    _mm_add_ps(_mm_loadu_ps(send + k), _mm_mul_ps(_mm_add_ps(left, right), half)));
    }
  }
  const std::size_t done = n & ~std::size_t{3};
  return mix_run_frames<Stereo, Send, Ramp>(s, Stereo ? 2 : 1, pos, step, Ramp ? g + 2 * done : g,
                                            out + 2 * done, Send ? send + done : send, n - done);
}
#endif

template <bool Stereo, bool Send, bool Ramp>
double mix_run(const std::int16_t* s, std::uint64_t c, [[maybe_unused]] std::uint64_t frame_total,
               double pos, double step, const float* g, float* out, float* send, std::size_t n) {
#if defined(__SSE2__)
  if (c == (Stereo ? 2 : 1) && frame_total <= std::numeric_limits<std::int32_t>::max())
    return mix_run_frames_sse<Stereo, Send, Ramp>(s, pos, step, g, out, send, n);
#endif
  return mix_run_frames<Stereo, Send, Ramp>(s, c, pos, step, g, out, send, n);
}

// Stepwise: every frame takes the general step, the rule the runs are checked against.
template <bool Stereo, bool Send, bool Stepwise>
void mix_frames(Voice& v, std::pair<float, float> target, double step, std::span<float> out,
                std::span<float> send, std::size_t frames) {
  const std::int16_t* s = v.sound.data().data();
  const std::uint64_t c = v.sound.channel_count();
  const std::uint64_t frame_total = v.sound.sample_count() / c;
  const BlockGains gains = block_gains(v.last_gains, target, frames);
  const double total = static_cast<double>(frame_total);
  const bool looping = v.looping;
  float* const send_at = Send ? send.data() : nullptr;
  double pos = v.position_frames;
  for (std::size_t i = 0; i < frames; ++i) {
    // A run of frames that cannot reach the last frame needs neither the end checks nor the
    // wrap; it does the same arithmetic as the general step below. The run stops a frame
    // short, far more than the rounding of the position sums can drift.
    if (!Stepwise && pos >= 0.0 && step > 0.0) {
      const double room = (total - 1.0 - pos) / step;
      if (room > 3.0) {
        const std::size_t run =
            std::min<std::size_t>(frames - i, static_cast<std::size_t>(std::min(room, 1e9)) - 2);
        const std::size_t end = i + run;
        if (i < gains.ramp_end) {
          const std::size_t ramped = std::min(end, gains.ramp_end) - i;
          pos =
              mix_run<Stereo, Send, true>(s, c, frame_total, pos, step, gains.ramp.data() + 2 * i,
                                          out.data() + 2 * i, Send ? send_at + i : nullptr, ramped);
          i += ramped;
        }
        pos =
            mix_run<Stereo, Send, false>(s, c, frame_total, pos, step, gains.held.data(),
                                         out.data() + 2 * i, Send ? send_at + i : nullptr, end - i);
        i = end;
        if (i >= frames) break;
      }
    }
    if (!(pos < total)) {
      if (!looping) break;
      pos = std::fmod(pos, total);
    }
    // Here pos < total, so idx is a frame of the sound; a NaN or negative position reads frame 0.
    // Signed conversions: the unsigned ones cost a branch each way on x86-64, and the frame
    // count stays far below 2^63.
    const std::int64_t whole =
        pos >= 0.0 ? static_cast<std::int64_t>(pos) : sat_cast<std::uint32_t>(pos);
    const auto idx = static_cast<std::uint64_t>(whole);
    const std::uint64_t next = idx + 1 < frame_total ? idx + 1 : (looping ? 0 : idx);
    const FramePair<Stereo> f = read_frames<Stereo>(s, c, idx, next);
    const float frac = static_cast<float>(pos - static_cast<double>(whole));
    const float left = f.cur_l + (f.next_l - f.cur_l) * frac;
    const float right = f.cur_r + (f.next_r - f.cur_r) * frac;
    const bool ramping = i < gains.ramp_end;
    const float a = left * (ramping ? gains.ramp[2 * i] : gains.held[0]);
    const float b = right * (ramping ? gains.ramp[2 * i + 1] : gains.held[1]);
    out[2 * i] += a;
    out[2 * i + 1] += b;
    if constexpr (Send) send[i] += (a + b) * 0.5f;
    pos += step;
  }
  v.position_frames = pos;
}

// Adds one voice into the block. `send` is the reverb send, or empty when the voice has none.
template <bool Stepwise>
void mix_voice(Voice& v, std::pair<float, float> target, float bus_pitch, std::uint32_t mixer_rate,
               std::span<float> out, std::span<float> send, std::size_t frames) {
  const std::uint64_t c = v.sound.channel_count();
  if (v.sound.sample_count() / c == 0) {
    v.position_frames = std::numeric_limits<double>::max();
    return;
  }
  // A huge pitch times the bus pitch can overflow f32; held at the largest finite rate it plays
  // as any step past the sound's length does, where an infinite step makes a loop's wrapped
  // position NaN and the reverb's feedback carries that into every later sample.
  const float rate =
      std::min(nan_max(v.pitch, 0.01f) * bus_pitch, std::numeric_limits<float>::max());
  const double step = static_cast<double>(rate) *
                      (static_cast<double>(v.sound.sample_rate) / static_cast<double>(mixer_rate));
  const bool stereo = c >= 2;
  if (send.empty()) {
    stereo ? mix_frames<true, false, Stepwise>(v, target, step, out, send, frames)
           : mix_frames<false, false, Stepwise>(v, target, step, out, send, frames);
  } else {
    stereo ? mix_frames<true, true, Stepwise>(v, target, step, out, send, frames)
           : mix_frames<false, true, Stepwise>(v, target, step, out, send, frames);
  }
}

template <bool Stepwise>
void render_block(Mixer& m, std::span<float> out) {
  if (out.empty()) return;
  std::fill(out.begin(), out.end(), 0.0f);
  if (out.size() < 2) return;
  const std::size_t frames = out.size() / 2;

  const float block_seconds = static_cast<float>(frames) / static_cast<float>(m.sample_rate);
  for (auto* ramps : {&m.bus_volume, &m.bus_pitch}) {
    for (ParamRamp& r : *ramps) {
      const float step = block_seconds * r.rate;
      r.current += std::clamp(r.target - r.current, -step, step);
    }
  }
  std::array<float, kBusCount> pitch{};
  for (std::size_t b = 0; b < kBusCount; ++b) pitch[b] = m.bus_pitch[b].current;

  auto& targets = m.target_gains;
  targets.clear();
  for (const Voice& v : m.voices) targets.push_back(voice_gain_pan(m, v));

  if (m.reverb) m.reverb_send.assign(frames, 0.0f);

  for (std::size_t i = 0; i < m.voices.size(); ++i) {
    Voice& v = m.voices[i];
    const bool sends =
        m.reverb && v.position && (v.bus == SoundBus::World || v.bus == SoundBus::Chatter);
    mix_voice<Stepwise>(v, targets[i], pitch[slot(v.bus)], m.sample_rate, out,
                        sends ? std::span<float>(m.reverb_send) : std::span<float>(), frames);
    v.last_gains = targets[i];
  }
  retain_live_voices(m.voices);

  if (m.reverb) {
    const std::size_t n = std::min(frames, m.reverb_send.size());
    if constexpr (Stepwise) {
      for (std::size_t i = 0; i < n; ++i) {
        const auto [l, r] = reverb_process(*m.reverb, m.reverb_send[i]);
        out[2 * i] += l;
        out[2 * i + 1] += r;
      }
    } else {
      reverb_process_block(*m.reverb, std::span<const float>(m.reverb_send).first(n), out);
    }
  }
  for (float& s : out) s = std::clamp(s, -1.0f, 1.0f);
}

}  // namespace

std::string_view sound_bus_name(SoundBus bus) { return kBusNames[slot(bus)]; }
void display_fmt(std::string& out, SoundBus bus) { out += sound_bus_name(bus); }
void debug_fmt(DebugFormatter& f, SoundBus bus) { f.unit(sound_bus_name(bus)); }

std::optional<SoundBus> parse_bus_name(std::string_view name) {
  const std::string lower = ascii_lower(name);
  if (lower == "non_ui") return SoundBus::World;
  if (lower == "chatter") return SoundBus::Chatter;
  if (lower == "music") return SoundBus::Music;
  if (lower == "vo") return SoundBus::Vo;
  if (lower == "ui") return SoundBus::Ui;
  return std::nullopt;
}

Mixer new_mixer(std::uint32_t sample_rate) {
  Mixer m;
  m.sample_rate = std::max<std::uint32_t>(sample_rate, 1);
  return m;
}

SharedMixer make_shared_mixer(std::uint32_t sample_rate) {
  auto cell = std::make_shared<SharedMixerCell>();
  cell->mixer = new_mixer(sample_rate);
  return cell;
}

std::pair<float, float> voice_gain_pan(const Mixer& m, const Voice& v) {
  const std::size_t b = slot(v.bus);
  const float base = v.gain * m.master_gain * m.bus_volume[b].current * m.category_volume[b];
  if (!v.position) return std::isfinite(base) ? std::pair{base, base} : std::pair{0.0f, 0.0f};
  const SoundPoint delta{(*v.position)[0] - m.listener_position[0],
                   (*v.position)[1] - m.listener_position[1],
                   (*v.position)[2] - m.listener_position[2]};
  const float d = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
  float attenuation = 0.0f;
  if (!(d >= v.max_distance)) {
    attenuation = std::clamp((v.max_distance - d) / (0.2f * v.max_distance), 0.0f, 1.0f) *
                  (v.min_distance / nan_max(d, v.min_distance));
  }
  const float g = base * attenuation;
  float angle = std::numbers::pi_v<float> / 4.0f;
  if (d > 0.001f) {
    const float dot = delta[0] * m.listener_right[0] + delta[1] * m.listener_right[1] +
                      delta[2] * m.listener_right[2];
    const float c = std::clamp(dot / d, -1.0f, 1.0f);
    angle = (c * 0.8f + 1.0f) * std::numbers::pi_v<float> / 4.0f;
  }
  const float root2 = std::numbers::sqrt2_v<float>;
  // A non-finite gain counts as silence: one NaN voice would otherwise spoil every block's sum.
  const float l = std::cos(angle) * g * root2, r = std::sin(angle) * g * root2;
  return {std::isfinite(l) ? l : 0.0f, std::isfinite(r) ? r : 0.0f};
}

std::uint64_t start_voice(Mixer& m, VoiceParams params) {
  const std::uint64_t id = m.next_id++;
  if (m.voices.size() >= m.voice_cap) {
    std::optional<std::size_t> victim;
    float quietest = 0.0f;
    for (std::size_t i = 0; i < m.voices.size(); ++i) {
      if (m.voices[i].looping) continue;
      const float l = loudness(m, m.voices[i]);
      if (!victim || total_cmp(l, quietest) < 0) {
        victim = i;
        quietest = l;
      }
    }
    // When every voice loops nothing is stolen and the list grows past the cap.
    if (victim) {
      if (*victim + 1 != m.voices.size()) m.voices[*victim] = std::move(m.voices.back());
      m.voices.pop_back();
    }
  }
  Voice v;
  static_cast<VoiceParams&>(v) = std::move(params);
  v.gain = finite_or(v.gain, 0.0f);
  v.pitch = finite_or(v.pitch, 1.0f);
  v.min_distance = finite_or(v.min_distance, VoiceParams{}.min_distance);
  v.max_distance = finite_or(v.max_distance, VoiceParams{}.max_distance);
  if (v.position && !finite_point(*v.position)) v.gain = 0.0f;
  v.id = id;
  m.voices.push_back(std::move(v));
  return id;
}

void stop_voice(Mixer& m, std::uint64_t id) {
  std::erase_if(m.voices, [id](const Voice& v) { return v.id == id; });
}

bool voice_list_has_id(const Mixer& m, std::uint64_t id) {
  return std::any_of(m.voices.begin(), m.voices.end(), [id](const Voice& v) { return v.id == id; });
}

void set_voice_position(Mixer& m, std::uint64_t id, const SoundPoint& point) {
  if (!finite_point(point)) return;
  if (Voice* v = first_voice(m, id)) v->position = point;
}
void set_voice_gain(Mixer& m, std::uint64_t id, float gain) {
  if (Voice* v = first_voice(m, id)) v->gain = finite_or(gain, 0.0f);
}
void set_voice_pitch(Mixer& m, std::uint64_t id, float pitch) {
  if (Voice* v = first_voice(m, id)) v->pitch = finite_or(pitch, 1.0f);
}

void set_mixer_param(Mixer& m, SoundBus bus, float target, float seconds) {
  set_ramp(m.bus_volume[slot(bus)], std::clamp(target, 0.0f, 1.0f), seconds);
}
void set_bus_pitch(Mixer& m, SoundBus bus, float target, float seconds) {
  set_ramp(m.bus_pitch[slot(bus)], std::clamp(target, 0.05f, 4.0f), seconds);
}
void set_category_volume(Mixer& m, SoundBus bus, float volume) {
  if (!std::isfinite(volume)) return;
  m.category_volume[slot(bus)] = std::clamp(volume, 0.0f, 1.0f);
}

void set_mixer_reverb(Mixer& m, std::optional<ReverbPreset> preset) {
  if (preset) {
    m.reverb = build_reverb(std::move(*preset), m.sample_rate);
  } else {
    m.reverb.reset();
    m.reverb_send.clear();
  }
}

void retain_live_voices(std::vector<Voice>& voices) {
  std::erase_if(voices, [](const Voice& v) {
    return !v.looping && !(v.position_frames < static_cast<double>(sound_frame_count(v.sound)));
  });
}

void mix_block(Mixer& m, std::span<float> out) { render_block<false>(m, out); }
void mix_block_stepwise(Mixer& m, std::span<float> out) { render_block<true>(m, out); }

void apply_volumes(SharedMixerCell& shared, float sfx_volume, float music_volume,
                   float dialog_volume) {
  std::lock_guard lock(shared.lock);
  Mixer& m = shared.mixer;
  set_category_volume(m, SoundBus::World, sfx_volume / 100.0f);
  set_category_volume(m, SoundBus::Chatter, sfx_volume / 100.0f);
  set_category_volume(m, SoundBus::Ui, sfx_volume / 100.0f);
  set_category_volume(m, SoundBus::Music, music_volume / 100.0f);
  set_category_volume(m, SoundBus::Vo, dialog_volume / 100.0f);
}

bool mixer_has_voice(SharedMixerCell& shared, std::uint64_t id) {
  std::lock_guard lock(shared.lock);
  return voice_list_has_id(shared.mixer, id);
}

}  // namespace kq::engine
