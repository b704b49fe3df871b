// The frame of des3_enc (input blocks, gate section, packing) through a small
// circuit whose result word j is byte(k(j+1)) ^ byte(k(j+9)) ^ byte(p(j+1)).
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "des3_enc.h"

namespace {

TEST(FrameUnit, EveryArgumentDecomposesToItsByte) {
  struct Case {
    int value;
    unsigned int byte;
  };
  const Case cases[] = {
      {0, 0},         {1, 1},  {128, 128},       {255, 255},         {256, 255},     {300, 255},
      {INT_MAX, 255}, {-1, 0}, {-2147483520, 0}, {-2147483521, 255}, {INT_MIN, 255},
  };
  for (const Case& c : cases) {
    for (int n = 0; n < 24; ++n) {
      Des3Arguments args{};
      args[n] = c.value;
      const Des3Arguments before = args;
      Des3Result want{};
      want[n % 8] = c.byte;
      EXPECT_EQ(call_des3_enc(args), want) << "value " << c.value << " as argument " << n;
      EXPECT_EQ(args, before);
    }
  }
}

TEST(FrameUnit, PackingOverwritesEveryBitOfAllNineWords) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    Des3Arguments args;
    for (int& a : args) a = static_cast<int>(rng());
    const Des3Result out = call_des3_enc(args, 0xffffffffu);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(out[j] >> 8, 0u) << "word " << j;
    EXPECT_EQ(out[8], 0u);
    EXPECT_EQ(call_des3_enc(args, 0u), out);
  }
}

}  // namespace
