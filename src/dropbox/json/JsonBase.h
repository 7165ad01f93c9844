#pragma once

#include <string>
#include <vector>

#include "platform/Error.h"

namespace corvane {

// The domain of the JSON reader's errors.
inline constexpr char kJsonErrorDomain[] = "CorvaneJSONErrorDomain";

// The JSON reader's error numbers.
enum JsonErrorCode : int {
  kJsonErrorUnsupported = 1,
  kJsonErrorNumber = 2,
  kJsonErrorParse = 3,
  kJsonErrorFragment = 4,
  kJsonErrorControlCharacter = 5,
  kJsonErrorUnicode = 6,
  kJsonErrorDepth = 7,
  kJsonErrorEscape = 8,
  kJsonErrorTrailingComma = 9,
  kJsonErrorTrailingGarbage = 10,
  kJsonErrorEndOfInput = 11,
  kJsonErrorInput = 12,
};

// What the JSON reader keeps between calls: the nesting limit and the errors
// of the last call.
class JsonBase {
 public:
  static constexpr unsigned kDefaultMaxDepth = 512;

  JsonBase() = default;
  JsonBase(const JsonBase&) = delete;
  JsonBase& operator=(const JsonBase&) = delete;
  virtual ~JsonBase();

  // How deeply arrays and objects may nest; 0 means without limit.
  unsigned maxDepth() const { return maxDepth_; }
  void setMaxDepth(unsigned maxDepth) { maxDepth_ = maxDepth; }

  // The errors of the last call, empty after a success. The first is the
  // innermost failure; each later one names the one before it as its
  // underlying error.
  const std::vector<platform::Error>& errorTrace() const { return errorTrace_; }

  // "(...)" listing each error of a trace, for log lines.
  static std::string describeErrorTrace(const std::vector<platform::Error>& trace);

 protected:
  void addErrorWithCode(int code, std::string description);
  void clearErrorTrace();

 private:
  unsigned maxDepth_ = kDefaultMaxDepth;
  std::vector<platform::Error> errorTrace_;
};

}  // namespace corvane
