#include "collapse/collapse_phase.h"

#include <algorithm>
#include <utility>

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

const std::vector<int16_t>& linkTable(const LinkTables& links, LinkTable table) {
  switch (table) {
    case LinkTable::FirstMarriage:
      return links.firstMarriageLinks;
    case LinkTable::OtherMarriage:
      return links.otherMarriageLinks;
    case LinkTable::Sibling:
      return links.siblingLinks;
    case LinkTable::Spouse:
      return links.spouseLinks;
    case LinkTable::FirstChild:
      return links.firstChildLinks;
    case LinkTable::Father:
      break;
  }
  return links.fatherLinks;
}

void noteChangedLinks(CollapsePhase& phase, int16_t number, const NewPersonRecord& record) {
  const std::pair<LinkTable, int16_t> fields[] = {
      {LinkTable::FirstMarriage, record.firstMarriage},
      {LinkTable::OtherMarriage, record.otherMarriage},
      {LinkTable::Sibling, record.sibling},
      {LinkTable::Spouse, record.spouse},
      {LinkTable::FirstChild, record.firstChild},
      {LinkTable::Father, record.father},
  };
  for (const auto& [table, value] : fields) {
    if (linkTable(phase.links, table)[static_cast<size_t>(number)] != value) {
      phase.changedEntries.push_back({table, number});
    }
  }
}

void WalkMarks::startWalk() {
  if (++walk_ == 0) {
    std::fill(stamps_.begin(), stamps_.end(), 0);
    walk_ = 1;
  }
}

}  // namespace kjconv
