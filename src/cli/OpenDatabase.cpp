/*
 * Opens a database in one of two ways: directly, by mapping the file and letting a reader picked
 * from its data load it, or through a documents folder's file manager, which then keeps the
 * reader. reader() and save() choose between the two by whether a folder is held. Each load or
 * save attaches a progress bar to the reader, writer or manager for that call only.
 */
#include "cli/OpenDatabase.h"

#include <iostream>

#include "cli/DocumentsFolder.h"
#include "cli/ProgressBar.h"
#include "core/KdbReaderFactory.h"
#include "files/FileManager.h"

namespace corvane::cli {

OpenDatabase::OpenDatabase(const std::string& path, const platform::SecretText& password,
                           const std::optional<std::string>& keyfile)
    : path_(path) {
  data_ = WrapperNSData::initWithContentsOfMappedFile(path);
  reader_ = KdbReaderFactory::newKdbReader(*data_);
  ProgressBar bar;
  reader_->setProgressReport([&bar](const std::string& fraction) { bar.report(fraction); });
  reader_->load(*data_, password, keyfile);
  // The bar is a local of this constructor, so the callback that captures it is cleared before the
  // bar goes out of scope.
  reader_->setProgressReport(nullptr);
}

OpenDatabase::OpenDatabase(std::unique_ptr<DocumentsFolder> folder, const std::string& name,
                           const platform::SecretText& password, const std::optional<std::string>& keyfile,
                           const std::optional<RemoteCredentials>& remote, bool useCached)
    : path_(name), folder_(std::move(folder)) {
  FileManager& manager = folder_->manager();
  ProgressBar bar;
  manager.setProgressReport([&bar](const std::string& fraction) { bar.report(fraction); });
  if (remote) {
    manager.readRemoteFile(name, password, useCached, *remote, keyfile);
  } else {
    manager.readFile(name, password, keyfile);
  }
  // The manager's callback is cleared for the same reason, since it refers to this constructor's
  // local bar.
  manager.setProgressReport(nullptr);
}

OpenDatabase::~OpenDatabase() = default;

KdbReader& OpenDatabase::reader() const { return folder_ ? *folder_->manager()._kdbReader() : *reader_; }

std::string OpenDatabase::format() const {
  switch (reader().format()) {
    case KdbFormat::Kdb1:
      return "kdb1";
    case KdbFormat::Kdbx3:
      return "kdbx";
    case KdbFormat::Kdbx4:
      break;
  }
  return "kdbx4";
}

void OpenDatabase::save() {
  ProgressBar bar;
  if (folder_) {
    FileManager& manager = folder_->manager();
    manager.setProgressReport([&bar](const std::string& fraction) { bar.report(fraction); });
    manager.set_dirty(true);
    SaveResult result = manager.save();
    manager.setProgressReport(nullptr);
    // Only the conflict-copy outcome is reported; every other outcome returns without a message.
    if (result.outcome == SaveResult::Outcome::SavedToConflictCopy) {
      std::cerr << "corvane-cli: " << result.changedFilename << " changed on disk since it was opened; saved to \""
                << result.savedFilename << "\" instead\n";
    }
    return;
  }
  auto writer = reader_->writer();
  writer->setProgressReport([&bar](const std::string& fraction) { bar.report(fraction); });
  // A direct open writes back to the same path, using the composite key the reader loaded with.
  writer->persist(tree(), path_, reader_->compositeKey());
}

}  // namespace corvane::cli
