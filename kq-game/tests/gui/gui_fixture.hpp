#pragma once
// A Lua state with the host's native wrapping and the GUI natives registered, as the script host
// sets one up, with helpers to run script text against it.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kq-game/gui/gui_natives.hpp"
#include "kq-game/host/lua_host.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game::gui::testing {

class GuiState : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = install_wrap_and_stub_meta();
    ASSERT_TRUE(made) << made.error();
    parts = std::make_unique<LuaParts>(std::move(*made));
    auto r = register_gui_natives(L());
    ASSERT_TRUE(r) << r.error();
    rt = *r;
  }
  lua_State* L() const { return parts->L(); }
  void run(const std::string& code) { kq::game::testing::run_lua(L(), "local G = _GuiInternal\n" + code); }
  double number(const std::string& code) { return kq::game::testing::lua_number(L(), "local G = _GuiInternal\n" + code); }
  std::string text(const std::string& code) { return kq::game::testing::lua_string(L(), "local G = _GuiInternal\n" + code); }
  std::string error_of(const std::string& code) {
    return kq::game::testing::lua_error_of(L(), "local G = _GuiInternal\n" + code);
  }
  GuiWidget& widget(std::uint32_t id) {
    GuiWidget* w = find_widget(*rt, id);
    EXPECT_NE(w, nullptr) << id;
    static GuiWidget none;
    return w ? *w : none;
  }

  std::unique_ptr<LuaParts> parts;
  std::shared_ptr<GuiRuntime> rt;
};

}  // namespace kq::game::gui::testing
