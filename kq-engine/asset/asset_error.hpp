#pragma once
// The one error of the asset layer: the install check, the archive open, block reads, and the
// model, texture, effect, terrain and renderer faults reported through it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "kq-assets/archive/block.hpp"
#include "kq-assets/table/effect.hpp"
#include "kq-assets/model/model.hpp"
#include "kq-assets/model/texture.hpp"
#include "kq-assets/archive/wad.hpp"
#include "kq-core/text.hpp"
#include "kq-render/render_error.hpp"

namespace kq::engine {

struct AssetError {
  struct Io {
    std::filesystem::path path;
    assets::IoError source;
  };
  struct NotAnInstall {
    std::filesystem::path path;
  };
  struct Wad {
    assets::WadError error;
  };
  struct Block {
    assets::BlockDirectoryError error;
  };
  struct Model {
    uint32_t hash;
    assets::ModelError source;
  };
  struct Texture {
    uint32_t hash;
    assets::TextureError source;
  };
  struct Effect {
    uint32_t hash;
    assets::EffectError source;
  };
  struct Terrain {
    uint32_t hash;
    std::string message;
  };
  struct Backend {
    render::RenderError error;
  };
  // `kind` is one of "asset", "model", "texture" and "texture mip".
  struct Missing {
    const char* kind;
    uint32_t hash;
  };
  std::variant<Io, NotAnInstall, Wad, Block, Model, Texture, Effect, Terrain, Backend, Missing> v;
};

void display_fmt(std::string& out, const AssetError& e);
void debug_fmt(DebugFormatter& f, const AssetError& e);
void error_chain(std::vector<std::string>& out, const AssetError& e);

// A path in the platform's display form, lossy where it is not valid text.
std::string path_text(const std::filesystem::path& p);

}  // namespace kq::engine
