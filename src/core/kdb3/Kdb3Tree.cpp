#include "core/kdb3/Kdb3Tree.h"

namespace corvane {

Kdb3Tree::~Kdb3Tree() {
  if (root_) root_->breakCyclcReference();
}

bool Kdb3Tree::isRecycleBin(const KdbGroup* group) const {
  if (group == nullptr) return false;
  auto name = group->getGroupName();
  return name && *name == kRecycleBinName;
}

std::unique_ptr<Kdb3Tree> Kdb3Tree::newTree() {
  auto tree = std::make_unique<Kdb3Tree>();
  auto root = std::make_unique<Kdb3Group>();
  root->setGroupName(std::string(kNewRootName));
  auto internet = std::make_unique<Kdb3Group>();
  internet->setGroupName(std::string(kNewGroupName));
  root->addSubGroup(std::move(internet));
  tree->setRoot(std::move(root));
  return tree;
}

}  // namespace corvane
