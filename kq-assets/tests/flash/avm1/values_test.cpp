/*
 * Checks script objects, values and their conversions: how property keys match and keep their
 * order, how far a prototype lookup climbs, what assignment leaves in a slot, and what numbers and
 * text turn into. Most tests call the conversion and object functions directly on plain objects
 * that need no running movie. Arrays, functions and clips need the interpreter that a Rig holds,
 * and the last test runs action code through it and compares the traced lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/tests/flash/avm1/fixture.hpp"

using namespace avm1_test;

TEST(ScriptObject, KeysCaseAndOrder) {
  Rig r;
  av::ObjectRef o = av::new_plain(nullptr);
  av::object_set_property(*o, "Speed", av::ScriptValue(3.0));
  EXPECT_EQ(av::object_get_property(*o, "speed")->as_number(), 3.0);
  EXPECT_EQ(av::object_property_names(*o), std::vector<std::string>{"Speed"});
  av::ObjectRef q = av::new_plain(nullptr);
  av::object_set_property(*q, "a", av::ScriptValue(1.0));
  av::object_set_property(*q, "b", av::ScriptValue(2.0));
  // Writing "A" lands on the existing "a": the value becomes 5, but the key keeps its first
  // spelling and its place before "b".
  av::object_set_property(*q, "A", av::ScriptValue(5.0));
  EXPECT_EQ(av::object_property_names(*q), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(av::object_get_property(*q, "a")->as_number(), 5.0);
  EXPECT_TRUE(av::object_delete_property(*q, "B"));
  EXPECT_EQ(av::object_property_names(*q), std::vector<std::string>{"a"});
  EXPECT_FALSE(av::object_delete_property(*q, "B"));
  // A key that holds undefined still exists. The lookup result must be truthy here and falsy only
  // for an absent key, so callers can tell the two apart.
  av::object_set_property(*q, "u", av::ScriptValue{});
  ASSERT_TRUE(av::object_get_property(*q, "u"));
  EXPECT_TRUE(av::object_get_property(*q, "u")->is_undefined());
  // Array elements are held apart from named properties, so a plain property lookup of "0" finds
  // nothing even though the array has one element.
  av::ScriptValue arr = av::new_array(*r.in, {av::ScriptValue(1.0)});
  EXPECT_FALSE(av::object_get_property(*arr.as_object(), "0"));
}

// Objects past the scan size answer through an index; every answer must be the scan's. The
// same steps run on a small object (scanned) and a large one (indexed), before and after
// deletes and re-adds change what the index holds.
TEST(ScriptObject, IndexedKeysAnswerAsScannedKeys) {
  // With extra 0 the object holds only "Speed". The other size puts at least five "Key" names
  // ahead of it, which is why "KEY3" can be asked for below.
  for (size_t extra : {size_t{0}, av::kPropertyIndexFrom + 5}) {
    av::ObjectRef o = av::new_plain(nullptr);
    std::vector<std::string> names;
    for (size_t i = 0; i < extra; ++i) names.push_back("Key" + std::to_string(i));
    for (const auto& n : names) av::object_set_property(*o, n, av::ScriptValue(1.0));
    av::object_set_property(*o, "Speed", av::ScriptValue(3.0));
    av::object_set_property(*o, "SPEED", av::ScriptValue(4.0));  // the same key, folded
    EXPECT_EQ(av::object_get_property(*o, "speed")->as_number(), 4.0) << extra;
    EXPECT_EQ(*av::object_find_key(*o, "sPeEd"), "Speed") << extra;
    EXPECT_FALSE(av::object_get_property(*o, "speedy")) << extra;
    if (extra) EXPECT_EQ(av::object_get_property(*o, "KEY3")->as_number(), 1.0);
    // A delete shifts later keys; the index must follow.
    EXPECT_TRUE(av::object_delete_property(*o, extra ? "key0" : "speed")) << extra;
    if (extra) {
      EXPECT_FALSE(av::object_get_property(*o, "Key0"));
      EXPECT_EQ(av::object_get_property(*o, "speed")->as_number(), 4.0);
      // Adding a key again after its delete makes a new entry: it goes to the end and takes the
      // new spelling "key0", not the old "Key0". One key went and one came, so the count is back
      // to the extra names plus "Speed".
      av::object_set_property(*o, "key0", av::ScriptValue(7.0));
      auto keys = av::object_property_names(*o);
      EXPECT_EQ(keys.back(), "key0");
      EXPECT_EQ(keys.size(), extra + 1);
      EXPECT_EQ(av::object_get_property(*o, "KEY0")->as_number(), 7.0);
      for (size_t i = 1; i < extra; ++i)
        EXPECT_EQ(av::object_get_property(*o, "key" + std::to_string(i))->as_number(), 1.0) << i;
      // Deleting down below the scan size and growing again.
      for (size_t i = 1; i < extra; ++i) EXPECT_TRUE(av::object_delete_property(*o, "KEY" + std::to_string(i)));
      EXPECT_EQ(av::object_property_names(*o), (std::vector<std::string>{"Speed", "key0"}));
      EXPECT_EQ(av::object_get_property(*o, "Key0")->as_number(), 7.0);
    } else {
      EXPECT_FALSE(av::object_get_property(*o, "Speed"));
    }
  }
}

TEST(ScriptObject, PrototypeChainStopsAt65) {
  std::vector<av::ObjectRef> chain(70);
  // Built from the far end because each object needs its prototype to exist first. Lookup starts
  // at chain[0], so chain[64] is the 65th object visited and is still found, while chain[69] would
  // be the 70th and is out of reach.
  for (int i = 69; i >= 0; --i) chain[i] = av::new_plain(i == 69 ? nullptr : chain[i + 1]);
  av::object_set_property(*chain[69], "deep", av::ScriptValue(1.0));
  av::object_set_property(*chain[64], "near", av::ScriptValue(2.0));
  EXPECT_FALSE(av::lookup_property(*chain[0], "deep"));
  EXPECT_TRUE(av::lookup_property(*chain[0], "near"));
  // A looped chain ends too.
  av::ObjectRef a = av::new_plain(nullptr), b = av::new_plain(a);
  a->proto = b;
  EXPECT_FALSE(av::lookup_property(*a, "x"));
  a->proto = nullptr;  // let the pair go
}

namespace {

// The same value: kind, and bits or the very text or object held.
bool same_value(const av::ScriptValue& a, const av::ScriptValue& b) {
  if (a.tag() != b.tag()) return false;
  switch (a.tag()) {
    case av::ValueTag::Boolean: return a.as_bool() == b.as_bool();
    case av::ValueTag::Number: {
      double x = a.as_number(), y = b.as_number();
      // Comparing bits lets a NaN match itself and keeps -0.0 apart from 0.0; == would get both
      // wrong.
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    // Pointers are compared, not characters, so an assignment that duplicated the text instead of
    // sharing it would fail.
    case av::ValueTag::String: return a.as_text().get() == b.as_text().get();
    case av::ValueTag::Object: return a.as_object().get() == b.as_object().get();
    // Undefined and null carry no payload, so equal tags settle it.
    default: return true;
  }
}

}  // namespace

// A move into a slot takes a shortcut for numbers; every kind moved over every kind must
// leave what a copy leaves, and the source as it was for a number.
TEST(ScriptValue, MoveIntoAnySlotGivesTheCopysValue) {
  // Eight entries give 64 slot and source pairs. -0.0 and NaN are listed beside 2.5 because they
  // are the numbers a careless shortcut would change.
  const std::vector<av::ScriptValue> kinds = {
      {}, av::ScriptValue(av::Null{}), av::ScriptValue(true), av::ScriptValue(2.5),
      av::ScriptValue(-0.0), av::ScriptValue(std::nan("")), av::ScriptValue::text("x"),
      av::ScriptValue(av::new_plain(nullptr))};
  for (size_t d = 0; d < kinds.size(); ++d) {
    for (size_t s = 0; s < kinds.size(); ++s) {
      SCOPED_TRACE("slot " + std::to_string(d) + " takes " + std::to_string(s));
      av::ScriptValue copied = kinds[d];
      copied = kinds[s];
      av::ScriptValue moved = kinds[d];
      // Moves from a copy, so the list stays intact for later rounds.
      av::ScriptValue source = kinds[s];
      moved = std::move(source);
      EXPECT_TRUE(same_value(moved, copied));
      if (kinds[s].is_number()) EXPECT_TRUE(same_value(source, kinds[s]));
    }
  }
  // A text or object held only by the slot goes when a number moves in.
  av::LocalWeak<const std::string> text;
  av::LocalWeak<av::ScriptObject> object;
  {
    av::ScriptValue a = av::ScriptValue::text("only here");
    av::ScriptValue b(av::new_plain(nullptr));
    text = a.as_text();
    object = b.as_object();
    a = av::ScriptValue(1.0);
    b = av::ScriptValue(2.0);
    // Checked while a and b are still in scope, so it is the assignment of the number that must
    // release the old text and object, not the end of the block.
    EXPECT_TRUE(text.expired());
    EXPECT_TRUE(object.expired());
    EXPECT_EQ(a.as_number(), 1.0);
    EXPECT_EQ(b.as_number(), 2.0);
  }
}

TEST(Conversions, StringToNumber) {
  struct Case {
    const char* text;
    double want;
  };
  const double nan = std::nan("");
  // Blanks around the number are dropped, including the no-break and em spaces, but one inside
  // gives NaN, as does an empty text. In hex the sign belongs after the prefix: "0x-10" is -16
  // while "-0x10" is NaN. 0x8000000000000000 is 2^63, one past the largest signed 64-bit value,
  // and gives NaN.
  const Case cases[] = {
      {" 12 ", 12},  {"12px", nan},  {"", nan},       {"1e3", 1000},  {".5", 0.5},
      {"5.", 5},     {"Infinity", INFINITY}, {"0x", nan}, {"0xFF", 255}, {"-0x10", nan},
      {"0x-10", -16}, {" 0x1A ", 26}, {"\u00a012\u2003", 12}, {"1 2", nan}, {".", nan},
      {"1e", nan},   {"-inf", -INFINITY}, {"0x8000000000000000", nan}, {"+7", 7},
  };
  for (const Case& c : cases) {
    double got = av::parse_script_number(c.text);
    // NaN compares unequal to itself, so those cases need their own check.
    if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(got)) << c.text;
    else EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(Conversions, NumberText) {
  struct Case {
    double x;
    const char* want;
  };
  // Large and small values are written out in plain digits, without an exponent, and negative zero
  // loses its sign.
  const Case cases[] = {
      {1e21, "1000000000000000000000"}, {0.000001, "0.000001"}, {-0.0, "0"}, {100, "100"},
      {1.0 / 3, "0.3333333333333333"}, {1e-7, "0.0000001"}, {1e15, "1000000000000000"},
      {9007199254740994.0, "9007199254740994"}, {-0.5, "-0.5"}, {NAN, "NaN"},
      {INFINITY, "Infinity"}, {-INFINITY, "-Infinity"}, {123.456, "123.456"},
  };
  for (const Case& c : cases) EXPECT_EQ(av::format_number(c.x), c.want) << c.x;
  // 1.5e300 is 15 followed by 299 zeros: past the significant digits the text is filled with
  // zeros, not with the double's exact binary expansion.
  EXPECT_EQ(av::format_number(1.5e300), "15" + std::string(299, '0'));
  // The display form differs from the script's text: it keeps the sign of zero and writes "-inf"
  // where format_number gives "-Infinity".
  EXPECT_EQ(av::display_value(av::ScriptValue(-0.0)), "-0");
  EXPECT_EQ(av::display_value(av::ScriptValue(-INFINITY)), "-inf");
}

TEST(Conversions, ValuesToText) {
  Rig r;
  auto& in = *r.in;
  auto str = [&](const av::ScriptValue& v) { return *av::value_to_string(in, r.player, v); };
  // The undefined element joins as the word "undefined", not as an empty piece.
  av::ScriptValue arr = av::new_array(in, {av::ScriptValue(1.0), {}, av::ScriptValue::text("a")});
  EXPECT_EQ(str(arr), "1,undefined,a");
  EXPECT_EQ(str(av::new_array(in, {av::new_array(in, {})})), "");
  EXPECT_EQ(str(av::new_object(in)), "[object Object]");
  EXPECT_TRUE(av::to_boolean(av::ScriptValue::text("0")));
  EXPECT_FALSE(av::to_boolean(av::ScriptValue(std::nan(""))));
  EXPECT_TRUE(av::to_boolean(av::new_array(in, {})));
  av::ScriptValue anon = av::new_function_object(in, av::ScriptFunction{});
  EXPECT_EQ(av::display_value(anon), "[object Function ]");
  // Two function objects of one definition have their own prototype objects.
  av::ScriptValue again = av::new_function_object(in, av::ScriptFunction{});
  EXPECT_NE(av::object_get_property(*anon.as_object(), "prototype")->as_object(),
            av::object_get_property(*again.as_object(), "prototype")->as_object());
  EXPECT_EQ(av::display_value(arr), "[object Array(3)]");
  EXPECT_EQ(str(av::ScriptValue(av::clip_object(in, 0))), "_level0");
  // An array that holds itself joins without running away.
  av::ScriptValue self = av::new_array(in, {av::ScriptValue(1.0)});
  // Each level of the join writes "1," and then enters the same array again. Only the start of the
  // text is compared, so the depth at which the join stops is left open.
  self.as_object()->elements.push_back(self);
  EXPECT_TRUE(str(self).starts_with("1,1,1,"));
  // The array holds a reference to itself; emptying it breaks that cycle so that it can be freed.
  self.as_object()->elements.clear();
}

// In the second run the array is built from the pushed 2, 1 and the count 2, popped from the top,
// so it holds 1,2. Adding 1 joins texts to "1,21"; had its valueOf been consulted, 7 + 1 would
// have given 8.
TEST(Conversions, PlainObjectsThroughScriptToString) {
  // One rig serves both runs: the second reads the variable o that the first one set.
  Rig r;
  // o.toString gives "hi"; q.toString gives 5, which is no string.
  auto with_to_string = [](const std::string& name, tw::PushItem result) {
    // Makes an empty object (0 pairs), stores it under the name, then reads it back and sets its
    // toString member to a function that returns the given result.
    return tw::seq({tw::push({name, 0}), tw::op(0x43), tw::op(0x1D), get_var(name),
                    tw::push({std::string("toString")}),
                    tw::define_function("", {}, tw::seq({tw::push({result}), tw::op(0x3E)})),
                    tw::op(0x4F)});
  };
  // A toString result that is no string is discarded, so q falls back to the default object text,
  // and its 5 does not serve as q's number either: that conversion gives NaN.
  EXPECT_EQ(r.run({with_to_string("o", std::string("hi")), get_var("o"), trace_top(),
                   with_to_string("q", 5), get_var("q"), trace_top(), get_var("q"), tw::op(0x4A),
                   trace_top()}),
            (std::vector<std::string>{"trace: hi", "trace: [object Object]", "trace: NaN"}));
  // o's inherited valueOf gives o itself, so o + 1 goes through its toString; an array's own
  // valueOf is never consulted.
  EXPECT_EQ(r.run({get_var("o"), tw::push({1}), tw::op(0x47), trace_top(),
                   tw::push({std::string("a"), 2, 1, 2}), tw::op(0x42), tw::op(0x1D), get_var("a"),
                   tw::push({std::string("valueOf")}),
                   tw::define_function("", {}, tw::seq({tw::push({7}), tw::op(0x3E)})),
                   tw::op(0x4F), get_var("a"), tw::push({1}), tw::op(0x47), trace_top()}),
            (std::vector<std::string>{"trace: hi1", "trace: 1,21"}));
}
