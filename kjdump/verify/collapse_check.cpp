#include "kjdump/verify/collapse_check.h"

#include <optional>

namespace kjconv::verify {

namespace {

// A pending step of the traversal: the person, how it was reached, and the section it runs
// next. A step that descends goes on with its next section once the nested step has ended.
struct Step {
  int record;
  LinkKind arrivedBy;
  int section;
};

// The link kind by which each section, 1 to 5, descends: down to the first child, across to
// the spouse, along the marriage chain, across to a sibling, up to the father.
constexpr LinkKind kDescentBySection[] = {
    LinkKind::Start,         LinkKind::ParentToChild,    LinkKind::SpouseToSpouse,
    LinkKind::OtherMarriage, LinkKind::SiblingToSibling, LinkKind::ChildToParent};

// The passes: each a traversal from record 1 over fresh marks, until it finds a collapse or
// has reached everything it can. The memory of one pass is used again by the next.
class Passes {
 public:
  // The first collapse a pass over `links` finds: the record to split, the other record and
  // the link kind, the duplicate still 0.
  std::optional<CollapseRepair> firstCollapse(const std::vector<FamilyLinks>& links) {
    links_ = links.data();
    seen_.assign(links.size(), Seen{});
    walk_ = 0;
    found_.reset();
    seen_[1].marked = true;
    stack_.assign(1, Step{1, LinkKind::Start, 1});
    while (!stack_.empty() && !found_) {
      Step& step = stack_.back();
      if (const int next = resume(step); next != 0) {
        seen_[static_cast<size_t>(next)].marked = true;
        stack_.push_back({next, kDescentBySection[step.section - 1], 1});
      } else {
        stack_.pop_back();
      }
    }
    return found_;
  }

 private:
  // What the pass knows of each record: whether the traversal has reached it, and the walk
  // along a chain that passed it last (walks are numbered from 1 in each pass).
  struct Seen {
    bool marked = false;
    uint32_t passedInWalk = 0;
  };

  const FamilyLinks& at(int record) const { return links_[record]; }
  bool marked(int record) const { return seen_[static_cast<size_t>(record)].marked; }

  // Each walk along a chain ends at a record it has already passed, as it ends at 0.
  void startWalk() { ++walk_; }
  bool pass(int record) {
    uint32_t& passed = seen_[static_cast<size_t>(record)].passedInWalk;
    if (passed == walk_) {
      return false;
    }
    passed = walk_;
    return true;
  }

  void report(int split, int other, LinkKind kind) { found_ = CollapseRepair{split, other, kind}; }

  // Runs the sections of the step in their order from the one it stands at, until one
  // descends or reports. Returns the record to descend into, 0 when the step has ended.
  int resume(Step& step) {
    const int p = step.record;
    const LinkKind k = step.arrivedBy;
    int next = 0;
    switch (step.section) {
      case 1:
        step.section = 2;
        if ((next = children(p, k)) != 0 || found_) {
          return next;
        }
        [[fallthrough]];
      case 2:
        step.section = 3;
        if ((next = spouse(p, k)) != 0 || found_) {
          return next;
        }
        [[fallthrough]];
      case 3:
        step.section = 4;
        if ((next = marriageChain(p, k)) != 0 || found_) {
          return next;
        }
        [[fallthrough]];
      case 4:
        step.section = 5;
        if ((next = siblings(p, k)) != 0 || found_) {
          return next;
        }
        [[fallthrough]];
      case 5:
        step.section = 6;
        return father(p, k);
    }
    return 0;
  }

  // Down to the children: every record of each child, its later marriages included, then the
  // next sibling; a marked one is a collapse. Only the first child is descended into; the
  // others are reached as its siblings.
  int children(int p, LinkKind k) {
    if (k == LinkKind::SpouseToSpouse || k == LinkKind::ChildToParent) {
      return 0;
    }
    const int first = at(p).firstChild;
    if (first == 0) {
      return 0;
    }
    startWalk();
    for (int y = first; y != 0 && pass(y);
         y = at(y).otherMarriage != 0 ? at(y).otherMarriage : at(y).sibling) {
      if (marked(y)) {
        report(p, y, LinkKind::ParentToChild);
        return 0;
      }
    }
    return first;
  }

  int spouse(int p, LinkKind k) {
    const int s = at(p).spouse;
    if (k == LinkKind::SpouseToSpouse || s == 0) {
      return 0;
    }
    if (marked(s)) {
      report(p, s, LinkKind::SpouseToSpouse);
      return 0;
    }
    return s;
  }

  // Along the person's marriage chain: the first unmarked record of it is descended into and
  // the rest of the chain left to that step. A marked one is a collapse, unless the person was
  // reached along the chain; which of the two records is split depends on how the person was
  // reached.
  int marriageChain(int p, LinkKind k) {
    startWalk();
    for (int y = at(p).firstMarriage; y != 0 && pass(y); y = at(y).otherMarriage) {
      if (y == p) {
        continue;
      }
      if (!marked(y)) {
        return y;
      }
      if (k == LinkKind::SpouseToSpouse || k == LinkKind::ChildToParent) {
        report(p, y, LinkKind::OtherMarriage);
        return 0;
      }
      if (k != LinkKind::OtherMarriage) {
        report(y, p, LinkKind::OtherMarriage);
        return 0;
      }
    }
    return 0;
  }

  // Across to the siblings: the children recorded for the spouse of the person's father, along
  // the sibling links only. A marked sibling of another marriage chain than the person's is a
  // collapse, unless the person was reached from a sibling. Record 0 has no links, so a father
  // without a spouse leads to no siblings.
  int siblings(int p, LinkKind k) {
    const int f = at(p).father;
    if (k == LinkKind::OtherMarriage || f == 0) {
      return 0;
    }
    const int m = at(p).firstMarriage;
    startWalk();
    for (int y = at(at(f).spouse).firstChild; y != 0 && pass(y); y = at(y).sibling) {
      if (y != p && at(y).firstMarriage != m && marked(y) && k != LinkKind::SiblingToSibling) {
        report(p, y, LinkKind::SiblingToSibling);
        return 0;
      }
      if (!marked(y)) {
        return y;
      }
    }
    return 0;
  }

  int father(int p, LinkKind k) {
    const int f = at(p).father;
    if (k == LinkKind::ParentToChild || k == LinkKind::OtherMarriage ||
        k == LinkKind::SiblingToSibling || f == 0) {
      return 0;
    }
    if (marked(f)) {
      report(p, f, LinkKind::ChildToParent);
      return 0;
    }
    return f;
  }

  const FamilyLinks* links_ = nullptr;
  std::vector<Seen> seen_;
  std::vector<Step> stack_;
  uint32_t walk_ = 0;
  std::optional<CollapseRepair> found_;
};

// Splits record a into itself, which keeps its father, siblings and marriage chain, and the
// duplicate appended as record n, which takes over its spouse and children and is the only
// record of its own marriage chain. The spouse then names the duplicate; when the duplicate
// is a man, so does every record of his children (each child's later marriages included, from
// the first record of the first child's marriage chain).
void split(std::vector<FamilyLinks>& links, int a, int n) {
  const auto number = static_cast<int16_t>(n);
  FamilyLinks duplicate = links[static_cast<size_t>(a)];
  FamilyLinks& person = links[static_cast<size_t>(a)];
  person.duplicateLink = number;
  person.spouse = 0;
  person.firstChild = 0;
  duplicate.duplicateLink = static_cast<int16_t>(-a);
  duplicate.father = 0;
  duplicate.otherMarriage = 0;
  duplicate.sibling = 0;
  duplicate.firstMarriage = number;
  links.push_back(duplicate);
  const auto at = [&](int record) -> FamilyLinks& { return links[static_cast<size_t>(record)]; };
  if (duplicate.spouse != 0) {
    at(duplicate.spouse).spouse = number;
  }
  if (duplicate.firstChild == 0 || !duplicate.male) {
    return;
  }
  int c = duplicate.firstChild;
  if (at(c).spouse != 0) {
    c = at(c).firstMarriage;
  }
  // A walk that comes back to a record it has passed ends there.
  std::vector<bool> passed(links.size(), false);
  while (c != 0 && !passed[static_cast<size_t>(c)]) {
    passed[static_cast<size_t>(c)] = true;
    at(c).father = number;
    c = at(c).otherMarriage != 0 ? at(c).otherMarriage : at(c).sibling;
  }
}

}  // namespace

int linkTableLength(long lastRecord) {
  return lastRecord < 16382 ? static_cast<int>(2 * lastRecord) : 32764;
}

CollapseCheck checkCollapses(std::vector<FamilyLinks> links, int tableLength) {
  CollapseCheck check;
  check.links = std::move(links);
  CollapseRepair last;
  Passes passes;
  for (;;) {
    std::optional<CollapseRepair> collapse = passes.firstCollapse(check.links);
    if (!collapse) {
      return check;
    }
    const int n = static_cast<int>(check.links.size());
    collapse->duplicate = n;
    // The collapse just repaired found again, for the record split or for its duplicate.
    if ((collapse->split == last.split || collapse->split == n - 1) &&
        collapse->other == last.other) {
      check.stop = CollapseStop::RepeatedCollapse;
      check.refused = *collapse;
      return check;
    }
    last = *collapse;
    if (n > tableLength) {
      check.stop = CollapseStop::TablesFull;
      check.refused = *collapse;
      return check;
    }
    split(check.links, collapse->split, n);
    check.repairs.push_back(*collapse);
  }
}

}  // namespace kjconv::verify
