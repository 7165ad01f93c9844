#include "core/kdb3/Kdb3Entry.h"

#include "core/kdb3/Kdb3Group.h"

namespace corvane {

std::unique_ptr<Kdb3Entry> Kdb3Entry::initWithNewUUID() {
  auto entry = std::make_unique<Kdb3Entry>();
  entry->uuid_ = UUID();
  return entry;
}

KdbGroup* Kdb3Entry::getParent() const { return parent_; }

void Kdb3Entry::setParent(KdbGroup* parent) {
  // A KDB 1.x entry only ever lives in a KDB 1.x group.
  parent_ = static_cast<Kdb3Group*>(parent);
}

void Kdb3Entry::setExpiry(std::optional<platform::Date> date) {
  if (date) {
    Kdb3Date::date(expiry_.data(), *date);
  } else {
    expiry_ = Kdb3Date::kNeverExpires;
  }
}

bool Kdb3Entry::isMeta() const {
  return binarySize_ != 0 && comment_ && !comment_->empty() && binaryDesc_ == kMetaStreamBinaryDesc &&
         title_ == kMetaStreamTitle && username_ == kMetaStreamUser && url_ == kMetaStreamURL && image_ == 0;
}

std::string Kdb3Entry::description() const {
  auto text = [](const Text& t) { return t ? *t : std::string("(null)"); };
  return "[UUID:" + (uuid_ ? uuid_->description() : std::string("(null)")) + " title:" + text(title_) +
         " \nusername:" + text(username_) + " \npassword:" + text(password_) + " \nurl:" + text(url_) +
         " \ncomment:" + text(comment_) + " \nbinaryDesc:" + text(binaryDesc_) + "]";
}

}  // namespace corvane
