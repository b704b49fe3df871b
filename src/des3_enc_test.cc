// The compiled generated unit against the reference model and OpenSSL.
#include "des3_enc.h"

#include <gtest/gtest.h>

#include <random>

#include "argument_classes.h"
#include "des_reference.h"
#include "known_answers.h"
#include "openssl_des.h"

// The unit's driver, its symbol renamed from main by the build.
extern "C" int des3_enc_main();

namespace {

// Mostly bytes, with every kind of out-of-range int mixed in.
int random_argument(std::mt19937& rng) {
  // Case 0 casts a full 32-bit draw to int, which can be negative or above a byte. Case 1 takes a
  // listed argument class. Cases 2 and 3 give a byte, so about half the arguments are bytes.
  switch (rng() % 4) {
    case 0: return static_cast<int>(rng());
    case 1: return kArgumentClasses[rng() % std::size(kArgumentClasses)].value;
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

// Each class value goes in each of the 24 positions while the others are random bytes. The copy
// taken before the call must still match afterwards, so the call leaves its arguments unchanged.
TEST(Des3Enc, EveryArgumentClassInEveryPosition) {
  std::mt19937 rng(11);
  for (const ArgumentClass& c : kArgumentClasses) {
    const int v = c.value;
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
    // The first twelve arguments are kept to 0 or 1, and the next four may be any int.
    for (int n = 0; n < 12; ++n) args[n] = static_cast<int>(rng() & 1);
    for (int n = 12; n < 16; ++n) args[n] = static_cast<int>(rng());
    std::uint64_t block = 0;
    for (int n = 16; n < 24; ++n) {
      args[n] = static_cast<int>(rng() % 256);
      // Arguments 16 to 23 are packed with the first as the most significant byte: 1, 2, ..., 8
      // gives 0x0102030405060708.
      block = block << 8 | static_cast<std::uint64_t>(args[n]);
    }
    ASSERT_EQ(call_des3_enc(args), block_result(openssl_des(0, block))) << "trial " << trial;
  }
}

TEST(Des3Enc, KnownAnswersWithNonZeroKeys) {
  for (const KnownAnswer& known : kKnownAnswers)
    EXPECT_EQ(call_des3_enc(known.args, 0xdeadbeefu), known.result) << known.name;
}

TEST(Des3Enc, DriverReturnsTheFirstBlockValue) { EXPECT_EQ(des3_enc_main(), 0); }

}  // namespace
