/*
 * Shows a one-button alert with the given title and message through the platform alert view.
 */
#include "app/Alerts.h"

#include <memory>

#include "platform/ui/AlertView.h"

namespace corvane {

void Alerts::show(const std::string& title, const std::string& message) {
  std::make_shared<platform::AlertView>(title, message, nullptr, std::string(kOK))->show();
}

}  // namespace corvane
