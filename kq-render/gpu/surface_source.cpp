// The fixed main body of every world program (surface shading: light, haze, reflections,
// shadows, the sea, ground layers) and the sky program's own entry points with the cloud deck.
#include "kq-render/gpu/shader.hpp"

namespace kq::render {

// Haze travels as a vec4: rgb is light added by the air, a the share of the surface's light kept.
// haze_terms picks plain fog, the two-layer haze or the scattering model; through_air applies the
// result. Both must take the same branch, because the two-layer haze gives display values, so the
// colour is encoded before adding and decoded afterwards. layer_density averages a linear falloff:
// for k = 0.01, heights 0 to 50 give 1 - 0.25 = 0.75, while 0 to 200 give 0.5 * 0.5 = 0.25, since
// the upper part is empty. Near-level paths skip the division by the height difference.
std::string_view wgsl_main_body() {
  // Depth is reversed, so a larger stored value is nearer. scene_mirror steps from 0.5 to 0.825
  // and onwards in growing strides, accepts a hit only if the ray is not too far behind it, then
  // halves the interval five times, to 1/32 of the stride. sunlight takes the first split beyond
  // the depth, so splits must ascend, and fades to fully lit over the last tenth. Water divides
  // its colour by water_alpha because blending by that alpha multiplies it back, so reflections
  // stay at full strength over clear water. Foam is mixed in after that division and can only
  // raise the alpha.
  return R"(
const SKY_FAR: f32 = 20000.0;
const CLOUD_HEIGHT: f32 = 1500.0;
const DUSK_GLINT_POWER: f32 = 20.0;

const WAVE_DIRECTION = array<f32, 8>(0.3, 1.15, -0.55, 0.75, -0.15, 1.7, -1.2, 0.45);
const WAVE_LENGTH = array<f32, 8>(31.0, 23.0, 13.0, 8.7, 5.3, 3.1, 1.9, 1.1);
const WAVE_AMPLITUDE = array<f32, 8>(0.3, 0.2, 0.11, 0.06, 0.035, 0.022, 0.013, 0.007);

fn mean3(v: vec3<f32>) -> f32 { return (v.x + v.y + v.z) / 3.0; }

fn sun_to() -> vec3<f32> { return -normalize(frame.sun_dir.xyz); }

// A unit vector; straight up for a vector too short to have a direction.
fn unit_or_up(v: vec3<f32>) -> vec3<f32> {
    let len = length(v);
    if (len < 1e-6) {
        return vec3<f32>(0.0, 1.0, 0.0);
    }
    return v / len;
}

fn hazy() -> bool { return frame.rayleigh.r + frame.rayleigh.g + frame.rayleigh.b > 0.0; }
fn game_haze() -> bool {
    return hazy() && (frame.haze_layers.y > 0.0 || frame.haze_layers.w > 0.0);
}

// Mean density along a straight path between heights a and b of a layer whose density falls
// linearly from 1 at height 0 to 0 at 1 / k.
fn layer_density(a: f32, b: f32, k: f32) -> f32 {
    if (k <= 0.0) {
        return 0.0;
    }
    let lo = min(min(a, b) * k, 1.0);
    let hi = min(max(a, b) * k, 1.0);
    let dh = abs(b - a) * k;
    if (dh < 1e-4) {
        return 1.0 - lo;
    }
    return (hi - lo) / dh * (1.0 - (lo + hi) / 2.0);
}

// The game's two-layer haze between the eye and p: added light (display values), kept share.
fn game_air(p: vec3<f32>) -> vec4<f32> {
    let eye = frame.eye.xyz;
    let d = distance(p, eye);
    let rho = frame.haze_layers.x * layer_density(p.y, eye.y, frame.haze_layers.y)
        + frame.haze_layers.z * layer_density(p.y, eye.y, frame.haze_layers.w);
    let beta = max(frame.rayleigh.rgb + frame.mie.rgb, vec3<f32>(1e-12));
    let e = exp(-rho * beta * d);
    let v = (eye - p) / max(d, 1e-3);
    let mu = min(dot(v, sun_to()), 0.0);
    let g = frame.rayleigh.a;
    let phase = frame.rayleigh.rgb * 0.0596831 * (1.0 + mu * mu)
        + frame.mie.rgb * 0.0795775 * (1.0 - g) * (1.0 - g)
            / pow(max(1.0 + g * g + 2.0 * g * mu, 1e-4), 1.5);
    let added = phase / beta * (1.0 - e) * light_to_display(frame.sun_color.rgb) * frame.mie.a;
    return vec4<f32>(added, mean3(e) * frame.scatter.x);
}

fn game_sky(r: vec3<f32>) -> vec3<f32> {
    let eye = frame.eye.xyz;
    var top = 0.0;
    if (frame.haze_layers.y > 0.0) {
        top = max(top, 1.0 / frame.haze_layers.y);
    }
    if (frame.haze_layers.w > 0.0) {
        top = max(top, 1.0 / frame.haze_layers.w);
    }
    var d = SKY_FAR;
    if (r.y > 1e-3) {
        d = min(max(top - eye.y, 0.0) / r.y, SKY_FAR);
    }
    let flat_ray = unit_or_up(vec3<f32>(r.x, max(r.y, 0.0), r.z));
    return game_air(eye + flat_ray * d).rgb;
}

fn inscatter(c: f32, tr: vec3<f32>, tm: vec3<f32>) -> vec3<f32> {
    let g = frame.rayleigh.a;
    let rayleigh_phase = 0.0596831 * (1.0 + c * c);
    let mie_phase = 0.0795775 * (1.0 - g) * (1.0 - g) / pow(max(1.0 + g * g - 2.0 * g * c, 1e-4), 1.5);
    return (tr * rayleigh_phase + tm * mie_phase) / max(tr + tm, vec3<f32>(1e-9))
        * frame.sun_color.rgb * frame.mie.a;
}

fn sky(r: vec3<f32>) -> vec3<f32> {
    if (!hazy()) {
        return frame.sky.rgb;
    }
    if (game_haze()) {
        return light_from_display(game_sky(r));
    }
    // The flat-earth path, kept finite at the horizon.
    let mu = max(r.y, 0.0) + 0.035;
    let tr = frame.rayleigh.rgb * frame.scatter.y / mu;
    let tm = frame.mie.rgb * frame.scatter.z / mu;
    let c = dot(r, sun_to());
    return inscatter(c, tr, tm) * (1.0 - exp(-(tr + tm)));
}

// The sky's light through the layers below height h above the eye, with the share kept.
fn sky_below(r: vec3<f32>, h: f32) -> vec4<f32> {
    let mu = max(r.y, 0.0) + 0.035;
    let tr = frame.rayleigh.rgb * frame.scatter.y * (1.0 - exp(-h / frame.scatter.y)) / mu;
    let tm = frame.mie.rgb * frame.scatter.z * (1.0 - exp(-h / frame.scatter.z)) / mu;
    let keep = exp(-(tr + tm));
    let c = dot(r, sun_to());
    return vec4<f32>(inscatter(c, tr, tm) * (1.0 - keep), mean3(keep));
}

fn haze_terms(p: vec3<f32>) -> vec4<f32> {
    let eye = frame.eye.xyz;
    let d = distance(p, eye);
    if (!hazy()) {
        if (frame.sky.a <= 0.0) {
            return vec4<f32>(0.0, 0.0, 0.0, 1.0);
        }
        let f = exp(-frame.sky.a * d);
        return vec4<f32>(frame.sky.rgb * (1.0 - f), f);
    }
    if (game_haze()) {
        return game_air(p);
    }
    let e = exp(-(frame.rayleigh.rgb + frame.mie.rgb) * d * frame.scatter.x * frame.scatter.w);
    let keep = (e.r + e.g + e.b) * 0.3333;
    let r = (p - eye) / max(d, 1e-3);
    // Distant land fades into the sky behind it.
    let added = sky(unit_or_up(vec3<f32>(r.x, max(r.y, 0.0), r.z))) * (1.0 - e);
    return vec4<f32>(added, keep);
}

fn through_air(rgb: vec3<f32>, h: vec4<f32>) -> vec3<f32> {
    if (game_haze()) {
        var keep = vec3<f32>(h.a);
        if (frame.deck.y >= 0.0) {
            keep = keep * frame.deck.yzw;
        }
        return light_from_display(light_to_display(rgb) * keep + h.rgb);
    }
    return rgb * h.a + h.rgb;
}

fn haze(rgb: vec3<f32>, p: vec3<f32>) -> vec3<f32> { return through_air(rgb, haze_terms(p)); }

fn quad_sky() -> bool { return game_haze() && frame.deck_fit.z > 0.0; }

// The air in front of the deck as the game's cloud quad has it: haze reckoned at the quad's
// corners and blended across it.
fn quad_air(r: vec3<f32>) -> vec4<f32> {
    let eye = frame.eye.xyz;
    let half = frame.deck_fit.z;
    let up = max(r.y, 1e-3);
    let at = clamp(r.xz * (CLOUD_HEIGHT / up), vec2<f32>(-half), vec2<f32>(half));
    let t = at / (2.0 * half) + 0.5;
    let y = eye.y + CLOUD_HEIGHT;
    let a00 = game_air(vec3<f32>(eye.x - half, y, eye.z - half));
    let a10 = game_air(vec3<f32>(eye.x + half, y, eye.z - half));
    let a01 = game_air(vec3<f32>(eye.x - half, y, eye.z + half));
    let a11 = game_air(vec3<f32>(eye.x + half, y, eye.z + half));
    return mix(mix(a00, a10, t.x), mix(a01, a11, t.x), t.y);
}

// The cloud deck's own light along r for a deck mass of 0 to 1.
fn deck_light(r: vec3<f32>, mass: f32) -> vec3<f32> {
    let c = dot(r, sun_to());
    if (frame.wind.w >= 0.0) {
        let g = frame.rayleigh.a;
        let phase = 1.5 * (1.0 - g * g) / (2.0 + g * g) * (1.0 + c * c)
            / pow(max(1.0 + g * g - 2.0 * g * c, 1e-4), 1.5);
        var sun = frame.sun_color.rgb;
        var tone = light_from_display(frame.cloud_tone.rgb);
        if (frame.deck_fit.y < 0.5) {
            tone = frame.cloud_tone.rgb;
        }
        if (frame.deck_fit.x < 0.5 && frame.deck.y >= 0.0 && game_haze()) {
            sun = sun / max(light_from_display(frame.deck.yzw), vec3<f32>(1e-3));
        }
        return sun * (1.0 + phase) / (1.0 + mass * frame.wind.w) * tone;
    }
    let lit = frame.sun_color.rgb * (0.5 + 0.5 * pow(max(c, 0.0), 4.0)) * mix(1.0, 0.7, mass);
    return (lit + 0.5 * frame.ambient_cube[2].rgb) * frame.cloud_tone.rgb;
}

fn deck_through_air(cloud: vec3<f32>, r: vec3<f32>) -> vec3<f32> {
    let up = max(r.y, 0.03);
    if (frame.wind.w >= 0.0 && game_haze()) {
        var reach = CLOUD_HEIGHT / up;
        if (frame.deck.x > 0.0) {
            reach = min(reach, frame.deck.x);
        }
        var air = game_air(frame.eye.xyz + r * reach);
        if (quad_sky() && frame.deck_fit.w > 0.5) {
            air = quad_air(r);
        }
        air = vec4<f32>(air.rgb * frame.surface.w, 1.0 - frame.surface.w * (1.0 - air.a));
        return through_air(cloud, air);
    }
    if (frame.wind.w >= 0.0) {
        let air = sky_below(r, CLOUD_HEIGHT);
        return cloud * air.a + air.rgb;
    }
    return cloud;
}

fn mirrored_sky(r: vec3<f32>) -> vec3<f32> {
    var rgb = sky(r);
    if (frame.wind.z > 0.5 && r.y > 0.0 && frame.sky_fit.z > 0.5) {
        let cover = clamp(frame.clouds.w, 0.0, 1.0);
        let cloud = deck_through_air(deck_light(r, cover), r);
        rgb = mix(rgb, cloud, cover * frame.cloud_tone.a);
    }
    return rgb;
}

fn environment(r: vec3<f32>) -> vec3<f32> {
    var horizon = mix(frame.sky.rgb, vec3<f32>(1.0), 0.35);
    if (hazy()) {
        horizon = sky(vec3<f32>(r.x, 0.0, r.z));
    }
    if (r.y >= 0.0) {
        if (hazy()) {
            return mirrored_sky(r);
        }
        return mix(horizon, frame.sky.rgb, sqrt(r.y));
    }
    return mix(0.6 * horizon, frame.ambient_cube[3].rgb, sqrt(-r.y));
}

struct ScreenPoint {
    ok: bool,
    ndc: vec3<f32>,
    pixel: vec2<i32>,
};

// A world point on the screen: its normalised device coordinates and its pixel of the scene
// targets; not ok behind the eye or off the screen.
fn on_screen(q: vec3<f32>) -> ScreenPoint {
    var s: ScreenPoint;
    s.ok = false;
    let c = frame.view_proj * vec4<f32>(q, 1.0);
    if (c.w <= 0.0) {
        return s;
    }
    s.ndc = c.xyz / c.w;
    if (abs(s.ndc.x) > 1.0 || abs(s.ndc.y) > 1.0) {
        return s;
    }
    let size = vec2<i32>(textureDimensions(scene_depth));
    let px = vec2<f32>(s.ndc.x * 0.5 + 0.5, 0.5 - s.ndc.y * 0.5) * vec2<f32>(size);
    s.pixel = clamp(vec2<i32>(floor(px)), vec2<i32>(0), size - vec2<i32>(1));
    s.ok = true;
    return s;
}

fn scene_in_front(s: ScreenPoint) -> bool {
    return s.ok && textureLoad(scene_depth, s.pixel, 0).r > s.ndc.z;
}

// The scene drawn before the water, mirrored along r from p: colour and weight.
fn scene_mirror(p: vec3<f32>, r: vec3<f32>) -> vec4<f32> {
    let eye = frame.eye.xyz;
    let reach = frame.mirror.z;
    var t = 0.5;
    var last = 0.0;
    for (var step = 0; step < 48; step = step + 1) {
        if (t > reach) {
            break;
        }
        let q = p + r * t;
        let s = on_screen(q);
        if (!s.ok) {
            break;
        }
        let d = textureLoad(scene_depth, s.pixel, 0).r;
        if (d > s.ndc.z) {
            let w = frame.inv_view_proj * vec4<f32>(s.ndc.xy, d, 1.0);
            let hit = w.xyz / w.w;
            let behind = distance(q, eye) - distance(hit, eye);
            if (behind < (t - last) * 1.5 + 0.3) {
                var lo = last;
                var hi = t;
                for (var k = 0; k < 5; k = k + 1) {
                    let mid = (lo + hi) * 0.5;
                    if (scene_in_front(on_screen(p + r * mid))) {
                        hi = mid;
                    } else {
                        lo = mid;
                    }
                }
                var found = on_screen(p + r * hi);
                if (!found.ok) {
                    found = s;
                }
                let edge = max(abs(found.ndc.x), abs(found.ndc.y));
                let weight = (1.0 - smoothstep(0.85, 1.0, edge)) * (1.0 - smoothstep(0.8 * reach, reach, hi));
                return vec4<f32>(textureLoad(scene_color, found.pixel, 0).rgb, weight);
            }
        }
        last = t;
        t = t + 0.15 * t + 0.25;
    }
    return vec4<f32>(0.0);
}

// The sun's share at p (0 to 1) from the cascaded shadow map, 3 x 3 comparison samples.
fn sunlight(p: vec3<f32>, n: vec3<f32>) -> f32 {
    let last = frame.shadow_splits.w;
    if (last <= 0.0) {
        return 1.0;
    }
    let depth = dot(p - frame.eye.xyz, frame.view_dir.xyz);
    var i = 4;
    for (var k = 0; k < 4; k = k + 1) {
        if (depth < frame.shadow_splits[k]) {
            i = k;
            break;
        }
    }
    if (i == 4) {
        return 1.0;
    }
    // Offset along the normal so a surface does not shadow itself.
    let c = frame.shadow[i] * vec4<f32>(p + n * frame.shadow_texels[i] * 1.5, 1.0);
    let uv = vec2<f32>(c.x * 0.5 + 0.5, 0.5 - c.y * 0.5);
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0 || c.z > 1.0) {
        return 1.0;
    }
    let texel = 1.0 / f32(textureDimensions(shadow_map).x);
    var lit = 0.0;
    for (var dy = -1; dy <= 1; dy = dy + 1) {
        for (var dx = -1; dx <= 1; dx = dx + 1) {
            lit = lit + textureSampleCompareLevel(shadow_map, shadow_sampler,
                uv + vec2<f32>(f32(dx), f32(dy)) * texel, i, c.z);
        }
    }
    let fade = clamp((last - depth) / (0.1 * last), 0.0, 1.0);
    return mix(1.0, lit / 9.0, fade);
}

// The sea's normal from eight waves at world (x, z), time t and the pixel's footprint.
fn sea_normal(p: vec2<f32>, t: f32, footprint: f32) -> vec3<f32> {
    var slope = vec2<f32>(0.0);
    for (var i = 0; i < 8; i = i + 1) {
        let fi = f32(i);
        let a = WAVE_DIRECTION[i];
        let len = WAVE_LENGTH[i];
        let dir = vec2<f32>(cos(a), sin(a));
        let k = 6.2831853 / len;
        // Deep water: the speed follows the wavelength.
        let theta = k * dot(dir, p) - sqrt(9.81 * k) * t + 1.7 * fi;
        let fade = max(clamp(2.0 - material.water.w * footprint / len, 0.0, 1.0), frame.glint_fit.z);
        let across = vec2<f32>(-dir.y, dir.x);
        let swell = 0.65 + 0.35 * sin(dot(p, across) * (0.021 + 0.004 * fi) + 2.3 * fi)
            * sin(dot(p, dir) * 0.013 - 0.05 * t + fi);
        slope = slope + dir * (WAVE_AMPLITUDE[i] * material.water.z * k * fade * swell * cos(theta));
    }
    return normalize(vec3<f32>(-slope.x, 1.0, -slope.y));
}

fn layer_uv(i: u32, p: vec3<f32>) -> vec2<f32> {
    let q = vec4<f32>(p, 1.0);
    return vec2<f32>(dot(material.layer_uv[2u * i], q), dot(material.layer_uv[2u * i + 1u], q));
}

@fragment
fn fs_main(v: Varyings, @builtin(front_facing) front: bool) -> @location(0) vec4<f32> {
    let ground = material.maps.w > 0.5;
    let water = material.water.x > 0.5;
    let seconds = frame.view_dir.w;
    let drift = vec2<f32>(0.021, 0.013) * seconds;
    let world = v.world_pos;
    let eye = frame.eye.xyz;
    let up = vec3<f32>(0.0, 1.0, 0.0);

    // Every texture is sampled before any branch: derivatives need uniform control flow.
    var uv = v.uv;
    if (water) {
        uv = world.xz * 0.15 + drift;  // water's map is its foam
    }
    let texel = textureSample(base_map, base_sampler, uv);
    let dist = distance(world, eye);
    let footprint = length(fwidth(world.xz));
    let t0 = textureSample(layer0, detail_sampler, layer_uv(0u, world)).rgb;
    let t1 = textureSample(layer1, detail_sampler, layer_uv(1u, world)).rgb;
    let t2 = textureSample(layer2, detail_sampler, layer_uv(2u, world)).rgb;
    let t3 = textureSample(layer3, detail_sampler, layer_uv(3u, world)).rgb;
    let detail = textureSample(detail_map, detail_sampler, world.xz * material.detail.x).rgb;
    let detail_mean = textureSampleLevel(detail_map, detail_sampler, vec2<f32>(0.5), 16.0).rgb;
    let spec_texel = textureSample(specular_map, base_sampler, v.uv);
    let normal_texel = textureSample(normal_map, base_sampler, v.uv);

    var base = material.color;
    if (!water) {
        base = texel * material.color;
    }
    let ao = material.params.z > 0.5 && !ground;
    if (ao) {
        base.a = base.a * v.color.a;
    }
    if (base.a < material.params.x) {
        discard;
    }

    var rgb = base.rgb;
    if (ground) {
        // Terrain layers blended by vertex colour; the colour map fills the shortfall and
        // takes over with distance.
        let layers = material.detail.w;
        var c = v.color;
        if (layers < 2.0) {
            c.g = 0.0;
        }
        if (layers < 3.0) {
            c.b = 0.0;
        }
        if (layers < 4.0) {
            c.a = 0.0;
        }
        var s = 0.0;
        if (layers > 0.5) {
            s = c.r + c.g + c.b + c.a;
        }
        let w_global = clamp(max((dist - material.ground.x) * material.ground.y, 1.0 - s), 0.0, 1.0);
        let w = c * clamp((1.0 - w_global) / (s + 1e-5), 0.0, 1.0);
        var e = 1.0 / 2.2;
        if (frame.surface.z > 0.5) {
            e = 1.0;
        }
        let ev = vec3<f32>(e);
        rgb = pow(max(base.rgb, vec3<f32>(0.0)), ev) * w_global + pow(t0, ev) * w.r
            + pow(t1, ev) * w.g + pow(t2, ev) * w.b + pow(t3, ev) * w.a;
        if (material.detail.x > 0.0) {
            let w_detail = clamp(1.0 - (dist - material.ground.z) * material.ground.w, 0.0, 1.0);
            rgb = max(rgb + 2.0 * material.ambient.w * (detail - 0.5) * w_detail, vec3<f32>(0.0));
        }
        rgb = pow(rgb, vec3<f32>(1.0 / e));
    } else if (material.detail.x > 0.0) {
        // The base keeps its brightness.
        let fade = clamp(1.0 - dist / material.detail.y, 0.0, 1.0);
        rgb = rgb * mix(vec3<f32>(1.0), detail / max(detail_mean, vec3<f32>(0.05)), fade);
    }

    let l = sun_to();
    let view = normalize(eye - world);
    var shine = vec3<f32>(0.0);
    var spec = vec3<f32>(0.0);
    var water_alpha = 1.0;
    if (water) {
        let n = sea_normal(world.xz, seconds, footprint);
        let shade = sunlight(world, up);
        var depth = 1000.0;
        var through = 1000.0;
        let size = vec2<f32>(textureDimensions(scene_depth));
        let pixel = clamp(vec2<i32>(floor(v.clip.xy)), vec2<i32>(0), vec2<i32>(size) - vec2<i32>(1));
        let bed_depth = textureLoad(scene_depth, pixel, 0).r;
        if (bed_depth > 0.0) {
            let ndc = vec2<f32>(v.clip.x / size.x * 2.0 - 1.0, 1.0 - v.clip.y / size.y * 2.0);
            let b = frame.inv_view_proj * vec4<f32>(ndc, bed_depth, 1.0);
            let bed = b.xyz / b.w;
            depth = max(world.y - bed.y, 0.0);
            through = distance(world, bed);
        }
        let ndl = max(dot(n, l), 0.0);
        let lit = surface_sun() * ndl * shade;
        let light = light_from_display(light_to_display(surface_sun()) * ndl * shade * material.direct.rgb
            + ambient_display(n) * material.ambient.rgb);
        var body = mix(vec3<f32>(0.09, 0.30, 0.34), base.rgb, 1.0 - exp(-depth / 5.0)) * light;
        var opacity = 1.0 - exp(-through * 0.2);
        if (frame.water_depth.x > 0.5) {
            let ramp = water_ramp(through);
            body = ramp.rgb * light;
            opacity = ramp.a;
        }
        // The glint: Blinn-Phong in the sun's colour, added before the reflection.
        var power = mix(DUSK_GLINT_POWER, material.specular.a, clamp(frame.glint_fit.w / 0.3, 0.0, 1.0));
        if (frame.glint_fit.y > 0.0) {
            power = frame.glint_fit.y;
        }
        let h = normalize(l + view);
        var sun = surface_sun();
        if (frame.sky_fit.w > 0.5) {
            sun = frame.sun_color.rgb;
        }
        let facing_sun = select(0.0, 1.0, dot(n, l) > 0.0);
        body = body + facing_sun * sun * shade * pow(max(dot(n, h), 0.0), power)
            * material.specular.rgb * frame.glint_fit.x;
        let r0 = max(material.reflection.y, 0.0);
        let f = r0 + (1.0 - r0) * pow(1.0 - max(dot(n, view), 0.0), 5.0);
        let k = clamp(f * material.reflection.x, 0.0, 1.0);
        water_alpha = mix(opacity, 1.0, k);
        let r = reflect(-view, n);
        var mirror = environment(r) * material.water.y;
        if (frame.mirror.x > 0.5) {
            let seen = scene_mirror(world, r);
            mirror = mix(mirror, seen.rgb * frame.mirror.y, seen.a);
        }
        rgb = (body * opacity * (1.0 - k) + mirror * k) / max(water_alpha, 1e-4);
        // Foam within about 3 m of the shore.
        let pattern = texel.a * (texel.r + texel.g + texel.b) * 0.3333;
        let near = 1.0 - smoothstep(40.0, 150.0, dist);
        let foam = (1.0 - smoothstep(0.0, 3.0, depth)) * pattern * clamp(2.0 * through, 0.0, 1.0) * near;
        rgb = mix(rgb, lit + ambient_light(up), foam);
        water_alpha = max(water_alpha, foam);
    } else if (material.params.y > 0.5) {
        var n = normalize(v.normal);
        if (!front) {
            n = -n;
        }
        if (material.maps.y > 0.5 && length(v.tangent.xyz) > 0.0) {
            var xy = normal_texel.xy;
            if (material.maps.z > 0.5) {
                xy = normal_texel.wy;  // x in alpha
            }
            xy = xy * 2.0 - 1.0;
            let z = sqrt(abs(1.0 - xy.x * xy.x - 2.0 * xy.y));  // linear in y, as the game has it
            let t = normalize(v.tangent.xyz);
            var handed = 1.0;
            if (abs(v.tangent.w) > 0.5) {
                handed = sign(v.tangent.w);
            }
            let b = cross(n, t) * handed;
            n = normalize(t * xy.x + b * xy.y + n * z);
        }
        var flat_normal = normalize(v.normal + vec3<f32>(0.0, 1e-6, 0.0));
        if (!front) {
            flat_normal = -flat_normal;
        }
        let shade = sunlight(world, flat_normal);
        let ndl = max(dot(n, l), 0.0);
        if (ground) {
            rgb = rgb * light_from_display(light_to_display(surface_sun()) * ndl * shade + ambient_display(n));
        } else {
            var sun = light_to_display(surface_sun()) * ndl * shade;
            if (material.reflection.z > 0.5) {
                sun = sun + light_to_display(frame.rim.rgb) * max(frame.rim.a - dot(n, view), 0.0) * (1.0 - ndl);
            }
            let direct = clamp(sun, vec3<f32>(0.0), vec3<f32>(1.0));
            rgb = rgb * light_from_display(direct * material.direct.rgb + ambient_display(n) * material.ambient.rgb);
        }
        var tint = vec3<f32>(1.0);
        if (material.maps.x > 0.5) {
            tint = spec_texel.rgb;
        }
        let h = normalize(l + view);
        let ndh = dot(n, h);
        if (any(material.specular.rgb != vec3<f32>(0.0)) && dot(n, l) > 0.0 && ndh > 0.0) {
            // Never shadowed below a quarter.
            spec = surface_sun() * material.specular.rgb * tint * pow(ndh, material.specular.a) * max(shade, 0.25);
        }
        shine = spec;
        if (material.reflection.x > 0.0) {
            var strength = material.reflection.x;
            if (material.reflection.y >= 0.0) {
                let f0 = material.reflection.y;
                strength = strength * (f0 + (1.0 - f0) * pow(1.0 - max(dot(n, view), 0.0), 5.0));
            }
            shine = spec + environment(reflect(-view, n)) * tint * strength;
        }
    }

    if (ao) {
        rgb = rgb * v.color.rgb;
    }
    rgb = rgb + shine;
    var glow = material.emissive.rgb;
    if (material.emissive.w > 0.5) {
        glow = glow * spec_texel.rgb;
    }
    rgb = rgb + glow;

    if (material.params.w > 0.5) {
        if (water) {
            rgb = haze(rgb, world);  // per pixel: the sea's triangles are huge
        } else {
            rgb = through_air(rgb, v.haze);
        }
    }

    // Bright highlights make glass more opaque.
    var alpha = clamp(max(base.a, dot(spec, vec3<f32>(0.299, 0.587, 0.114))), 0.0, 1.0);
    if (water) {
        alpha = water_alpha;
    }
    if (material.detail.z > 0.5) {
        let facing = abs(dot(normalize(v.normal), normalize(eye - world)));
        alpha = alpha * facing * facing;
    }
    if (material.direct.w > 0.5) {
        alpha = alpha * frame.surface.y;
    }
    return vec4<f32>(rgb, alpha);
}

// Shadow casters with cut-out textures cut their shadow as they cut themselves.
@fragment
fn fs_shadow(v: Varyings) {
    var a = textureSample(base_map, base_sampler, v.uv).a * material.color.a;
    if (material.params.z > 0.5 && material.maps.w <= 0.5) {
        a = a * v.color.a;
    }
    if (a < material.params.x) {
        discard;
    }
}
)";
}

// vs_sky needs no vertex buffer: indices 0, 1 and 2 give the corners (-1, -1), (3, -1) and (-1,
// 3), one triangle covering the whole screen. fs_sky rebuilds the view ray by unprojecting at
// depth 1, the near end of the reversed range, and subtracting the eye. The ray's upward part is
// held at 0.01 or more when finding the deck, which bounds the distance at the horizon. The three
// noise reads stand before the branch on r.y because textureSample needs derivatives, and those
// need uniform control flow. The noise bindings are in group 1, clear of the groups the prelude
// uses.
std::string_view wgsl_sky_source() {
  // The noise weights add up to 1, so density keeps the noise's range. A cover of 0.4 puts cut at
  // 0.6 and the ramp from 0.5 to 0.95; a density of 0.725 is halfway and gives 0.5. sky_fit.x sets
  // a floor under that. mass is copied before the horizon fades, so thinning the deck there does
  // not change how its light is computed. Stages 1 to 4 and 6 output one intermediate value
  // instead of the sky; stage 5 is tested later because it shows the cloud after deck_through_air.
  // Other stage values draw the normal blend.
  return R"(
const CLOUD_SPAN: f32 = 6000.0;
const CLOUD_SPEED: f32 = 6.0;
const HORIZON_UP: f32 = 0.01;

@group(1) @binding(2) var cloud_noise: texture_2d<f32>;
@group(1) @binding(3) var cloud_sampler: sampler;

struct SkyVaryings {
    @builtin(position) clip: vec4<f32>,
    @location(0) ndc: vec2<f32>,
};

@vertex
fn vs_sky(@builtin(vertex_index) i: u32) -> SkyVaryings {
    let ndc = vec2<f32>(f32((i << 1u) & 2u), f32(i & 2u)) * 2.0 - 1.0;
    var out: SkyVaryings;
    out.clip = vec4<f32>(ndc, 0.0, 1.0);  // depth 0 is the far plane in the reversed depth
    out.ndc = ndc;
    return out;
}

@fragment
fn fs_sky(v: SkyVaryings) -> @location(0) vec4<f32> {
    let eye = frame.eye.xyz;
    let p = frame.inv_view_proj * vec4<f32>(v.ndc, 1.0, 1.0);
    let r = normalize(p.xyz / p.w - eye);
    var rgb = sky(r);
    if (quad_sky() && r.y > 0.0) {
        // Above the horizon the sky is the quad's haze, meeting the far air at the horizon.
        rgb = mix(rgb, light_from_display(quad_air(r).rgb), smoothstep(0.0, 4.0 * HORIZON_UP, r.y));
    }
    // The deck moves with the eye so clouds stay overhead.
    let up = max(r.y, HORIZON_UP);
    let deck = eye.xz + r.xz * (CLOUD_HEIGHT / up);
    let drift = frame.wind.xy * CLOUD_SPEED * frame.view_dir.w;
    let scale = max(frame.clouds.xyz, vec3<f32>(0.01)) * CLOUD_SPAN;
    let n1 = textureSample(cloud_noise, cloud_sampler, (deck + drift) / scale.x).a;
    let n2 = textureSample(cloud_noise, cloud_sampler, (deck + 1.3 * drift) / scale.y).g;
    let n3 = textureSample(cloud_noise, cloud_sampler, (deck + 1.15 * drift) / scale.z).b;
    if (frame.wind.z > 0.5 && r.y > 0.0) {
        let density = 0.6 * n1 + 0.25 * n3 + 0.15 * n2;
        let cut = 1.0 - frame.clouds.w;
        var alpha = max(smoothstep(cut - 0.1, cut + 0.35, density), frame.sky_fit.x);
        let mass = alpha;
        // The deck is gone at the horizon whatever the fade.
        alpha = alpha * smoothstep(HORIZON_UP, 4.0 * HORIZON_UP, r.y);
        if (frame.wind.z < 1.5) {
            alpha = alpha * smoothstep(0.02, 0.35, r.y);  // the far deck fades into the haze
        }
        var cloud = deck_light(r, mass);
        let stage = i32(round(frame.sky_fit.y));
        switch (stage) {
            case 1: { return vec4<f32>(cloud, 1.0); }
            case 2: { return vec4<f32>(frame.cloud_tone.rgb / 2.0, 1.0); }
            case 3: { return vec4<f32>(frame.sun_color.rgb / 2.0, 1.0); }
            case 4: { return vec4<f32>(light_from_display(max(frame.deck.yzw, vec3<f32>(0.0))) / 2.0, 1.0); }
            case 6: { return vec4<f32>(vec3<f32>(alpha * frame.cloud_tone.a), 1.0); }
            default: {}
        }
        cloud = deck_through_air(cloud, r);
        if (stage == 5) {
            return vec4<f32>(cloud, 1.0);
        }
        rgb = mix(rgb, cloud, alpha * frame.cloud_tone.a);
    }
    return vec4<f32>(rgb, 1.0);
}
)";
}

}  // namespace kq::render
