// The compiled generated unit against the reference model and OpenSSL.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "des3_enc.h"

#include <gtest/gtest.h>
#include <openssl/des.h>

#include <climits>
#include <random>

#include "des_reference.h"

// The unit's driver, its symbol renamed from main by the build.
extern "C" int des3_enc_main();

namespace {

std::uint64_t openssl_des_zero_key(std::uint64_t block) {
  DES_cblock key = {0}, in, out;
  for (int i = 0; i < 8; ++i) in[i] = static_cast<unsigned char>(block >> (56 - 8 * i));
  DES_key_schedule schedule;
  DES_set_key_unchecked(&key, &schedule);
  DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
  std::uint64_t result = 0;
  for (int i = 0; i < 8; ++i) result = result << 8 | out[i];
  return result;
}

// Mostly bytes, with every kind of out-of-range int mixed in.
int random_argument(std::mt19937& rng) {
  static const int kEdges[] = {256, 300, INT_MAX, -1, -2147483520, -2147483521, INT_MIN, 255, 0};
  switch (rng() % 4) {
    case 0: return static_cast<int>(rng());
    case 1: return kEdges[rng() % std::size(kEdges)];
    default: return static_cast<int>(rng() % 256);
  }
}

TEST(Des3Enc, AllZeroArguments) {
  EXPECT_EQ(call_des3_enc({}, 0xdeadbeefu),
            (Des3Result{0x8C, 0xA6, 0x4D, 0xE9, 0xC1, 0xB1, 0x23, 0xA7, 0}));
}

TEST(Des3Enc, AgreesWithTheReferenceModel) {
  std::mt19937 rng(2024);
  for (int trial = 0; trial < 5000; ++trial) {
    Des3Arguments args;
    for (int& a : args) a = random_argument(rng);
    ASSERT_EQ(call_des3_enc(args, static_cast<unsigned int>(rng())), des3_reference(args))
        << "trial " << trial;
  }
}

TEST(Des3Enc, EveryArgumentClassInEveryPosition) {
  const int kValues[] = {0, 1, 128, 255, 256, 300, INT_MAX, -1, -2147483520, -2147483521, INT_MIN};
  std::mt19937 rng(11);
  for (int v : kValues) {
    for (int n = 0; n < 24; ++n) {
      Des3Arguments args;
      for (int& a : args) a = static_cast<int>(rng() % 256);
      args[n] = v;
      const Des3Arguments before = args;
      ASSERT_EQ(call_des3_enc(args), des3_reference(args)) << "value " << v << " as argument " << n;
      ASSERT_EQ(args, before);
    }
  }
}

TEST(Des3Enc, KeyWithoutReadBitsIsSingleDesUnderTheZeroKey) {
  std::mt19937 rng(46);
  for (int trial = 0; trial < 500; ++trial) {
    Des3Arguments args;
    for (int n = 0; n < 12; ++n) args[n] = static_cast<int>(rng() & 1);
    for (int n = 12; n < 16; ++n) args[n] = static_cast<int>(rng());
    std::uint64_t block = 0;
    for (int n = 16; n < 24; ++n) {
      args[n] = static_cast<int>(rng() % 256);
      block = block << 8 | static_cast<std::uint64_t>(args[n]);
    }
    ASSERT_EQ(call_des3_enc(args), block_result(openssl_des_zero_key(block))) << "trial " << trial;
  }
}

TEST(Des3Enc, DriverReturnsTheFirstBlockValue) { EXPECT_EQ(des3_enc_main(), 0); }

}  // namespace
