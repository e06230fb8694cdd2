#include <string>
#include <vector>

#include "kq-alpha/platform/platform.hpp"
#include "kq-alpha/app/startup.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto platform = kq::alpha::platform::make_system_platform();
  return kq::alpha::run_program(args, *platform);
}
