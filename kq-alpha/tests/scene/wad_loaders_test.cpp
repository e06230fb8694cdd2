// The hijack data and start-up layers loaders started on the main archive: one message each
// over the record's own channel, which then reports the thread gone.
#include "kq-alpha/scene/wad_loaders.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/scene/scene_fixture.hpp"

namespace kq::alpha::scene {
namespace {

using testing::drain;

// The returned record keeps the name and a receiving end, while loaded stays empty: the result is
// only in the channel until someone reads it.
TEST(WadLoaders, TheHijackDataArrivesOnceWithTheNameKept) {
  testing::IslandInstall island;
  HijackLoad load = start_wad_loader(island.install, std::string("Jeep"));
  EXPECT_EQ(load.name, "Jeep");
  EXPECT_FALSE(load.loaded);
  ASSERT_TRUE(load.rx);
  const auto got = drain(*load.rx);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0]) << got[0].error();
}

// Failing to open the archive is reported through the channel as an error that names the file, so
// the caller sees one message on failure just as on success. A missing name is passed through as
// missing.
TEST(WadLoaders, AMissingArchiveIsTheMessageOfEither) {
  alpha::testing::TempDir dir;
  const engine::GameInstall install = testing::missing_install(dir);
  HijackLoad load = start_wad_loader(install, std::nullopt);
  EXPECT_FALSE(load.name);
  const auto hijack = drain(*load.rx);
  ASSERT_EQ(hijack.size(), 1u);
  ASSERT_FALSE(hijack[0]);
  EXPECT_NE(hijack[0].error().find("vz.wad"), std::string::npos) << hijack[0].error();

  scene::StartUpProbe probe = start_spawn_loader(install, Hero::Dario);
  // Neither answer nor ended is set by starting the loader; both are still unset before the
  // channel is read.
  EXPECT_FALSE(probe.answer);
  EXPECT_FALSE(probe.ended);
  ASSERT_TRUE(probe.rx);
  const auto layers = drain(*probe.rx);
  ASSERT_EQ(layers.size(), 1u);
  ASSERT_FALSE(layers[0]);
  EXPECT_NE(layers[0].error().find("vz.wad"), std::string::npos) << layers[0].error();
}

TEST(WadLoaders, TheStartUpProbeAnswersOnce) {
  testing::IslandInstall island;
  scene::StartUpProbe probe = start_spawn_loader(island.install, Hero::Rosalyn);
  ASSERT_TRUE(probe.rx);
  // Only the number of messages is checked, so either a result or an error satisfies this test.
  EXPECT_EQ(drain(*probe.rx).size(), 1u);
}

}  // namespace
}  // namespace kq::alpha::scene
