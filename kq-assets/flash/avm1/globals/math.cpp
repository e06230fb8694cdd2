// The Math object: f64 functions with their IEEE special values.
#include <cmath>
#include <limits>
#include <numbers>

#include "kq-assets/flash/avm1/library.hpp"

namespace kq::assets::flash::avm1 {

namespace {

// Exposes double-precision functions to script as the natives of one Math object. The one-argument
// functions go through this template, which takes the function as a compile-time parameter, so
// each table row becomes a separate native that needs no stored pointer. Functions of two or more
// arguments convert them in order themselves. Results are passed on unchecked, so the square root
// of -1 reaches script as NaN.
template <double (*F)(double)>
ScriptValue unary(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  return ScriptValue(F(arg_number(in, p, args, 0)));
}

// These wrappers give the template plain functions with a single signature; the standard ones are
// overloaded and their addresses are not portable to take.
double m_abs(double x) { return std::fabs(x); }
double m_floor(double x) { return std::floor(x); }
double m_ceil(double x) { return std::ceil(x); }
// Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would
// give -3.
double m_round(double x) { return std::floor(x + 0.5); }
double m_sqrt(double x) { return std::sqrt(x); }
double m_sin(double x) { return std::sin(x); }
double m_cos(double x) { return std::cos(x); }
double m_tan(double x) { return std::tan(x); }
double m_asin(double x) { return std::asin(x); }
double m_acos(double x) { return std::acos(x); }
double m_atan(double x) { return std::atan(x); }
double m_exp(double x) { return std::exp(x); }
double m_log(double x) { return std::log(x); }

ScriptValue math_atan2(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  // The vertical part comes first: (1, 0) gives half of pi.
  double y = arg_number(in, p, args, 0), x = arg_number(in, p, args, 1);
  return ScriptValue(std::atan2(y, x));
}

ScriptValue math_pow(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  double b = arg_number(in, p, args, 0), e = arg_number(in, p, args, 1);
  // An exponent of 0 gives 1 even when the base is NaN, as std::pow defines it.
  return ScriptValue(std::pow(b, e));
}

ScriptValue extreme(Interpreter& in, Player& p, Args args, bool want_max) {
  std::vector<double> xs;
  // Converts every argument before comparing, so a NaN early in the list does not skip the
  // conversion of later ones.
  for (size_t i = 0; i < args.size(); ++i) xs.push_back(arg_number(in, p, args, i));
  // Starts at the far end of the range, so the first number replaces it. With no arguments this
  // start is the answer: minus infinity for max, plus infinity for min.
  double r = want_max ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  for (double x : xs) {
    // NaN has to be caught here, because both comparisons below are false for it and would pass
    // over it.
    if (std::isnan(x)) return ScriptValue(std::numeric_limits<double>::quiet_NaN());
    if (want_max ? x > r : x < r) r = x;
  }
  return ScriptValue(r);
}

ScriptValue math_min(Interpreter& in, Player& p, const ScriptValue&, Args args) { return extreme(in, p, args, false); }
ScriptValue math_max(Interpreter& in, Player& p, const ScriptValue&, Args args) { return extreme(in, p, args, true); }

ScriptValue math_random(Interpreter&, Player&, const ScriptValue&, Args) { return ScriptValue(next_random()); }

constexpr LibraryEntry kMath[] = {
    {"abs", unary<m_abs>},   {"floor", unary<m_floor>}, {"ceil", unary<m_ceil>},
    {"round", unary<m_round>}, {"sqrt", unary<m_sqrt>}, {"sin", unary<m_sin>},
    {"cos", unary<m_cos>},   {"tan", unary<m_tan>},     {"asin", unary<m_asin>},
    {"acos", unary<m_acos>}, {"atan", unary<m_atan>},   {"exp", unary<m_exp>},
    {"log", unary<m_log>},   {"atan2", math_atan2},     {"pow", math_pow},
    {"min", math_min},       {"max", math_max},         {"random", math_random},
};

}  // namespace

// The object is filled completely before it is moved into the global, after which math must not be
// used.
void install_math_object(Interpreter& in) {
  ScriptValue math = new_object(in);
  object_set_property(*math.as_object(), "PI", ScriptValue(std::numbers::pi));
  object_set_property(*math.as_object(), "E", ScriptValue(std::numbers::e));
  object_set_property(*math.as_object(), "SQRT2", ScriptValue(std::numbers::sqrt2));
  install_natives(in, *math.as_object(), kMath);
  object_set_property(*in.global, "Math", std::move(math));
}

}  // namespace kq::assets::flash::avm1
