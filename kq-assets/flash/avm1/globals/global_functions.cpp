// The global functions: trace, the number and boolean conversions, time, fscommand and the
// interval timers.
#include <cmath>

#include "kq-assets/flash/avm1/actions.hpp"
#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/library.hpp"
#include "kq-assets/flash/avm1/text_services.hpp"
#include "kq-core/numeric.hpp"

namespace kq::assets::flash::avm1 {

namespace {

// Implements the global script functions as natives that convert their arguments and then either
// return a value or leave a record on the interpreter. trace, fscommand and setInterval append to
// in.messages, in.fs_commands and in.intervals, and clearInterval removes from the last. Timers
// share the clock in in.time, which counts seconds, while script sees milliseconds. parseInt and
// parseFloat accept a valid start of the text and give NaN when there is none.
ScriptValue g_trace(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  in.messages.push_back("trace: " + *value_to_string(in, p, arg(args, 0)));
  return {};
}

// No argument gives 0, which is kept apart from an undefined argument that goes through the
// conversion.
ScriptValue g_number(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  return ScriptValue(args.empty() ? 0.0 : value_to_number(in, p, args[0]));
}

ScriptValue g_boolean(Interpreter&, Player&, const ScriptValue&, Args args) {
  return ScriptValue(!args.empty() && to_boolean(args[0]));
}

ScriptValue g_is_nan(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  return ScriptValue(std::isnan(arg_number(in, p, args, 0)));
}

ScriptValue g_is_finite(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  return ScriptValue(std::isfinite(arg_number(in, p, args, 0)));
}

// Whole milliseconds, rounded down: a time of 1.2345 gives 1234.
ScriptValue g_get_timer(Interpreter& in, Player&, const ScriptValue&, Args) {
  return ScriptValue(std::floor(in.time * 1000));
}

ScriptValue g_fscommand(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  in.fs_commands.push_back({*value_to_string(in, p, arg(args, 0)), *value_to_string(in, p, arg(args, 1))});
  return {};
}

// setInterval(function, ms, args...) or setInterval(object, "method", ms, args...).
ScriptValue g_set_interval(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  IntervalTimer t;
  // Index of the first argument passed on to the callback.
  size_t rest = 2;
  const ScriptValue& first = arg(args, 0);
  t.callback = first;
  size_t interval_arg = 1;
  // An object followed by a string selects the method form and shifts the rest by one: for (obj,
  // "tick", 50, 7) the interval is argument 2 and the callback receives 7.
  if (first.is_object() && arg(args, 1).is_string()) {
    t.method_form = true;
    t.method = arg(args, 1).as_string();
    interval_arg = 2;
    rest = 3;
  }
  double ms = interval_arg < args.size() ? value_to_number(in, p, args[interval_arg]) : 0;
  double seconds = ms / 1000;
  // At least one millisecond. NaN fails the comparison too, so it also ends up at the minimum.
  t.interval = seconds > 0.001 ? seconds : 0.001;
  for (size_t i = rest; i < args.size(); ++i) t.arguments.push_back(args[i]);
  t.id = in.next_interval_id;
  in.next_interval_id = kq::wrapping_add(in.next_interval_id, 1);
  // The first call is due one full interval from now, not at once.
  t.next_time = in.time + t.interval;
  // The id is copied out because t is moved from on the next line.
  uint32_t id = t.id;
  in.intervals.push_back(std::move(t));
  return ScriptValue(static_cast<double>(id));
}

ScriptValue g_clear_interval(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  // The argument is held to the signed range, so ids past 2^31 - 1 are out of its reach.
  int64_t id = int32_argument(arg_number(in, p, args, 0));
  // Comparing in 64 bits keeps -1 from matching id 4294967295. An unknown id removes nothing.
  std::erase_if(in.intervals, [&](const IntervalTimer& t) { return int64_t{t.id} == id; });
  return {};
}

ScriptValue g_parse_int(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  std::string text = *value_to_string(in, p, arg(args, 0));
  uint32_t r = args.size() < 2 ? 10 : count_of(value_to_number(in, p, args[1]));
  std::string_view t = trim_white_space(text);
  const double nan = std::nan("");
  if (t.empty()) return ScriptValue(nan);
  bool negative = false;
  // The sign is taken off before the 0x test, so "-0x10" reads as -16.
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  uint32_t radix;
  // The 0x prefix counts only for radix 10, which is also the default, or 16: "0x1F" alone gives
  // 31. Under another radix the x is left in the text.
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') && (r == 10 || r == 16)) {
    t.remove_prefix(2);
    radix = 16;
  } else {
    // A radix outside 2 to 36 falls back to 10.
    radix = r >= 2 && r <= 36 ? r : 10;
  }
  std::string digits = leading_digits(t, static_cast<int>(radix));
  if (digits.empty()) return ScriptValue(nan);
  uint64_t v = 0;
  for (char c : digits) {
    // Setting bit 0x20 lower-cases a letter, so both f and F give 15.
    uint64_t d = static_cast<uint64_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    // Tests before multiplying that the new value stays within 2^63 - 1; larger numbers give NaN
    // instead of wrapping round.
    if (v > (9223372036854775807ull - d) / radix) return ScriptValue(nan);
    v = v * radix + d;
  }
  double x = static_cast<double>(v);
  return ScriptValue(negative ? -x : x);
}

// The length of the longest prefix that reads whole as a decimal number, found in one scan
// (trying every prefix would be quadratic in a long text).
size_t float_prefix(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  // Matches a word at the current position whatever its case; w must be in lower case.
  auto word = [&](std::string_view w) {
    if (t.size() - i < w.size()) return false;
    for (size_t k = 0; k < w.size(); ++k)
      if ((t[i + k] | 0x20) != w[k]) return false;
    return true;
  };
  // Tested before "inf", which would match the same text and cut it to three characters.
  if (word("infinity")) return i + 8;
  if (word("inf")) return i + 3;
  if (word("nan")) return i + 3;
  size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    size_t j = i + 1, frac = 0;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j, ++frac;
    // The point needs a digit on at least one side: "5." and ".5" are numbers, "." is not.
    if (digits + frac == 0) return 0;
    i = j;
    digits += frac;
  }
  if (digits == 0) return 0;
  // The exponent is taken only if it has digits, so "1e+" has length 1 and "1e5x" has length 3.
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    size_t k = j;
    while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k;
    if (k > j) i = k;
  }
  return i;
}

// Measures the numeric prefix and converts only that: "3.5px" has a prefix of 3 characters and
// gives 3.5.
ScriptValue g_parse_float(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  std::string text = *value_to_string(in, p, arg(args, 0));
  std::string_view t = trim_white_space(text);
  size_t n = float_prefix(t);
  if (n == 0) return ScriptValue(std::nan(""));
  if (auto v = kq::parse_f64(t.substr(0, n))) return ScriptValue(*v);
  return ScriptValue(std::nan(""));
}

constexpr LibraryEntry kNumberBoolean[] = {{"Number", g_number}, {"Boolean", g_boolean}};

constexpr LibraryEntry kGlobals[] = {
    {"isNaN", g_is_nan},
    {"isFinite", g_is_finite},
    {"parseInt", g_parse_int},
    {"parseFloat", g_parse_float},
    {"escape", string_native},
    {"unescape", string_native},
    {"trace", g_trace},
    {"getTimer", g_get_timer},
    {"updateAfterEvent", native_undefined},
    {"ASSetPropFlags", native_undefined},
    {"fscommand", g_fscommand},
    {"setInterval", g_set_interval},
    {"clearInterval", g_clear_interval},
};

}  // namespace

void install_number_boolean(Interpreter& in) { install_natives(in, *in.global, kNumberBoolean); }
void install_global_functions(Interpreter& in) { install_natives(in, *in.global, kGlobals); }

}  // namespace kq::assets::flash::avm1
