#pragma once
// The world program's WGSL text, assembled per vertex layout: a fixed prelude, the layout's
// `VertexIn` record and vertex functions, and the fixed main body.
#include <optional>
#include <string>
#include <string_view>

#include "kq-render/vertex_layout.hpp"

namespace kq::render {

// The records, helpers and resource declarations every world program starts with.
std::string_view wgsl_prelude();
// The shading functions with the fragment entry points `fs_main` and `fs_shadow`.
std::string_view wgsl_main_body();
// The sky program: `vs_sky`, `fs_sky` and its cloud bindings (appended to the prelude).
std::string_view wgsl_sky_source();

// The post chain's program: `vs_screen` and the fragment entry points of its passes.
std::string_view wgsl_post_source();

// The WGSL type an attribute of the format is declared with in `VertexIn`.
std::string_view wgsl_attribute_type(VertexFormat format);
// The attribute `name` widened to vec4<f32>.
std::string widen_attribute(VertexFormat format, std::string_view name);

// The widened expression of the first element with the semantic (TexCoord: set 0), or none.
std::optional<std::string> attribute_expression(const VertexLayout& layout, Semantic semantic);

// The main program for one layout.
std::string build_wgsl_source(const VertexLayout& layout);
// The sky program (prelude, main body, sky source).
std::string build_sky_source();

}  // namespace kq::render
