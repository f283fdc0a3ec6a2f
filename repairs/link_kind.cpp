/*
 * Maps a link kind to fixed text through a switch without a default; Start, and a value outside
 * the enum, give an empty label.
 */
#include "repairs/link_kind.h"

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

}  // namespace kjconv
