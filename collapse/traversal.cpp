#include "collapse/traversal.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "collapse/repair.h"

namespace kjconv {

namespace {

// A pending step of the traversal: the person, how it was reached, and the section it goes on
// with when the step nested inside it returns.
struct Step {
  int16_t record;
  LinkKind arrivedBy;
  int section;
};

constexpr int kChildren = 1;
constexpr int kSpouse = 2;
constexpr int kMarriageChain = 3;
constexpr int kSiblings = 4;
constexpr int kFather = 5;
constexpr int kDone = 6;

// The person a section descends into, and how; after a report the step ends instead.
struct Descent {
  int16_t record;
  LinkKind kind;
};

class Traversal {
 public:
  explicit Traversal(CollapsePhase& phase) : phase_(phase), links_(phase.links) {}

  void run(int16_t record, LinkKind arrivedBy) {
    std::vector<Step> stack{{record, arrivedBy, kChildren}};
    while (!stack.empty() && !phase_.collapseRepaired && phase_.stop == CollapseStop::None) {
      phase_.deepestNesting = std::max(phase_.deepestNesting, static_cast<int>(stack.size()));
      Step& step = stack.back();
      if (step.section == kDone) {
        stack.pop_back();
        continue;
      }
      const int section = step.section;
      step.section = section + 1;
      std::optional<Descent> descent;
      switch (section) {
        case kChildren:
          descent = children(step);
          break;
        case kSpouse:
          descent = spouse(step);
          break;
        case kMarriageChain:
          descent = marriageChain(step);
          break;
        case kSiblings:
          descent = siblings(step);
          break;
        case kFather:
          descent = father(step);
          break;
      }
      if (descent) {
        phase_.visitedMarks[descent->record] = 1;
        stack.push_back({descent->record, descent->kind, kChildren});
      }
    }
  }

 private:
  bool marked(int16_t record) const { return phase_.visitedMarks[record] == 1; }

  void report(Step& step, int16_t a, int16_t b, LinkKind kind) {
    repairCollapse(phase_, a, b, kind);
    step.section = kDone;
  }

  std::optional<Descent> children(Step& step) {
    const LinkKind k = step.arrivedBy;
    if (k == LinkKind::SpouseToSpouse || k == LinkKind::ChildToParent) {
      return std::nullopt;
    }
    const int16_t first = links_.firstChildLinks[step.record];
    if (first == 0) {
      return std::nullopt;
    }
    // Every marriage record of each child, then the next sibling.
    phase_.walkMarks.startWalk();
    for (int16_t y = first; y != 0 && phase_.walkMarks.pass(y);
         y = links_.otherMarriageLinks[y] != 0 ? links_.otherMarriageLinks[y]
                                               : links_.siblingLinks[y]) {
      if (marked(y)) {
        report(step, step.record, y, LinkKind::ParentToChild);
        return std::nullopt;
      }
    }
    return Descent{first, LinkKind::ParentToChild};
  }

  std::optional<Descent> spouse(Step& step) {
    if (step.arrivedBy == LinkKind::SpouseToSpouse) {
      return std::nullopt;
    }
    const int16_t s = links_.spouseLinks[step.record];
    if (s == 0) {
      return std::nullopt;
    }
    if (marked(s)) {
      report(step, step.record, s, LinkKind::SpouseToSpouse);
      return std::nullopt;
    }
    return Descent{s, LinkKind::SpouseToSpouse};
  }

  std::optional<Descent> marriageChain(Step& step) {
    const int16_t p = step.record;
    const LinkKind k = step.arrivedBy;
    phase_.walkMarks.startWalk();
    for (int16_t y = links_.firstMarriageLinks[p]; y != 0 && phase_.walkMarks.pass(y);
         y = links_.otherMarriageLinks[y]) {
      if (y == p) {
        continue;
      }
      if (!marked(y)) {
        // The rest of the chain is left to the step of y; this step goes on with the siblings.
        return Descent{y, LinkKind::OtherMarriage};
      }
      if (k == LinkKind::SpouseToSpouse || k == LinkKind::ChildToParent) {
        report(step, p, y, LinkKind::OtherMarriage);
        return std::nullopt;
      }
      if (k != LinkKind::OtherMarriage) {
        report(step, y, p, LinkKind::OtherMarriage);
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<Descent> siblings(Step& step) {
    const int16_t p = step.record;
    const LinkKind k = step.arrivedBy;
    if (k == LinkKind::OtherMarriage) {
      return std::nullopt;
    }
    const int16_t f = links_.fatherLinks[p];
    if (f == 0) {
      return std::nullopt;
    }
    // The children recorded for the spouse of p's father; a father without a spouse has none.
    const int16_t mother = links_.spouseLinks[f];
    if (mother == 0) {
      return std::nullopt;
    }
    const int16_t m = links_.firstMarriageLinks[p];
    phase_.walkMarks.startWalk();
    for (int16_t y = links_.firstChildLinks[mother]; y != 0 && phase_.walkMarks.pass(y);
         y = links_.siblingLinks[y]) {
      if (!marked(y)) {
        return Descent{y, LinkKind::SiblingToSibling};
      }
      if (y != p && links_.firstMarriageLinks[y] != m && k != LinkKind::SiblingToSibling) {
        report(step, p, y, LinkKind::SiblingToSibling);
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<Descent> father(Step& step) {
    const LinkKind k = step.arrivedBy;
    if (k == LinkKind::ParentToChild || k == LinkKind::OtherMarriage ||
        k == LinkKind::SiblingToSibling) {
      return std::nullopt;
    }
    const int16_t f = links_.fatherLinks[step.record];
    if (f == 0) {
      return std::nullopt;
    }
    if (marked(f)) {
      report(step, step.record, f, LinkKind::ChildToParent);
      return std::nullopt;
    }
    return Descent{f, LinkKind::ChildToParent};
  }

  CollapsePhase& phase_;
  const LinkTables& links_;
};

}  // namespace

void visitPerson(CollapsePhase& phase, int16_t record, LinkKind arrivedBy) {
  Traversal(phase).run(record, arrivedBy);
}

}  // namespace kjconv
