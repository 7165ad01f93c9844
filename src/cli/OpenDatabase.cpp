#include "cli/OpenDatabase.h"

#include "cli/ProgressBar.h"
#include "core/KdbFailures.h"
#include "core/KdbReaderFactory.h"
#include "core/kdb3/Kdb3Reader.h"
#include "core/kdb3/Kdb3Writer.h"
#include "core/kdb4/Kdb4Reader.h"
#include "core/kdb4/Kdb4Writer.h"
#include "platform/NamedException.h"

namespace corvane::cli {

OpenDatabase::OpenDatabase(const std::string& path, const std::string& password,
                           const std::optional<std::string>& keyfile)
    : path_(path), password_(password), keyfile_(keyfile) {
  data_ = WrapperNSData::initWithContentsOfMappedFile(path);
  reader_ = KdbReaderFactory::newKdbReader(*data_);
  ProgressBar bar;
  reader_->setProgressReport([&bar](const std::string& fraction) { bar.report(fraction); });
  reader_->load(*data_, password, keyfile);
  reader_->setProgressReport(nullptr);
}

OpenDatabase::~OpenDatabase() = default;

std::string OpenDatabase::format() const {
  if (dynamic_cast<Kdb3Reader*>(reader_.get())) return "kdb1";
  return "kdbx";
}

void OpenDatabase::save() {
  ProgressBar bar;
  auto progress = [&bar](const std::string& fraction) { bar.report(fraction); };
  if (auto* kdb3 = dynamic_cast<Kdb3Reader*>(reader_.get())) {
    Kdb3Writer writer;
    writer.setProgressReport(progress);
    writer.persist(*kdb3->_tree(), path_, password_, keyfile_);
    return;
  }
  if (auto* kdb4 = dynamic_cast<Kdb4Reader*>(reader_.get())) {
    Kdb4Writer writer;
    writer.setProgressReport(progress);
    writer.persist(*kdb4->_tree(), path_, password_, keyfile_);
    return;
  }
  throw NamedException(failure::kUnsupported, failure::kUnsupportedVersion);
}

}  // namespace corvane::cli
