// The frame's "stream" phase: one result a frame from each receiving end, the catalogue's end
// dropped once its thread is gone, and loader threads started only with a loader context, one
// per queued person or delivery model.
#include "kq-alpha/scene/streaming_update.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/npc/person_templates.hpp"
#include "kq-alpha/traffic/flights.hpp"
#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

struct Started {
  std::vector<std::pair<std::string, std::uint32_t>> people;
  std::vector<std::uint32_t> deliveries;
  ModelLoaderStarter starter() {
    return {[this](Sender<SceneLoad>, engine::GameInstall, std::string name, std::uint32_t key) {
              people.emplace_back(std::move(name), key);
            },
            [this](Sender<SceneLoad>, engine::GameInstall, std::uint32_t key) { deliveries.push_back(key); }};
  }
};

struct Stream {
  testing::IslandInstall island;
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  Started started;
  Stream() { EXPECT_TRUE(open_install_archive(scene, island.install)); }
  void frame() {
    auto done = update_streaming(scene, gpu, {0, 0, 0}, started.starter());
    ASSERT_TRUE(done) << done.error().report();
  }
};

TEST(UpdateStreaming, OneResultAFrameFromEachEnd) {
  Stream s;
  auto [tx, rx] = unbounded_channel<SceneLoad>();
  s.scene.island_loads.emplace(std::move(rx));
  ASSERT_TRUE(s.scene.scene_tx.send(SceneLoad(PersonFailed{"a", 1})));
  ASSERT_TRUE(s.scene.scene_tx.send(SceneLoad(PersonFailed{"b", 2})));
  ASSERT_TRUE(tx.send(SceneLoad(PersonFailed{"c", 3})));
  s.frame();
  EXPECT_EQ(s.scene.left_out_people, (std::map<std::uint32_t, std::string>{{1, "a"}, {3, "c"}}));
  s.frame();
  EXPECT_EQ(s.scene.left_out_people.size(), 3u);
  EXPECT_TRUE(s.scene.island_loads);  // its thread may still send
  { auto gone = std::move(tx); }
  s.frame();
  EXPECT_FALSE(s.scene.island_loads);  // empty and no sender left
}

TEST(UpdateStreaming, LoaderThreadsStartOnlyWithALoaderContext) {
  Stream s;
  s.scene.pending_person_loads = {{0x51, "Guard"}};
  traffic::request_model(s.scene.flights.supply, 0x33);
  s.frame();  // no loader context: both are dropped, the delivery key stays marked loading
  EXPECT_TRUE(s.started.people.empty());
  EXPECT_TRUE(s.started.deliveries.empty());
  EXPECT_TRUE(s.scene.pending_person_loads.empty());
  EXPECT_TRUE(s.scene.flights.supply.wanted.empty());
  EXPECT_TRUE(s.scene.flights.supply.models.contains(0x33));
  traffic::request_model(s.scene.flights.supply, 0x33);  // still loading: not asked again
  s.frame();
  EXPECT_TRUE(s.started.deliveries.empty());

  s.scene.loader_context = s.island.install;
  s.scene.pending_person_loads = {{0x51, "Guard"}, {0x52, "Cook"}};
  traffic::request_model(s.scene.flights.supply, 0x34);
  traffic::request_model(s.scene.flights.supply, 0x34);
  s.frame();
  using Person = std::pair<std::string, std::uint32_t>;
  EXPECT_EQ(s.started.people, (std::vector<Person>{{"Guard", 0x51}, {"Cook", 0x52}}));
  EXPECT_EQ(s.started.deliveries, std::vector<std::uint32_t>{0x34});
  s.frame();
  EXPECT_EQ(s.started.people.size(), 2u);
}

// A story template the people code asks for is loaded as a person model, once; a model that
// fails marks the template missing, so that its askers fall back to the soldier rules.
TEST(UpdateStreaming, StoryTemplatesAskedForAreLoadedAndAFailureMarksThemMissing) {
  Stream s;
  s.scene.loader_context = s.island.install;
  npc::PeopleState& people = s.scene.people;
  EXPECT_FALSE(npc::find_person_template(people, "civ_driver", 0x51));
  EXPECT_FALSE(npc::find_person_template(people, "civ_driver", 0x51));  // asked once
  s.frame();
  using Person = std::pair<std::string, std::uint32_t>;
  EXPECT_EQ(s.started.people, (std::vector<Person>{{"civ_driver", 0x51}}));
  EXPECT_TRUE(people.story_requests.empty());
  s.frame();
  EXPECT_EQ(s.started.people.size(), 1u);

  ASSERT_TRUE(s.scene.scene_tx.send(SceneLoad(PersonFailed{"civ_driver", 0x51})));
  s.frame();
  EXPECT_TRUE(people.story_missing.contains({0x51, "civ_driver"}));
  EXPECT_EQ(s.scene.left_out_people.at(0x51), "civ_driver");
  EXPECT_FALSE(npc::find_person_template(people, "civ_driver", 0x51));  // soldier rules: none
  s.frame();
  EXPECT_EQ(s.started.people.size(), 1u);  // not asked again
}

}  // namespace
}  // namespace kq::alpha::scene
