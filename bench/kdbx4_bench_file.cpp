// Writes a KDBX 4 benchmark database: ENTRIES entries in groups of 100, the
// passwords protected, AES-256 and gzip, AES-KDF with one round (so an open
// measures the container, the XML and the model, not the key derivation),
// password "bench" or the one given.
#include <cstdio>
#include <string>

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
  auto& root = *static_cast<Kdb4Tree&>(*tree).root();
  KdbGroup* group = nullptr;
  for (int i = 0; i < entries; ++i) {
    if (i % 100 == 0) {
      auto g = tree->createGroup(root);
      g->setGroupName("Group " + std::to_string(i / 100));
      group = g.get();
      root.addSubGroup(std::move(g));
    }
    auto e = tree->createEntry(*group);
    e->setEntryName("Entry " + std::to_string(i));
    e->setUserName("user" + std::to_string(i) + "@example.org");
    e->setPassword(platform::SecretText("pw-" + std::to_string(i * 7919) + "-Zx!"));
    e->setURL("https://site" + std::to_string(i) + ".example.org/login");
    e->setComments("Notes of entry " + std::to_string(i));
    group->addEntry(std::move(e));
  }
  Kdbx4Settings settings;
  settings.kdf = Kdf::fromParameters(AesKdf::newParameters(1), {});
  Kdbx4Writer writer(std::move(settings));
  platform::SecretText password(argc == 4 ? argv[3] : "bench");
  writer.persist(*tree, argv[1], CompositeKey::make(KdbFormat::Kdbx4, password, std::nullopt));
  return 0;
}
