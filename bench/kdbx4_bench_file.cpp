// Writes a KDBX 4 benchmark database: ENTRIES entries in groups of 100, the
// passwords protected, AES-256 and gzip, AES-KDF with one round (so an open
// measures the container, the XML and the model, not the key derivation),
// password "bench" or the one given.
#include <cstdio>
#include <string>

#include "GeneratedEntries.h"
#include "core/CompositeKey.h"
#include "core/kdb4/AesKdf.h"
#include "core/kdb4/Kdb4Tree.h"
#include "core/kdb4/Kdbx4Writer.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s OUT ENTRIES [PASSWORD]\n", argv[0]);
    return 2;
  }
  using namespace corvane;
  const int entries = std::stoi(argv[2]);
  auto tree = Kdbx4Writer::newTree();
  bench::addGeneratedEntries(*tree, entries);
  Kdbx4Settings settings;
  settings.kdf = Kdf::fromParameters(AesKdf::newParameters(1), {});
  Kdbx4Writer writer(std::move(settings));
  platform::SecretText password(argc == 4 ? argv[3] : "bench");
  writer.persist(*tree, argv[1], CompositeKey::make(KdbFormat::Kdbx4, password, std::nullopt));
  return 0;
}
