/*
 * Maps each KdbFormat to its classes: KDB 1.x to Kdb3Writer, KDBX 3 to Kdb4Writer, KDBX 4 to
 * Kdbx4Writer. A new writer and a new tree of one format come from the same class.
 */
#include "core/KdbWriter.h"
#include "core/kdb3/Kdb3Writer.h"
#include "core/kdb4/Kdb4Writer.h"
#include "core/kdb4/Kdbx4Writer.h"

namespace corvane {

std::unique_ptr<KdbWriter> newKdbWriter(KdbFormat format) {
  switch (format) {
    case KdbFormat::Kdb1:
      return std::make_unique<Kdb3Writer>();
    case KdbFormat::Kdbx3:
      return std::make_unique<Kdb4Writer>();
    case KdbFormat::Kdbx4:
      return std::make_unique<Kdbx4Writer>(Kdbx4Writer::newDatabaseSettings());
  }
  // This is reached only for a value outside the three enumerators, such as one cast from an
  // integer.
  throw std::invalid_argument("unknown format");
}

std::unique_ptr<KdbTree> newKdbTree(KdbFormat format) {
  switch (format) {
    case KdbFormat::Kdb1:
      return Kdb3Writer::newTree();
    case KdbFormat::Kdbx3:
      return Kdb4Writer::newTree();
    case KdbFormat::Kdbx4:
      return Kdbx4Writer::newTree();
  }
  throw std::invalid_argument("unknown format");
}

}  // namespace corvane
