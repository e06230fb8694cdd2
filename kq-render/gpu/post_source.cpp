// The post chain's one WGSL program: a full-screen triangle and the fragment entry points of
// its passes (bloom, exposure measurement and adaptation, the game's blur levels, composite).
#include "kq-render/gpu/shader.hpp"

namespace kq::render {

// Returns one program for all post passes. vs_screen covers the screen with a single triangle made
// from the vertex index: 0, 1 and 2 give uv (0,0), (2,0) and (0,2). The uniform is eight vec4, 128
// bytes, and the C++ record must keep that order. tone.w picks the mode: up to 0.5 the plain tone
// curve, above it the game's, above 1.5 the game's with a logarithmic average. fs_log_luminance
// and fs_adapt must branch alike, since one encodes what the other decodes; in plain mode the
// adapted value stays a logarithm until exposure() applies exp.
std::string_view wgsl_post_source() {
  return R"(struct Post {
    params: vec4<f32>,
    grade: vec4<f32>,
    step: vec4<f32>,
    tone: vec4<f32>,
    adapt: vec4<f32>,
    limits: vec4<f32>,
    mono: vec4<f32>,
    blur: vec4<f32>,
};

@group(0) @binding(0) var<uniform> post: Post;
@group(0) @binding(1) var source: texture_2d<f32>;
@group(0) @binding(2) var glow: texture_2d<f32>;
@group(0) @binding(3) var linear: sampler;
@group(0) @binding(4) var adapted: texture_2d<f32>;
@group(0) @binding(5) var extra: texture_2d<f32>;
@group(0) @binding(6) var extra2: texture_2d<f32>;

struct ScreenOut {
    @builtin(position) pos: vec4<f32>,
    @location(0) uv: vec2<f32>,
};

@vertex
fn vs_screen(@builtin(vertex_index) i: u32) -> ScreenOut {
    let u = f32((i << 1u) & 2u);
    let v = f32(i & 2u);
    var out: ScreenOut;
    out.pos = vec4<f32>(2.0 * u - 1.0, 1.0 - 2.0 * v, 0.0, 1.0);
    out.uv = vec2<f32>(u, v);
    return out;
}

fn game_tone_map() -> bool { return post.tone.w > 0.5; }
fn log_average() -> bool { return !game_tone_map() || post.tone.w > 1.5; }
fn game_average() -> bool { return game_tone_map() && !log_average() && post.params.w < 0.0; }

fn to_game(c: vec3<f32>) -> vec3<f32> {
    if (game_tone_map()) {
        return pow(max(c, vec3<f32>(0.0)), vec3<f32>(1.0 / 2.2));
    }
    return c;
}

fn luminance(c: vec3<f32>) -> f32 { return dot(c, vec3<f32>(0.2126, 0.7152, 0.0722)); }
fn luminance601(c: vec3<f32>) -> f32 { return dot(c, vec3<f32>(0.299, 0.587, 0.114)); }

fn adapted_value() -> f32 { return textureLoad(adapted, vec2<i32>(0, 0), 0).r; }

fn exposure() -> f32 {
    if (game_tone_map() || post.adapt.y <= 0.0) {
        return post.params.x;
    }
    let ratio = post.adapt.x / max(exp(adapted_value()), 0.0001);
    return post.params.x * clamp(pow(ratio, post.adapt.y), post.limits.x, post.limits.y);
}

// The inverse of the game's HDR luminance codec.
fn packed(l: f32) -> f32 {
    if (l <= 1.0) {
        return 0.375 * max(l, 0.0);
    }
    return min(0.375 + pow(l - 1.0, 1.0 / 1.85) / 255.0, 1.0);
}

fn hash(x: u32, y: u32, seed: u32) -> f32 {
    var h = x * 1664525u + y * 1013904223u + seed * 2654435761u;
    h = (h ^ (h >> 16u)) * 2246822519u;
    h = (h ^ (h >> 13u)) * 3266489917u;
    h = h ^ (h >> 16u);
    return f32(h) / 4294967295.0;
}

fn grain(p: vec2<f32>) -> f32 {
    if (post.step.z <= 0.0) {
        return 0.0;
    }
    let h = hash(u32(floor(p.x / 2.0)), u32(floor(p.y / 2.0)), u32(post.step.w));
    return (h - 0.5) * 2.0 * post.step.z;
}

fn display_to_linear(c: vec3<f32>) -> vec3<f32> {
    let lo = c / 12.92;
    let hi = pow((c + 0.055) / 1.055, vec3<f32>(2.4));
    return select(hi, lo, c <= vec3<f32>(0.04045));
}

fn at(uv: vec2<f32>, dx: f32, dy: f32) -> vec4<f32> {
    return textureSampleLevel(source, linear, uv + vec2<f32>(dx, dy) * post.step.xy, 0.0);
}

@fragment
fn fs_bright(in: ScreenOut) -> @location(0) vec4<f32> {
    let c = (at(in.uv, -1.0, -1.0) + at(in.uv, 1.0, -1.0) + at(in.uv, -1.0, 1.0) + at(in.uv, 1.0, 1.0)).rgb
        * 0.25 * exposure();
    let l = luminance(c);
    return vec4<f32>(c * max(l - post.params.y, 0.0) / max(l, 0.0001), 1.0);
}

@fragment
fn fs_blur(in: ScreenOut) -> @location(0) vec4<f32> {
    let w = array<f32, 5>(0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);
    var c = at(in.uv, 0.0, 0.0).rgb * w[0];
    for (var i = 1; i < 5; i = i + 1) {
        let k = f32(i);
        c = c + (at(in.uv, k, k).rgb + at(in.uv, -k, -k).rgb) * w[i];
    }
    return vec4<f32>(c, 1.0);
}

@fragment
fn fs_game_down0(in: ScreenOut) -> @location(0) vec4<f32> {
    let e = exposure();
    let s = to_game(at(in.uv, -0.5, -0.5).rgb * e) + to_game(at(in.uv, 0.5, -0.5).rgb * e)
        + to_game(at(in.uv, -0.5, 0.5).rgb * e) + to_game(at(in.uv, 0.5, 0.5).rgb * e);
    return vec4<f32>(pow(max(s * 0.25, vec3<f32>(0.0)), vec3<f32>(2.5)), 1.0);
}

@fragment
fn fs_game_down(in: ScreenOut) -> @location(0) vec4<f32> {
    let s = at(in.uv, -0.5, -0.5).rgb + at(in.uv, 0.5, -0.5).rgb + at(in.uv, -0.5, 0.5).rgb
        + at(in.uv, 0.5, 0.5).rgb;
    return vec4<f32>(s * 0.25, 1.0);
}

@fragment
fn fs_game_blur(in: ScreenOut) -> @location(0) vec4<f32> {
    let w = array<f32, 5>(0.24, 0.15, 0.10, 0.08, 0.05);
    var c = at(in.uv, 0.0, 0.0).rgb * w[0];
    for (var i = 1; i < 5; i = i + 1) {
        let k = f32(i);
        c = c + (at(in.uv, k, k).rgb + at(in.uv, -k, -k).rgb) * w[i];
    }
    return vec4<f32>(c, 1.0);
}

@fragment
fn fs_game_combine(in: ScreenOut) -> @location(0) vec4<f32> {
    let c = 0.6 * textureSampleLevel(source, linear, in.uv, 0.0).rgb
        + 0.3 * textureSampleLevel(glow, linear, in.uv, 0.0).rgb
        + 0.08 * textureSampleLevel(extra, linear, in.uv, 0.0).rgb
        + 0.02 * textureSampleLevel(extra2, linear, in.uv, 0.0).rgb;
    let d = pow(max(c, vec3<f32>(0.0)), vec3<f32>(0.4));
    return vec4<f32>(d, luminance(d));
}

@fragment
fn fs_log_luminance(in: ScreenOut) -> @location(0) vec4<f32> {
    var sum = 0.0;
    var sum2 = 0.0;
    let offsets = array<vec2<f32>, 4>(vec2<f32>(-1.0, -1.0), vec2<f32>(1.0, -1.0),
                                      vec2<f32>(-1.0, 1.0), vec2<f32>(1.0, 1.0));
    for (var i = 0; i < 4; i = i + 1) {
        let c = at(in.uv, offsets[i].x, offsets[i].y).rgb;
        if (game_average()) {
            let l = luminance601(to_game(c));
            sum = sum + log(l + 0.001);
            sum2 = sum2 + pow(clamp(l, 0.0, 50.0), 2.5);
        } else if (log_average()) {
            sum = sum + log(max(luminance(to_game(c)), 0.0001));
        } else if (post.params.w == 0.0) {
            sum = sum + packed(luminance(pow(max(to_game(c), vec3<f32>(0.0)), vec3<f32>(0.4))));
        } else {
            sum = sum + luminance(pow(max(to_game(c), vec3<f32>(0.0)), vec3<f32>(0.4)));
        }
    }
    if (game_average()) {
        return vec4<f32>(sum * 0.25, sum2 * 0.25, 0.0, 1.0);
    }
    return vec4<f32>(sum * 0.25, 0.0, 0.0, 1.0);
}

@fragment
fn fs_reduce(in: ScreenOut) -> @location(0) vec4<f32> {
    let s = at(in.uv, -1.0, -1.0).rg + at(in.uv, 1.0, -1.0).rg + at(in.uv, -1.0, 1.0).rg
        + at(in.uv, 1.0, 1.0).rg;
    return vec4<f32>(s * 0.25, 0.0, 1.0);
}

@fragment
fn fs_adapt(in: ScreenOut) -> @location(0) vec4<f32> {
    let m = textureLoad(source, vec2<i32>(0, 0), 0);
    let now = m.r;
    let second = m.g;
    let before = adapted_value();
    if (!game_tone_map()) {
        return vec4<f32>(mix(before, now, post.adapt.z), 0.0, 0.0, 1.0);
    }
    let low = post.limits.x;
    let high = max(post.limits.y, low * 1.001);
    var l: f32;
    if (game_average()) {
        l = mix(exp(now), pow(max(second, 0.0), 0.4), 0.1);
    } else if (log_average()) {
        l = exp(now);
    } else if (post.params.w == 0.0) {
        l = now;
    } else {
        l = pow(max(now, 0.0), post.params.w);
    }
    l = clamp(l, low, high);
    // A lower limit of 0 or below has no logarithm: the key's interpolation is reckoned from a
    // small positive floor instead, so the key stays finite.
    let lo = max(low, 0.0001);
    let hi = max(high, lo * 1.001);
    let t = clamp(log(max(l, lo) / lo) / log(hi / lo), 0.0, 1.0);
    let k = mix(post.adapt.y, post.adapt.w, t);
    return vec4<f32>(clamp(mix(before, l * k, post.adapt.z), 0.0, 1.0), 0.0, 0.0, 1.0);
}

@fragment
fn fs_composite(in: ScreenOut) -> @location(0) vec4<f32> {
    let src = textureSampleLevel(source, linear, in.uv, 0.0);
    // Sampled before any branch: filtered samples need uniform control flow.
    let bloom = textureSampleLevel(glow, linear, in.uv, 0.0).rgb;
    let b = textureSampleLevel(extra, linear, in.uv, 0.0);
    if (post.grade.a < 0.5) {
        return vec4<f32>(src.rgb, 1.0);
    }
    var c = src.rgb * exposure();
    if (!game_tone_map() || post.blur.x < 0.5) {
        c = c + bloom * post.params.z;
    }
    if (game_tone_map()) {
        let a = adapted_value();
        c = to_game(c);
        var lb = 0.0;
        var have_blur = false;
        if (post.blur.x > 0.5) {
            c = mix(c, b.rgb * 1.2, post.blur.y);
            lb = b.a * post.adapt.x / (a + 0.001);
            have_blur = true;
        }
        let y = luminance(c);
        let ls = y * post.adapt.x / (a + 0.001);
        if (!have_blur) {
            lb = ls;
        }
        let lout = 0.8 * ls / (0.7 + min(min(lb, pow(lb, 0.7)), 10.0));
        var d = c * (lout / max(y, 0.00001)) * post.grade.rgb;
        d = clamp(mix(vec3<f32>(post.limits.z), d, post.limits.w), vec3<f32>(0.0), vec3<f32>(1.0));
        let m = luminance601(d);
        var ramp: vec3<f32>;
        if (m < 0.5) {
            ramp = mix(vec3<f32>(0.0), post.mono.rgb, 2.0 * m);
        } else {
            ramp = mix(post.mono.rgb, vec3<f32>(1.0), 2.0 * (m - 0.5));
        }
        d = mix(d, ramp, post.mono.a);
        d = clamp(d + vec3<f32>(grain(in.pos.xy)), vec3<f32>(0.0), vec3<f32>(1.0));
        return vec4<f32>(display_to_linear(d), 1.0);
    }
    let y = luminance(c);
    let toned = post.tone.z * pow(max(y, 0.0) / post.tone.z, post.tone.x);
    c = c * toned / max(y, 0.00001);
    c = max(mix(vec3<f32>(toned), c, post.tone.y), vec3<f32>(0.0));
    c = max(c * post.grade.rgb + vec3<f32>(grain(in.pos.xy)), vec3<f32>(0.0));
    return vec4<f32>(c, 1.0);
}
)";
}

}  // namespace kq::render
