/*
 * Creates KDB 1.x entries with a fresh identifier, recognises meta-stream entries by their fixed
 * field values, and renders an entry's fields as text.
 */
#include "core/kdb3/Kdb3Entry.h"

namespace corvane {

std::unique_ptr<Kdb3Entry> Kdb3Entry::initWithNewUUID() {
  auto entry = std::make_unique<Kdb3Entry>();
  entry->uuid_ = UUID();
  return entry;
}

bool Kdb3Entry::isMeta() const {
  const auto& comment = getComments();
  // Every condition must hold. An entry with these titles but no attachment or empty notes stays
  // an ordinary visible entry.
  return binarySize_ != 0 && comment && !comment->empty() && binaryDesc_ == kMetaStreamBinaryDesc &&
         getEntryName() == kMetaStreamTitle && getUserName() == kMetaStreamUser && getURL() == kMetaStreamURL &&
         getImage() == 0;
}

// Never shows the password.
std::string Kdb3Entry::description() const {
  // Absent texts print as "(null)" instead of an empty string, so a missing field and an empty
  // field look different.
  auto text = [](const Text& t) { return t ? *t : std::string("(null)"); };
  return "[UUID:" + (uuid_ ? uuid_->description() : std::string("(null)")) + " title:" + text(getEntryName()) +
         " \nusername:" + text(getUserName()) + " \nurl:" + text(getURL()) + " \ncomment:" + text(getComments()) +
         " \nbinaryDesc:" + text(binaryDesc_) + "]";
}

}  // namespace corvane
