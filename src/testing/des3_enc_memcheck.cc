// Run under valgrind memcheck: the 24 arguments are marked undefined, so any
// branch or address that depends on them is reported as an error. The result
// words are marked defined again after the call and checked against the model.
#include <valgrind/memcheck.h>

#include <cstdio>

#include "argument_classes.h"
#include "des3_enc.h"
#include "des_reference.h"

int main() {
  int failures = 0;
  for (const ArgumentClass& c : kArgumentClasses) {
    const int v = c.value;
    Des3Arguments args;
    // Unsigned, so that the values near INT_MAX wrap rather than overflow.
    const unsigned u = static_cast<unsigned>(v);
    for (unsigned n = 0; n < 24; ++n)
      args[n] = static_cast<int>((u + 37 * n) ^ (n % 3 == 0 ? u : 0));
    args[0] = v;
    args[23] = v;
    const Des3Result want = des3_reference(args);

    VALGRIND_MAKE_MEM_UNDEFINED(args.data(), sizeof args);
    Des3Result got = call_des3_enc(args);
    VALGRIND_MAKE_MEM_DEFINED(got.data(), sizeof got);
    VALGRIND_MAKE_MEM_DEFINED(args.data(), sizeof args);
    if (got != want) {
      std::fprintf(stderr, "des3_enc disagrees with the model for value %d\n", v);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
