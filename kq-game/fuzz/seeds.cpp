// Writes the seed inputs of the kq-game fuzz targets: save texts of the forms the scripts'
// writer emits (guids, numbers, strings, nested tables).
#include <cstdio>

#include "kq-core/testing/fuzz_support.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  kq::testing::SeedWriter s(argv[1]);
  s.add("save_text",
        std::string_view(
            "{[\"g\"]=Sys.StringToGuid(\"0x00000005\"),[1]={[\"x\"]=0/0,},[2]=-math.huge,}"));
  s.add("save_text", std::string_view("{[\"b4420059\"]={[\"a\"]=1,[\"name\"]=\"camp\\n\\\"x\\\"\",["
                                      "\"list\"]={1,2.5,true,false},},}"));
  s.add("save_text", std::string_view("{}"));
  return 0;
}
