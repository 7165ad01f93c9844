#include "dropbox/json/JsonBase.h"

namespace corvane {

JsonBase::~JsonBase() { clearErrorTrace(); }

void JsonBase::addErrorWithCode(int code, std::string description) {
  platform::Error error(kJsonErrorDomain, code, std::move(description));
  if (!errorTrace_.empty()) error = error.withUnderlyingError(errorTrace_.back());
  errorTrace_.push_back(std::move(error));
}

void JsonBase::clearErrorTrace() {
  // Each error holds a copy of the one before it. Releasing the newest first
  // frees the copies one link at a time instead of as one long chain.
  while (!errorTrace_.empty()) errorTrace_.pop_back();
}

std::string JsonBase::describeErrorTrace(const std::vector<platform::Error>& trace) {
  std::string text = "(";
  for (size_t i = 0; i < trace.size(); ++i) {
    const platform::Error& error = trace[i];
    text += i == 0 ? "\n    " : ",\n    ";
    text += "Error Domain=" + error.domain() + " Code=" + std::to_string(error.code()) + " \"" +
            error.localizedDescription() + "\"";
  }
  text += trace.empty() ? ")" : "\n)";
  return text;
}

}  // namespace corvane
