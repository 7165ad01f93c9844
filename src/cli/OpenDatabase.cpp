#include "cli/OpenDatabase.h"

#include "cli/ProgressBar.h"
#include "core/KdbReaderFactory.h"

namespace corvane::cli {

OpenDatabase::OpenDatabase(const std::string& path, const platform::SecretText& password,
                           const std::optional<std::string>& keyfile)
    : path_(path) {
  data_ = WrapperNSData::initWithContentsOfMappedFile(path);
  reader_ = KdbReaderFactory::newKdbReader(*data_);
  ProgressBar bar;
  reader_->setProgressReport([&bar](const std::string& fraction) { bar.report(fraction); });
  reader_->load(*data_, password, keyfile);
  reader_->setProgressReport(nullptr);
}

OpenDatabase::~OpenDatabase() = default;

std::string OpenDatabase::format() const { return reader_->format() == KdbFormat::Kdb1 ? "kdb1" : "kdbx"; }

void OpenDatabase::save() {
  ProgressBar bar;
  auto writer = reader_->writer();
  writer->setProgressReport([&bar](const std::string& fraction) { bar.report(fraction); });
  writer->persist(tree(), path_, reader_->compositeKey());
}

}  // namespace corvane::cli
