// The kinds of family link by which the collapse check reaches a person, and the labels the
// collapse report prints for them.
#pragma once

#include <cstdint>
#include <string_view>

namespace kjconv {

// How the traversal reached a person.
enum class LinkKind : uint8_t {
  Start = 0,             // the first person of a pass, record 1
  ParentToChild = 1,     // from a parent, as that parent's first child
  SpouseToSpouse = 2,    // from the spouse
  OtherMarriage = 3,     // from another record of the same person's marriage chain
  SiblingToSibling = 4,  // from a sibling
  ChildToParent = 5,     // from a child, as that child's father
};

// The label the collapse report prints for a link kind ("" for Start).
std::string_view linkLabel(LinkKind kind);

}  // namespace kjconv
