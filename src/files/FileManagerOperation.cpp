#include "files/FileManagerOperation.h"

#include <stdexcept>

#include "files/FileManager.h"

namespace corvane {

struct FileManagerOperation::Job {};

FileManagerOperation::FileManagerOperation(std::shared_ptr<FileManager> fileManager,
                                           std::weak_ptr<FileManagerOperationDelegate> delegate)
    : fileManager_(std::move(fileManager)), delegate_(std::move(delegate)) {}

FileManagerOperation::~FileManagerOperation() = default;

// Placeholders of the first landing; replaced within the same piece of work.
void FileManagerOperation::openLocalFile() { throw std::logic_error("FileManagerOperation: not implemented yet"); }
void FileManagerOperation::openRemoteFile() { throw std::logic_error("FileManagerOperation: not implemented yet"); }
void FileManagerOperation::save() { throw std::logic_error("FileManagerOperation: not implemented yet"); }
void FileManagerOperation::changeMasterKey() { throw std::logic_error("FileManagerOperation: not implemented yet"); }
void FileManagerOperation::start(std::shared_ptr<Job>) {}

}  // namespace corvane
