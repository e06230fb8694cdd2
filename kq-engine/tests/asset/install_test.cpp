/*
 * Checks how a game folder is found on disk, how its archive is opened into an asset store, and
 * how asset errors turn into text. Each install test builds its own tree under a TempDir:
 * resolve_data_dir turns a folder into a root and data pair, archive_path and open_game_archive
 * take that pair, and find_install_dir reaches one through environment variables supplied by a
 * callback. The error tests need no disk; they construct AssetError values and compare their
 * display text, debug text and chain of causes.
 */
#include "kq-engine/asset/install.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "kq-assets/testing/wad_builder.hpp"
#include "kq-engine/tests/temp_dir.hpp"

namespace {

using namespace kq::engine;
namespace fs = std::filesystem;

using kq::engine::testing::TempDir;

// The three default bytes are no archive, which is enough where only the presence of the file
// counts; OpeningTheArchive passes its own bytes instead.
void touch(const fs::path& p, const std::vector<uint8_t>& bytes = {1, 2, 3}) {
  kq::engine::testing::write_file(p, bytes);
}

TEST(Install, RootOrDataFolder) {
  TempDir t;
  touch(t.path / "game" / "data" / "vz.wad");
  auto root = resolve_data_dir(t.path / "game");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->root, t.path / "game");
  EXPECT_EQ(root->data, t.path / "game" / "data");

  // Given the data folder itself, the root is its parent, so both ways of naming the install give
  // the same pair.
  auto data = resolve_data_dir(t.path / "game" / "data");
  ASSERT_TRUE(data);
  EXPECT_EQ(data->root, t.path / "game");
  EXPECT_EQ(data->data, t.path / "game" / "data");

  // Holding both, the folder is taken as a root.
  touch(t.path / "both" / "vz.wad");
  touch(t.path / "both" / "data" / "vz.wad");
  EXPECT_EQ(resolve_data_dir(t.path / "both")->data, t.path / "both" / "data");
}

TEST(Install, DataFolderNamedRelatively) {
  TempDir t;
  touch(t.path / "game" / "data" / "vz.wad");
  // The working directory belongs to the whole process, so it is saved here and put back at the
  // end for the tests that follow.
  const fs::path before = fs::current_path();
  fs::current_path(t.path / "game");
  // A bare name's parent is the working directory, not the data folder itself.
  for (const fs::path& p : {fs::path("data"), fs::path("data/")}) {
    auto r = resolve_data_dir(p);
    // A fatal ASSERT would return from the test here and skip restoring the working directory, so
    // the failure is recorded and the loop goes on.
    if (!r) {
      ADD_FAILURE() << p;
      continue;
    }
    // parent_path() gives an empty path for "data" and "data" for "data/", so neither can serve as
    // the root unchanged; both must come out as ".".
    EXPECT_EQ(r->root, fs::path(".")) << p;
    EXPECT_EQ(r->data, p);
    EXPECT_TRUE(fs::is_regular_file(archive_path(*r)));
  }
  fs::current_path(before);
}

TEST(Install, NamesMatchWithoutRegardToCase) {
  TempDir t;
  touch(t.path / "game" / "Data" / "VZ.WAD");
  auto found = resolve_data_dir(t.path / "game");
  ASSERT_TRUE(found);
#ifdef _WIN32
  // Windows' file system ignores case itself: the names as asked name the files.
  EXPECT_TRUE(fs::equivalent(found->data, t.path / "game" / "Data"));
  EXPECT_TRUE(fs::equivalent(archive_path(*found), t.path / "game" / "Data" / "VZ.WAD"));
#else
  // Here the paths are compared by their text, so the result must carry the spelling found on
  // disk; on a case-sensitive file system the lower-case names would not open.
  EXPECT_EQ(found->data, t.path / "game" / "Data");
  EXPECT_EQ(archive_path(*found), t.path / "game" / "Data" / "VZ.WAD");
#endif
}

TEST(Install, NotAnInstallNamesTheFolderAsGiven) {
  TempDir t;
  fs::create_directories(t.path / "dir" / "vz.wad");  // a folder, not a file
  // Three ways to fail: vz.wad exists but is a directory, the folder was never created, and a
  // relative path leads nowhere. The message repeats each path as passed, not made absolute.
  for (const fs::path& p : {t.path / "dir", t.path / "empty", fs::path("relative/nowhere")}) {
    auto r = resolve_data_dir(p);
    ASSERT_FALSE(r);
    EXPECT_EQ(kq::display(r.error()), p.string() + " does not look like a Harrowmark 2 install (no data\\vz.wad)");
  }
}

// Installs are added from lowest to highest priority, so each new one must displace the last
// answer. The x86 folder outranks ProgramFiles even when its game lies under the second publisher
// name, and within one folder the first publisher name wins.
TEST(Install, ProgramFilesOrder) {
  TempDir t;
  std::map<std::string, std::string, std::less<>> env;
  // Captures env by reference, so the next search sees each change to the map and the real
  // environment plays no part.
  auto getenv = [&](std::string_view n) -> std::optional<std::string> {
    auto it = env.find(n);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_FALSE(find_install_dir(getenv));
  env["ProgramFiles"] = (t.path / "pf").string();
  env["ProgramFiles(x86)"] = (t.path / "pf86").string();
  touch(t.path / "pf" / "Orvane Games" / "Harrowmark 2 Salt and Smoke" / "data" / "vz.wad");
  EXPECT_EQ(find_install_dir(getenv)->root, t.path / "pf" / "Orvane Games" / "Harrowmark 2 Salt and Smoke");
  touch(t.path / "pf86" / "Wayfare Games" / "Harrowmark 2 Salt and Smoke" / "data" / "vz.wad");
  EXPECT_EQ(find_install_dir(getenv)->root, t.path / "pf86" / "Wayfare Games" / "Harrowmark 2 Salt and Smoke");
  touch(t.path / "pf86" / "Orvane Games" / "Harrowmark 2 Salt and Smoke" / "data" / "vz.wad");
  EXPECT_EQ(find_install_dir(getenv)->root, t.path / "pf86" / "Orvane Games" / "Harrowmark 2 Salt and Smoke");
  env.erase("ProgramFiles(x86)");
  EXPECT_EQ(find_install_dir(getenv)->root, t.path / "pf" / "Orvane Games" / "Harrowmark 2 Salt and Smoke");
}

TEST(Install, OpeningTheArchive) {
  TempDir t;
  kq::assets::testing::WadBuilder wad;
  wad.add_asset("model/one", "model", {1, 2, 3, 4});
  touch(t.path / "good" / "data" / "vz.wad", wad.build());
  auto store = open_game_archive(*resolve_data_dir(t.path / "good"));
  ASSERT_TRUE(store) << kq::format("{:#}", store.error());
  // 256 * 1024 * 1024. Opening alone puts no block in the cache, so the cached size and the clock
  // both start at zero.
  EXPECT_EQ(store->budget(), 268'435'456u);
  EXPECT_EQ(store->clock(), 0u);
  EXPECT_EQ(store->cached_bytes(), 0u);

  // A hundred zero bytes still resolve as an install and fail only when the archive is parsed,
  // which gives a Wad error; the absent file below gives Io.
  touch(t.path / "bad" / "data" / "vz.wad", std::vector<uint8_t>(100, 0));
  auto bad = open_game_archive(*resolve_data_dir(t.path / "bad"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(std::holds_alternative<AssetError::Wad>(bad.error().v)) << kq::debug(bad.error());

  // The pair is built by hand because resolve_data_dir would refuse this folder. Only the path
  // prefix of the text is compared, since the rest comes from the system.
  auto missing = open_game_archive(GameInstall{t.path / "none", t.path / "none" / "data"});
  ASSERT_FALSE(missing);
  ASSERT_TRUE(std::holds_alternative<AssetError::Io>(missing.error().v));
  EXPECT_TRUE(kq::display(missing.error()).starts_with((t.path / "none" / "data" / "vz.wad").string() + ": "));
}

TEST(AssetError, DisplayTextsAndCauses) {
  using kq::assets::BlockDirectoryError;
  using kq::assets::IoError;
  using kq::assets::ModelError;
  using kq::assets::UcfxError;
  using kq::assets::WadError;
  const UcfxError ucfx{UcfxError::HeaderLength{3, 9}};
  const ModelError model{ucfx};
  const IoError io{std::make_error_code(std::errc::io_error), "Input/output error (os error 5)"};
  const WadError wad{WadError::UnsupportedVersion{7}};
  const WadError wad_io{io};
  const BlockDirectoryError block{BlockDirectoryError::LengthMismatch{4, 9}};
  const kq::render::RenderError backend{kq::render::RenderError::FrameAlreadyOpen{}};
  const struct {
    AssetError e;
    std::string display;
    std::vector<std::string> chain;  // after the error's own text
  } cases[] = {
      {{AssetError::Missing{"texture mip", 0x0000ABCD}}, "no texture mip with hash 0000abcd", {}},
      {{AssetError::Model{0x5B724250, model}},
       "model 5b724250: " + kq::display(model),
       {kq::display(model), kq::display(ucfx)}},
      {{AssetError::Texture{0xFF, kq::assets::TextureError{kq::assets::TextureError::MipCount{40}}}},
       "texture 000000ff: " + kq::display(kq::assets::TextureError{kq::assets::TextureError::MipCount{40}}),
       {kq::display(kq::assets::TextureError{kq::assets::TextureError::MipCount{40}})}},
      {{AssetError::Terrain{0x5B724250, "bad cell"}}, "terrain 5b724250: bad cell", {}},
      // The inner errors of these three are the whole text.
      {{AssetError::Wad{wad}}, kq::display(wad), {}},
      {{AssetError::Wad{wad_io}}, kq::display(wad_io), {kq::display(io)}},
      {{AssetError::Block{block}}, kq::display(block), {}},
      {{AssetError::Backend{backend}}, kq::display(backend), {}},
      {{AssetError::Io{"/games/x/data/vz.wad", io}}, "/games/x/data/vz.wad: Input/output error (os error 5)",
       {"Input/output error (os error 5)"}},
      {{AssetError::NotAnInstall{"C:\\x"}}, "C:\\x does not look like a Harrowmark 2 install (no data\\vz.wad)", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kq::display(c.e), c.display);
    // The chain starts with the error's own text. A wrapper that adds no words is not listed
    // twice: Wad around wad_io gives that text once, then the io text, while Model adds a prefix
    // and so lists model and then ucfx below itself.
    std::vector<std::string> chain = {c.display};
    chain.insert(chain.end(), c.chain.begin(), c.chain.end());
    EXPECT_EQ(kq::error_messages(c.e), chain) << c.display;
  }
}

TEST(AssetError, DebugForms) {
  using kq::assets::ModelError;
  using kq::assets::UcfxError;
  // Debug text prints the hash in decimal, 16 as 16, where display text uses eight hex digits.
  EXPECT_EQ(kq::debug(AssetError{AssetError::Missing{"model", 16}}), "Missing { kind: \"model\", hash: 16 }");
  EXPECT_EQ(kq::debug(AssetError{AssetError::NotAnInstall{"game"}}), "NotAnInstall(\"game\")");
  EXPECT_EQ(kq::debug(AssetError{AssetError::Model{7, ModelError{UcfxError{UcfxError::HeaderLength{3, 9}}}}}),
            "Model { hash: 7, source: Ucfx(HeaderLength { len: 3, count: 9 }) }");
  EXPECT_EQ(kq::debug(AssetError{AssetError::Terrain{1, "x"}}), "Terrain { hash: 1, message: \"x\" }");
}

}  // namespace
