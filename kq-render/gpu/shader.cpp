/*
 * Assembles the WGSL text of the world and sky programs by joining fixed source blocks with text
 * generated from a vertex layout. For a world program, each layout element becomes a numbered
 * input, each semantic the vertex stage needs becomes an expression over those inputs or a
 * constant fallback, and the expressions are spliced into the vertex functions between the prelude
 * and the main body. The sky program has no vertex inputs and joins fixed blocks alone. The blocks
 * depend on each other by name: the generated code calls palette and draw-table helpers from the
 * prelude and haze_terms from the main body. Nothing is kept between calls, so equal layouts give
 * equal text.
 */
#include "kq-render/gpu/shader.hpp"

#include "kq-core/text.hpp"

namespace kq::render {

// Frame and Material are read as uniform buffers, so their member order and sizes must match the
// bytes the renderer uploads; a member inserted in the middle shifts those after it. Their members
// are vec4s, 4x4 matrices or arrays of these, which leaves no hidden padding. Draw is different:
// draw_block builds it from texels, so there the texel numbers matter. Entry 130 starts at x =
// (130 % 128) * 8 = 16 in row 1, and its skin ranges (k = 4) are at (20, 1). Palette matrix 300
// starts at x = (300 % 256) * 4 = 176 in row 1.
std::string_view wgsl_prelude() {
  // The display conversions clamp to zero first because pow has no defined result for a negative
  // base. ambient_display encodes each cube face before weighting, which differs from encoding the
  // result of ambient_light; for a unit normal the squared weights add up to 1 in both. In
  // water_ramp the segment index stops at 2 so that k + 1 stays inside the four entries: a
  // distance equal to water_depth.y gives u = 3, i = 2 and a blend factor of 1, which is exactly
  // the last entry.
  return R"(struct Frame {
    view_proj: mat4x4<f32>,
    eye: vec4<f32>,
    sun_dir: vec4<f32>,
    sun_color: vec4<f32>,
    sky: vec4<f32>,
    ambient_cube: array<vec4<f32>, 6>,
    rim: vec4<f32>,
    view_dir: vec4<f32>,
    shadow: array<mat4x4<f32>, 4>,
    shadow_splits: vec4<f32>,
    shadow_texels: vec4<f32>,
    inv_view_proj: mat4x4<f32>,
    rayleigh: vec4<f32>,
    mie: vec4<f32>,
    scatter: vec4<f32>,
    clouds: vec4<f32>,
    wind: vec4<f32>,
    water_ramp: array<vec4<f32>, 4>,
    water_depth: vec4<f32>,
    cloud_tone: vec4<f32>,
    haze_layers: vec4<f32>,
    deck: vec4<f32>,
    surface: vec4<f32>,
    sky_fit: vec4<f32>,
    glint_fit: vec4<f32>,
    deck_fit: vec4<f32>,
    mirror: vec4<f32>,
};

struct Draw {
    world: mat4x4<f32>,
    skin: vec4<u32>,
    uv: vec4<f32>,
};

struct Material {
    color: vec4<f32>,
    params: vec4<f32>,
    detail: vec4<f32>,
    specular: vec4<f32>,
    maps: vec4<f32>,
    direct: vec4<f32>,
    ambient: vec4<f32>,
    ground: vec4<f32>,
    layer_uv: array<vec4<f32>, 8>,
    emissive: vec4<f32>,
    reflection: vec4<f32>,
    water: vec4<f32>,
};

@group(0) @binding(0) var<uniform> frame: Frame;
@group(0) @binding(1) var shadow_map: texture_depth_2d_array;
@group(0) @binding(2) var shadow_sampler: sampler_comparison;
@group(0) @binding(3) var palette: texture_2d<f32>;
@group(0) @binding(4) var draw_table: texture_2d<u32>;
@group(2) @binding(0) var<uniform> material: Material;
@group(2) @binding(1) var base_map: texture_2d<f32>;
@group(2) @binding(2) var base_sampler: sampler;
@group(2) @binding(3) var detail_map: texture_2d<f32>;
@group(2) @binding(4) var detail_sampler: sampler;
@group(2) @binding(5) var specular_map: texture_2d<f32>;
@group(2) @binding(6) var normal_map: texture_2d<f32>;
@group(2) @binding(7) var layer0: texture_2d<f32>;
@group(2) @binding(8) var layer1: texture_2d<f32>;
@group(2) @binding(9) var layer2: texture_2d<f32>;
@group(2) @binding(10) var layer3: texture_2d<f32>;
@group(3) @binding(0) var scene_depth: texture_2d<f32>;
@group(3) @binding(1) var scene_color: texture_2d<f32>;

// The palette of skin and instance matrices: four RGBA32Float texels per matrix (its
// columns), 256 matrices a row. (Storage buffers are not readable in the vertex stage at the
// compatibility level.)
fn palette_matrix(i: u32) -> mat4x4<f32> {
    let x = (i % 256u) * 4u;
    let y = i / 256u;
    return mat4x4<f32>(textureLoad(palette, vec2<u32>(x, y), 0),
                       textureLoad(palette, vec2<u32>(x + 1u, y), 0),
                       textureLoad(palette, vec2<u32>(x + 2u, y), 0),
                       textureLoad(palette, vec2<u32>(x + 3u, y), 0));
}

// The table of draw blocks: one entry of eight texels per instance of each draw (the world
// matrix's columns, the skin and instance ranges, the uv offset, the draw's first entry), 128
// entries a row, found through instance_index, which the draw starts at its first entry. (A
// uniform range re-bound for each draw costs the GL back end far more than one texture set
// once a pass.) Floats are stored as their bits.
fn draw_texel(entry: u32, k: u32) -> vec4<u32> {
    return textureLoad(draw_table, vec2<u32>((entry % 128u) * 8u + k, entry / 128u), 0);
}

fn draw_block(entry: u32) -> Draw {
    let world = mat4x4<f32>(bitcast<vec4<f32>>(draw_texel(entry, 0u)),
                            bitcast<vec4<f32>>(draw_texel(entry, 1u)),
                            bitcast<vec4<f32>>(draw_texel(entry, 2u)),
                            bitcast<vec4<f32>>(draw_texel(entry, 3u)));
    return Draw(world, draw_texel(entry, 4u), bitcast<vec4<f32>>(draw_texel(entry, 5u)));
}

// Light is summed in display values (gamma 2.2) when the frame asks for it (sun_color.a),
// else linearly; these two encode and decode accordingly.
fn light_to_display(c: vec3<f32>) -> vec3<f32> {
    if (frame.sun_color.a < 0.5) {
        return c;
    }
    return pow(max(c, vec3<f32>(0.0)), vec3<f32>(1.0 / 2.2));
}

fn light_from_display(c: vec3<f32>) -> vec3<f32> {
    if (frame.sun_color.a < 0.5) {
        return c;
    }
    return pow(max(c, vec3<f32>(0.0)), vec3<f32>(2.2));
}

fn surface_sun() -> vec3<f32> {
    if (frame.surface.x > 0.5) {
        let l = dot(frame.sun_color.rgb, vec3<f32>(0.2126, 0.7152, 0.0722));
        return vec3<f32>(l);
    }
    return frame.sun_color.rgb;
}

// The ambient cube: faces +x, -x, +y, -y, +z, -z weighted by the squared normal.
fn ambient_light(n: vec3<f32>) -> vec3<f32> {
    let sq = n * n;
    let px = select(frame.ambient_cube[1].rgb, frame.ambient_cube[0].rgb, n.x >= 0.0);
    let py = select(frame.ambient_cube[3].rgb, frame.ambient_cube[2].rgb, n.y >= 0.0);
    let pz = select(frame.ambient_cube[5].rgb, frame.ambient_cube[4].rgb, n.z >= 0.0);
    return sq.x * px + sq.y * py + sq.z * pz;
}

fn ambient_display(n: vec3<f32>) -> vec3<f32> {
    let sq = n * n;
    let px = select(frame.ambient_cube[1].rgb, frame.ambient_cube[0].rgb, n.x >= 0.0);
    let py = select(frame.ambient_cube[3].rgb, frame.ambient_cube[2].rgb, n.y >= 0.0);
    let pz = select(frame.ambient_cube[5].rgb, frame.ambient_cube[4].rgb, n.z >= 0.0);
    return sq.x * light_to_display(px) + sq.y * light_to_display(py) + sq.z * light_to_display(pz);
}

fn water_ramp(metres: f32) -> vec4<f32> {
    let u = clamp(metres / frame.water_depth.y, 0.0, 1.0) * 3.0;
    let i = min(floor(u), 2.0);
    let k = u32(i);
    return mix(frame.water_ramp[k], frame.water_ramp[k + 1u], u - i);
}

struct Varyings {
    @builtin(position) clip: vec4<f32>,
    @location(0) world_pos: vec3<f32>,
    @location(1) normal: vec3<f32>,
    @location(2) uv: vec2<f32>,
    @location(3) color: vec4<f32>,
    @location(4) tangent: vec4<f32>,
    @location(5) haze: vec4<f32>,
};
)";
}

// The type describes what the vertex fetch delivers, not how the data is stored: a pair of half
// floats arrives as two f32. WebGPU requires the float or integer kind here to agree with the
// pipeline's vertex format, so a new integer format must not fall through to the default. A format
// added here needs a matching case in widen_attribute, whose text assumes this component count.
std::string_view wgsl_attribute_type(VertexFormat format) {
  switch (format) {
    case VertexFormat::Float1: return "f32";
    case VertexFormat::Float2: return "vec2<f32>";
    case VertexFormat::Float3: return "vec3<f32>";
    // Kept as integers so the skinning code can use the components directly as palette indices.
    case VertexFormat::UByte4: return "vec4<u32>";
    case VertexFormat::Float16x2: return "vec2<f32>";
    default: return "vec4<f32>";
  }
}

// Returns shader text, not a value: Float2 with the name "v.a2" gives "vec4<f32>(v.a2, 0.0, 1.0)".
// Absent components become 0 and an absent w becomes 1, so later code can treat every attribute as
// four floats whatever its storage.
std::string widen_attribute(VertexFormat format, std::string_view name) {
  std::string n(name);
  switch (format) {
    case VertexFormat::Float1: return "vec4<f32>(" + n + ", 0.0, 0.0, 1.0)";
    case VertexFormat::Float2:
    case VertexFormat::Float16x2: return "vec4<f32>(" + n + ", 0.0, 1.0)";
    // The w of 1 also matters for a three-float tangent: fs_main takes the sign of w as the
    // handedness, so such a tangent counts as right for a factor of +1.
    case VertexFormat::Float3: return "vec4<f32>(" + n + ", 1.0)";
    // Exchanges the first and third components, so a colour stored blue first reads as red, green,
    // blue, alpha.
    case VertexFormat::D3dColor: return n + ".zyxw";
    // WGSL has no implicit conversion from u32 to f32, hence the constructor. The values keep
    // their 0 to 255 range and are not scaled to 0 to 1.
    case VertexFormat::UByte4: return "vec4<f32>(" + n + ")";
    default: return n;
  }
}

namespace {
// The "v" must match the parameter name of the generated place function, and "a" plus the number
// must match the members build_wgsl_source writes into VertexIn. Renaming one without the others
// gives a program that does not compile.
std::string attribute_name(std::size_t location) { return kq::format("v.a{}", location); }

// The index found is also the element's shader location. When a semantic occurs twice the first
// element wins, and an empty result keeps "absent" distinct from index 0.
std::optional<std::size_t> element_index(const VertexLayout& layout, Semantic semantic) {
  for (std::size_t i = 0; i < layout.elements.size(); ++i)
    if (layout.elements[i].semantic == semantic) return i;
  return std::nullopt;
}
}  // namespace

std::optional<std::string> attribute_expression(const VertexLayout& layout, Semantic semantic) {
  // The set number asked for is dropped, so a request for set 1 yields the expression of set 0.
  // Further sets in a layout are still declared as inputs but are not read through this function.
  if (semantic.kind == Semantic::Kind::TexCoord) semantic = Semantic::tex_coord(0);
  auto i = element_index(layout, semantic);
  if (!i) return std::nullopt;
  return widen_attribute(layout.elements[*i].format, attribute_name(*i));
}

// The generated text depends on the element order and formats as well as on which semantics are
// present, so two layouts with the same attributes in another order need separate modules.
std::string build_wgsl_source(const VertexLayout& layout) {
  std::string s(wgsl_prelude());
  s += "\nstruct VertexIn {\n";
  // Every element is declared, including ones no expression reads, so that location i stays
  // element i. The pipeline's attribute list must use the same numbering. A layout of Float3,
  // Float3, Float2 ends with "@location(2) a2: vec2<f32>".
  for (std::size_t i = 0; i < layout.elements.size(); ++i)
    s += kq::format("    @location({}) a{}: {},\n", i, i,
                    wgsl_attribute_type(layout.elements[i].format));
  s += "};\n";

  // The parentheses make the suffix apply to the whole widened expression: a Float3 position in
  // element 0 becomes "(vec4<f32>(v.a0, 1.0)).xyz". The fallback is used as given, without the
  // suffix, so it must already have the type that the suffix would produce.
  auto pick = [&](Semantic sem, std::string_view suffix, std::string_view fallback) {
    auto e = attribute_expression(layout, sem);
    return e ? "(" + *e + ")" + std::string(suffix) : std::string(fallback);
  };
  std::string position = pick(Semantic::position(), ".xyz", "vec3<f32>(0.0)");
  // The fallback is a unit vector because the fragment stage normalises the normal, and a zero
  // vector has no direction.
  std::string normal = pick(Semantic::normal(), ".xyz", "vec3<f32>(0.0, 1.0, 0.0)");
  std::string uv = pick(Semantic::tex_coord(0), ".xy", "vec2<f32>(0.0)");
  // White with full alpha leaves a colour unchanged where the fragment stage multiplies by the
  // vertex colour.
  std::string color = pick(Semantic::color(), "", "vec4<f32>(1.0)");
  // A zero tangent switches normal mapping off: fs_main applies the normal map only when the
  // tangent has a length above 0.
  std::string tangent = pick(Semantic::tangent(), "", "vec4<f32>(0.0)");

  // Stays empty when the layout cannot be skinned. The splice then adds nothing, and the bone
  // range in draw.skin.xy is ignored for such a layout.
  std::string skinning;
  // The index is taken rather than attribute_expression, because the widened text would turn the
  // bone numbers into floats and they must stay integers to address the palette.
  auto bones = element_index(layout, Semantic::blend_indices());
  auto weights = attribute_expression(layout, Semantic::blend_weight());
  // All three are needed: bone indices, an integer format for them, and weights. With one missing,
  // the vertices keep their unskinned position.
  if (bones && layout.elements[*bones].format == VertexFormat::UByte4 && weights) {
    std::string idx = attribute_name(*bones);
    // skin.x is the first palette matrix of the draw and skin.y the bone count; testing the count
    // first keeps count - 1 from wrapping below zero. Indices are clamped before the base is
    // added, so bone 60 of a 40-bone draw reads skin.x + 39 and not another draw's matrix.
    // Dividing by the total corrects weights that do not add up to 1: 0.5 and 0.25 act as 2/3 and
    // 1/3. A total of zero leaves the vertex as it was. Doubled braces are the formatter's escape
    // for single ones.
    skinning = kq::format(
        "    if (draw.skin.y > 0u) {{\n"
        "        let w = {};\n"
        "        let total = w.x + w.y + w.z + w.w;\n"
        "        if (total > 0.0) {{\n"
        "            let last = draw.skin.y - 1u;\n"
        "            let i = vec4<u32>(min({}.x, last), min({}.y, last), min({}.z, last), min({}.w, last)) + vec4<u32>(draw.skin.x);\n"
        "            let m = palette_matrix(i.x) * (w.x / total) + palette_matrix(i.y) * (w.y / total) + palette_matrix(i.z) * (w.z / total) + palette_matrix(i.w) * (w.w / total);\n"
        "            local = m * local;\n"
        "            normal = (m * vec4<f32>(normal, 0.0)).xyz;\n"
        "            tangent = vec4<f32>((m * vec4<f32>(tangent.xyz, 0.0)).xyz, tangent.w);\n"
        "        }}\n"
        "    }}\n",
        *weights, idx, idx, idx, idx);
  }

  // The arguments fill the placeholders by position: position, normal, tangent, skinning, uv,
  // colour. The entry is the instance index including the draw's first entry, so subtracting texel
  // 6 recovers the instance: entry 12 of a draw starting at 10 is instance 2, and with skin.z =
  // 100 it takes matrix 102. That matrix applies before the world matrix, and skinning before
  // both. Normals use w = 0 to drop translation and are normalised later. place sets haze to add
  // nothing and keep everything; vs_main replaces it, while vs_shadow skips that cost.
  s += kq::format(
      "\nfn place(v: VertexIn, entry: u32) -> Varyings {{\n"
      "    let draw = draw_block(entry);\n"
      "    let instance = entry - draw_texel(entry, 6u).x;\n"
      "    var local = vec4<f32>({}, 1.0);\n"
      "    var normal = {};\n"
      "    var tangent = {};\n"
      "{}"
      "    var model = draw.world;\n"
      "    if (draw.skin.w > 0u) {{\n"
      "        model = model * palette_matrix(draw.skin.z + min(instance, draw.skin.w - 1u));\n"
      "    }}\n"
      "    let world = model * local;\n"
      "    var out: Varyings;\n"
      "    out.clip = frame.view_proj * world;\n"
      "    out.world_pos = world.xyz;\n"
      "    out.normal = (model * vec4<f32>(normal, 0.0)).xyz;\n"
      "    out.uv = {} + draw.uv.xy;\n"
      "    out.color = {};\n"
      "    out.tangent = vec4<f32>((model * vec4<f32>(tangent.xyz, 0.0)).xyz, tangent.w);\n"
      "    out.haze = vec4<f32>(0.0, 0.0, 0.0, 1.0);\n"
      "    return out;\n"
      "}}\n"
      "\n@vertex\nfn vs_main(v: VertexIn, @builtin(instance_index) entry: u32) -> Varyings {{\n"
      "    var out = place(v, entry);\n"
      "    out.haze = haze_terms(out.world_pos);\n"
      "    return out;\n"
      "}}\n"
      "\n@vertex\nfn vs_shadow(v: VertexIn, @builtin(instance_index) entry: u32) -> Varyings {{\n"
      "    return place(v, entry);\n"
      "}}\n",
      position, normal, tangent, skinning, uv, color);
  // vs_main already calls haze_terms, which is declared in this block. WGSL lets module-scope
  // functions be used ahead of their declaration, so appending it last is fine.
  s += wgsl_main_body();
  return s;
}

// The main body is included for the sky, haze and cloud functions that fs_sky shares with surfaces
// and their reflections, which keeps a mirrored sky consistent with the drawn one. Its material
// and scene bindings are declared too, but the sky's entry points do not reach them, so the sky
// pipeline's layout need not provide them.
std::string build_sky_source() {
  std::string s(wgsl_prelude());
  s += wgsl_main_body();
  s += wgsl_sky_source();
  return s;
}

}  // namespace kq::render
