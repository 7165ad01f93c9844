// Writes a generated KDBX database of N entries with one transform round
// (password "bench"), for measuring against other programs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GeneratedKdbx.h"
#include "platform/AtomicFile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kdbx_generate ENTRIES FILE\n");
    return 2;
  }
  auto tree = corvane::bench::generate(std::atoi(argv[1]));
  auto bytes = corvane::bench::fileWithOneRound(*tree);
  return corvane::platform::writeFileAtomically(argv[2], bytes) ? 0 : 1;
}
