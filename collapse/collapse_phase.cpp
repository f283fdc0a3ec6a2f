#include "collapse/collapse_phase.h"

#include <algorithm>

namespace kjconv {

std::string_view linkLabel(LinkKind kind) {
  switch (kind) {
    case LinkKind::Start:
      return "";
    case LinkKind::ParentToChild:
      return "Parent to Child link";
    case LinkKind::SpouseToSpouse:
      return "Spouse to Spouse link";
    case LinkKind::OtherMarriage:
      return "Other Marriage link";
    case LinkKind::SiblingToSibling:
      return "Sibling to Sibling link";
    case LinkKind::ChildToParent:
      return "Child to Parent link";
  }
  return "";
}

void WalkMarks::startWalk() {
  if (++walk_ == 0) {
    std::fill(stamps_.begin(), stamps_.end(), 0);
    walk_ = 1;
  }
}

bool WalkMarks::pass(int16_t record) {
  if (record <= 0 || static_cast<size_t>(record) >= stamps_.size() || stamps_[record] == walk_) {
    return false;
  }
  stamps_[record] = walk_;
  return true;
}

}  // namespace kjconv
