// The Math object.
#include <cmath>
#include <numbers>

#include "kq-assets/flash/avm1/library.hpp"

namespace kq::assets::flash::avm1 {

namespace {

template <double (*F)(double)>
ScriptValue unary(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  return ScriptValue(F(arg_number(in, p, args, 0)));
}

double m_abs(double x) { return std::fabs(x); }
double m_floor(double x) { return std::floor(x); }
double m_ceil(double x) { return std::ceil(x); }
double m_sqrt(double x) { return std::sqrt(x); }
double m_sin(double x) { return std::sin(x); }
double m_cos(double x) { return std::cos(x); }
double m_round(double x) { return std::floor(x + 0.5); }

ScriptValue math_min(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  double a = arg_number(in, p, args, 0), b = arg_number(in, p, args, 1);
  if (std::isnan(a) || std::isnan(b)) return ScriptValue(std::nan(""));
  return ScriptValue(a < b ? a : b);
}

ScriptValue math_max(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  double a = arg_number(in, p, args, 0), b = arg_number(in, p, args, 1);
  if (std::isnan(a) || std::isnan(b)) return ScriptValue(std::nan(""));
  return ScriptValue(a > b ? a : b);
}

ScriptValue math_random(Interpreter&, Player&, const ScriptValue&, Args) {
  return ScriptValue(next_random());
}

constexpr LibraryEntry kMath[] = {
    {"abs", unary<m_abs>},   {"floor", unary<m_floor>}, {"ceil", unary<m_ceil>},
    {"round", unary<m_round>}, {"sqrt", unary<m_sqrt>}, {"sin", unary<m_sin>},
    {"cos", unary<m_cos>},   {"min", math_min},         {"max", math_max},
    {"random", math_random},
};

}  // namespace

void install_math_object(Interpreter& in) {
  ScriptValue math = new_object(in);
  install_natives(in, *math.as_object(), kMath);
  object_set_property(*math.as_object(), "PI", ScriptValue(std::numbers::pi));
  object_set_property(*math.as_object(), "E", ScriptValue(std::numbers::e));
  object_set_property(*math.as_object(), "SQRT2", ScriptValue(std::numbers::sqrt2));
  object_set_property(*in.global, "Math", std::move(math));
}

}  // namespace kq::assets::flash::avm1
