// The frame of des3_enc (input blocks, gate section, packing) through a small
// circuit whose result word j is byte(k(j+1)) ^ byte(k(j+9)) ^ byte(p(j+1)).
#include <gtest/gtest.h>

#include <random>

#include "argument_classes.h"
#include "des3_enc.h"

namespace {

TEST(FrameUnit, EveryArgumentDecomposesToItsByte) {
  for (const ArgumentClass& c : kArgumentClasses) {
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
