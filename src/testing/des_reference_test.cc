// The reference model against OpenSSL's DES, and the properties of the cipher
// that follow from its key layout and key mixing.
#include "des_reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "argument_classes.h"
#include "known_answers.h"
#include "openssl_des.h"

namespace {

// Published two-key Triple-DES, encrypt-decrypt-encrypt under k1, k2, k1.
uint64_t openssl_ede(uint64_t k1, uint64_t k2, uint64_t block) {
  DES_key_schedule s1 = openssl_schedule(k1);
  DES_key_schedule s2 = openssl_schedule(k2);
  DES_cblock in, out;
  to_des_bytes(block, in);
  // Passing s1 as both the first and the third schedule gives the two-key form: encrypt under k1,
  // decrypt under k2, encrypt under k1.
  DES_ecb3_encrypt(&in, &out, &s1, &s2, &s1, DES_ENCRYPT);
  return from_des_bytes(out);
}

// Bytes for k01..k12 and the block, any int for k13..k16, which nothing reads.
Des3Arguments random_arguments(std::mt19937& rng) {
  Des3Arguments args;
  for (int n = 0; n < 24; ++n) {
    // Indices 12..15 are k13..k16, which get a full 32-bit draw so that values outside a byte
    // reach the arguments that neither key nor block reads. Every other argument is masked to
    // 0..255.
    args[n] = n >= 12 && n < 16 ? static_cast<int>(rng()) : static_cast<int>(rng() & 0xff);
  }
  return args;
}

TEST(SingleDes, MatchesOpenSsl) {
  std::mt19937_64 rng(46);
  for (int trial = 0; trial < 5000; ++trial) {
    // Trials 0 and 1 fix key and block to 0 and to all ones as edge cases. The remaining 4998
    // trials draw both from the 64-bit generator.
    const uint64_t key = trial == 0 ? 0 : trial == 1 ? ~uint64_t{0} : rng();
    const uint64_t block = trial == 0 ? 0 : trial == 1 ? ~uint64_t{0} : rng();
    ASSERT_EQ(des_encrypt(key, block), openssl_des(key, block))
        << std::hex << "key " << key << " block " << block;
  }
}

TEST(Des3Reference, AllZeroArguments) {
  // Word 8 is zero because block_result value-initialises all nine words and fills only words
  // 0..7.
  EXPECT_EQ(des3_reference(Des3Arguments{}),
            (Des3Result{0x8C, 0xA6, 0x4D, 0xE9, 0xC1, 0xB1, 0x23, 0xA7, 0}));
}

TEST(Des3Reference, KnownAnswersWithNonZeroKeys) {
  for (const KnownAnswer& known : kKnownAnswers)
    EXPECT_EQ(des3_reference(known.args), known.result) << known.name;
}

TEST(Des3Reference, ArgumentsOutsideAByteActAsTheirByte) {
  std::mt19937 rng(101);
  const Des3Arguments base = random_arguments(rng);
  for (const ArgumentClass& c : kArgumentClasses) {
    // The first check ties the table to argument_byte. The loop then shows that every position
    // treats the value as its byte, since des3_reference sees each argument only through
    // argument_byte.
    EXPECT_EQ(argument_byte(c.value), c.byte) << c.value;
    for (int n = 0; n < 24; ++n) {
      Des3Arguments as_value = base;
      Des3Arguments as_byte = base;
      as_value[n] = c.value;
      as_byte[n] = static_cast<int>(c.byte);
      EXPECT_EQ(des3_reference(as_value), des3_reference(as_byte))
          << "value " << c.value << " as argument " << n;
    }
  }
}

TEST(Des3Reference, KeyOfParityBitsOnlyGivesSingleDesUnderTheZeroKey) {
  std::mt19937 rng(102);
  for (int trial = 0; trial < 500; ++trial) {
    Des3Arguments args = random_arguments(rng);
    // Keeping only bit 0 of each key byte leaves just the bits that PC-1 drops. Every subkey of
    // both keys then equals the subkeys of key 0.
    for (int n = 0; n < 12; ++n) args[n] &= 1;
    EXPECT_EQ(des3_reference(args), block_result(openssl_des(0, argument_block(args))))
        << "trial " << trial;
  }
}

TEST(Des3Reference, UnreadKeyBitsNeverChangeTheResult) {
  std::mt19937 rng(103);
  for (int trial = 0; trial < 100; ++trial) {
    const Des3Arguments args = random_arguments(rng);
    const Des3Result want = des3_reference(args);
    for (int n = 0; n < 16; ++n) {
      Des3Arguments changed = args;
      // Key bytes flip bit 0, the bit PC-1 drops. Arguments 12..15 get any new int, since no key
      // or block reads them.
      changed[n] = n < 12 ? args[n] ^ 1 : static_cast<int>(rng());
      EXPECT_EQ(des3_reference(changed), want) << "argument " << n << ", trial " << trial;
    }
  }
}

TEST(Des3Reference, EveryReadKeyBitChangesTheResult) {
  std::mt19937 rng(104);
  std::vector<Des3Arguments> samples;
  for (int i = 0; i < 8; ++i) samples.push_back(random_arguments(rng));
  for (int n = 0; n < 12; ++n) {
    // Bit 0 is left out because it is the dropped bit that the test above covers. This loop covers
    // bits 1..7 of k01..k12, including the shared bytes k05..k08.
    for (int bit = 1; bit < 8; ++bit) {
      int changes = 0;
      for (const Des3Arguments& args : samples) {
        Des3Arguments flipped = args;
        flipped[n] ^= 1 << bit;
        changes += des3_reference(flipped) != des3_reference(args);
      }
      // A bit passes if any one of the eight samples changes the result; not every sample has to
      // change.
      EXPECT_GT(changes, 0) << "bit " << bit << " of argument " << n;
    }
  }
}

TEST(Des3Reference, EveryBlockBitChangesTheResult) {
  // The cipher permutes blocks under any key, so every flip must show.
  std::mt19937 rng(105);
  for (int trial = 0; trial < 8; ++trial) {
    const Des3Arguments args = random_arguments(rng);
    const Des3Result base = des3_reference(args);
    // Arguments 16..23 are p01..p08. Flipping any of their bits 0..7 gives a different block.
    for (int n = 16; n < 24; ++n) {
      for (int bit = 0; bit < 8; ++bit) {
        Des3Arguments flipped = args;
        flipped[n] ^= 1 << bit;
        EXPECT_NE(des3_reference(flipped), base) << "bit " << bit << " of argument " << n;
      }
    }
  }
}

TEST(Des3Reference, KeyMixingIsNotPublishedTripleDes) {
  std::mt19937 rng(106);
  for (int trial = 0; trial < 50; ++trial) {
    Des3Arguments args = random_arguments(rng);
    const uint64_t block = argument_block(args);
    EXPECT_NE(des3_reference(args),
              block_result(openssl_ede(first_key(args), second_key(args), block)));
    // Equal keys: published two-key Triple-DES would collapse to single DES.
    for (int n = 0; n < 4; ++n) args[8 + n] = args[n];
    // second_key reads positions 8..11 and then 4..7, so copying k01..k04 over k09..k12 makes the
    // two keys equal.
    ASSERT_EQ(second_key(args), first_key(args));
    EXPECT_NE(des3_reference(args), block_result(openssl_des(first_key(args), block)))
        << "trial " << trial;
  }
}

TEST(Des3Reference, ComplementingKeyAndBlockDoesNotComplementTheResult) {
  // Single DES has this symmetry; keyless S-boxes break it here.
  std::mt19937 rng(107);
  for (int trial = 0; trial < 50; ++trial) {
    const Des3Arguments args = random_arguments(rng);
    Des3Arguments complemented = args;
    for (int n = 0; n < 24; ++n) {
      // This complements every byte that feeds a key or the block and leaves the unread k13..k16
      // as they are.
      if (n < 12 || n >= 16) complemented[n] ^= 0xff;
    }
    const uint64_t k = first_key(args);
    const uint64_t p = argument_block(args);
    // This confirms that single DES keeps the complementation property on these inputs, so the
    // inequality below comes from the cipher's key mixing.
    ASSERT_EQ(des_encrypt(~k, ~p), ~des_encrypt(k, p));
    // The comparison uses second_key of the uncomplemented arguments, so its k09..k12 bytes are
    // not complemented on this side.
    EXPECT_NE(des3_reference(complemented), block_result(~des3_encrypt(k, second_key(args), p)));
  }
}

}  // namespace
