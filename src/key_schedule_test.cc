#include "key_schedule.h"

#include <gtest/gtest.h>

#include "des_reference.h"

namespace {

TEST(KeySchedule, SubkeyBitsFollowThePublishedSchedule) {
  for (int n = 1; n <= 64; ++n) {
    if (n % 8 == 0) continue;
    const auto subkeys = des_subkeys(std::uint64_t{1} << (64 - n));
    for (int round = 1; round <= 16; ++round)
      for (int j = 1; j <= 48; ++j)
        ASSERT_EQ(subkeys[round - 1] >> (48 - j) & 1, subkey_key_bit(round, j) == n ? 1u : 0u)
            << "key bit " << n << ", round " << round << ", subkey bit " << j;
  }
}

TEST(KeySchedule, KeyBitsLieOnTheirArgumentsBits) {
  struct Case {
    int key, bit, wire;
  };
  const Case cases[] = {
      {kKey1, 1, 7},  {kKey1, 8, 0},   {kKey1, 57, 63}, {kKey1, 64, 56},
      {kKey2, 1, 71}, {kKey2, 32, 88}, {kKey2, 33, 39}, {kKey1, 33, 39},
  };
  for (const Case& c : cases)
    EXPECT_EQ(key_bit_input(c.key, c.bit), NodeId(c.wire)) << "key " << c.key << " bit " << c.bit;
}

}  // namespace
