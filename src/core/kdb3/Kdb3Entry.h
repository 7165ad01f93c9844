#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/BinaryContainer.h"
#include "core/KdbEntry.h"
#include "platform/UUID.h"
#include "core/kdb3/Kdb3Date.h"

namespace corvane {

class Kdb3Group;

// A KDB 1.x entry: the shared entry fields plus identifier, one attachment and
// the packed-date time stamps. Meta-stream entries (other programs' settings)
// are entries too, kept hidden by their group.
class Kdb3Entry : public KdbEntry {
 public:
  static constexpr const char* kMetaStreamTitle = "Meta-Info";
  static constexpr const char* kMetaStreamUser = "SYSTEM";
  static constexpr const char* kMetaStreamURL = "$";
  static constexpr const char* kMetaStreamBinaryDesc = "bin-stream";

  // Plain construction: no identifier until the file supplies one.
  Kdb3Entry() = default;
  // A new entry with a fresh random identifier.
  static std::unique_ptr<Kdb3Entry> initWithNewUUID();

  Text getEntryName() const override { return title_; }
  void setEntryName(Text name) override { title_ = std::move(name); }
  Text getUserName() const override { return username_; }
  void setUserName(Text userName) override { username_ = std::move(userName); }
  Text getPassword() const override { return password_; }
  void setPassword(Text password) override { password_ = std::move(password); }
  Text getURL() const override { return url_; }
  void setURL(Text url) override { url_ = std::move(url); }
  Text getComments() const override { return comment_; }
  void setComments(Text comments) override { comment_ = std::move(comments); }
  uint32_t getImage() const override { return image_; }

  KdbGroup* getParent() const override;
  void setParent(KdbGroup* parent) override;

  uint32_t getNumberOfCustomAttributes() const override { return 0; }
  Text getCustomAttributeName(uint32_t) const override { return std::nullopt; }
  Text getCustomAttributeValue(uint32_t) const override { return std::nullopt; }

  platform::Date getCreationDate() const override { return Kdb3Date::toDate(creation_.data()); }
  platform::Date getModificationDate() const override { return Kdb3Date::toDate(lastMod_.data()); }
  platform::Date getLastAccessDate() const override { return Kdb3Date::toDate(lastAccess_.data()); }
  platform::Date getExpiryDate() const override { return Kdb3Date::toDate(expiry_.data()); }
  void setCreation(platform::Date date) override { Kdb3Date::date(creation_.data(), date); }
  void setLastMod(platform::Date date) override { Kdb3Date::date(lastMod_.data(), date); }
  void setLastAccess(platform::Date date) override { Kdb3Date::date(lastAccess_.data(), date); }
  void setExpiry(std::optional<platform::Date> date) override;

  uint8_t* getCreation() { return creation_.data(); }
  uint8_t* getLastMod() { return lastMod_.data(); }
  uint8_t* getLastAccess() { return lastAccess_.data(); }
  uint8_t* getExpiry() { return expiry_.data(); }
  const uint8_t* getCreation() const { return creation_.data(); }
  const uint8_t* getLastMod() const { return lastMod_.data(); }
  const uint8_t* getLastAccess() const { return lastAccess_.data(); }
  const uint8_t* getExpiry() const { return expiry_.data(); }

  const std::optional<UUID>& _uuid() const { return uuid_; }
  void set_uuid(UUID uuid) { uuid_ = std::move(uuid); }
  uint32_t _image() const { return image_; }
  void set_image(uint32_t image) { image_ = image; }
  const Text& _binaryDesc() const { return binaryDesc_; }
  void set_binaryDesc(Text desc) { binaryDesc_ = std::move(desc); }
  uint32_t _binarySize() const { return binarySize_; }
  void set_binarySize(uint32_t size) { binarySize_ = size; }
  const BinaryContainer* _binary() const { return binary_.get(); }
  void set_binary(std::unique_ptr<BinaryContainer> binary) { binary_ = std::move(binary); }

  // A meta-stream entry: attachment present, non-empty notes, "bin-stream",
  // "Meta-Info", "SYSTEM", "$", image 0.
  bool isMeta() const;
  void breakCyclcReference() { parent_ = nullptr; }
  std::string description() const;

 private:
  std::optional<UUID> uuid_;
  uint32_t image_ = 0;
  Text title_, url_, username_, password_, comment_;
  Kdb3Group* parent_ = nullptr;
  Kdb3Date::Stamp creation_{}, lastMod_{}, lastAccess_{}, expiry_{};
  Text binaryDesc_;
  uint32_t binarySize_ = 0;
  std::unique_ptr<BinaryContainer> binary_;
};

}  // namespace corvane
