#include "collapse/traversal.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "collapse/repair.h"

namespace kjconv {

namespace {

constexpr int8_t kChildren = 1;
constexpr int8_t kSpouse = 2;
constexpr int8_t kMarriageChain = 3;
constexpr int8_t kSiblings = 4;
constexpr int8_t kFather = 5;
constexpr int8_t kDone = 6;

constexpr int16_t kNoCursor = 0;
constexpr int16_t kChainExhausted = -1;

// The person a section descends into, and how; after a report the step ends instead.
struct Descent {
  int16_t record;
  LinkKind kind;
};

// The traversal over `stack`. A resuming one notes every turn and every first read of a link
// entry in the log, and scans a sibling chain for its first unmarked sibling from where the
// latest scan of that chain stopped.
template <bool kResuming>
class Traversal {
 public:
  Traversal(CollapsePhase& phase, std::pmr::vector<TraversalStep>& stack, TraversalLog* log)
      : phase_(phase),
        stack_(stack),
        log_(log),
        marks_(phase.visitedMarks.data()),
        arrivals_(phase.arrivals.data()) {
    for (size_t t = 0; t < kLinkTableCount; ++t) {
      tables_[t] = linkTable(phase.links, static_cast<LinkTable>(t)).data();
      if constexpr (kResuming) {
        firstRead_[t] = log->firstRead[t].data();
      }
    }
    if constexpr (kResuming) {
      turn_ = static_cast<TurnNumber>(log->turns.size());
    }
  }

  void run() {
    while (!stack_.empty() && !phase_.collapseRepaired && phase_.stop == CollapseStop::None) {
      phase_.deepestNesting = std::max(phase_.deepestNesting, static_cast<int>(stack_.size()));
      TraversalStep& step = stack_.back();
      const TraversalStep before = step;
      std::optional<Descent> descent;
      while (!descent && step.section != kDone) {
        const int8_t section = step.section;
        step.section = static_cast<int8_t>(section + 1);
        descent = runSection(section, step);
      }
      if (descent) {
        marks_[descent->record] = 1;
        arrivals_[descent->record] = {step.record, descent->kind};
        stack_.push_back({descent->record, descent->kind, kChildren});
        noteTurn(before, TraversalTurn::End::Descended);
      } else if (phase_.collapseRepaired || phase_.stop != CollapseStop::None) {
        noteTurn(before, TraversalTurn::End::Reported);
      } else {
        stack_.pop_back();
        noteTurn(before, TraversalTurn::End::Left);
      }
    }
  }

 private:
  std::optional<Descent> runSection(int8_t section, TraversalStep& step) {
    switch (section) {
      case kChildren:
        return children(step);
      case kSpouse:
        return spouse(step);
      case kMarriageChain:
        return marriageChain(step);
      case kSiblings:
        return siblings(step);
      case kFather:
        return father(step);
    }
    return std::nullopt;
  }

  void noteTurn(const TraversalStep& before, TraversalTurn::End end) {
    if constexpr (kResuming) {
      log_->turns.push_back({before, end});
      turn_ = static_cast<TurnNumber>(log_->turns.size());
    }
  }

  // Entry `record` of `table`; a resuming traversal keeps the earliest turn that read it.
  int16_t read(LinkTable table, int16_t record) {
    const auto t = static_cast<size_t>(table);
    if constexpr (kResuming) {
      TurnNumber& first = firstRead_[t][record];
      first = std::min(first, turn_);
    }
    return tables_[t][record];
  }

  bool marked(int16_t record) const { return marks_[record] == 1; }

  void report(TraversalStep& step, int16_t a, int16_t b, LinkKind kind) {
    repairCollapse(phase_, {a, b, kind, step.record});
    step.section = kDone;
  }

  std::optional<Descent> children(TraversalStep& step) {
    const LinkKind k = step.arrivedBy;
    if (k == LinkKind::SpouseToSpouse || k == LinkKind::ChildToParent) {
      return std::nullopt;
    }
    const int16_t first = read(LinkTable::FirstChild, step.record);
    if (first == 0) {
      return std::nullopt;
    }
    // Every marriage record of each child, then the next sibling.
    phase_.walkMarks.startWalk();
    for (int16_t y = first; y != 0 && phase_.walkMarks.pass(y);) {
      if (marked(y)) {
        report(step, step.record, y, LinkKind::ParentToChild);
        return std::nullopt;
      }
      const int16_t other = read(LinkTable::OtherMarriage, y);
      y = other != 0 ? other : read(LinkTable::Sibling, y);
    }
    return Descent{first, LinkKind::ParentToChild};
  }

  std::optional<Descent> spouse(TraversalStep& step) {
    if (step.arrivedBy == LinkKind::SpouseToSpouse) {
      return std::nullopt;
    }
    const int16_t s = read(LinkTable::Spouse, step.record);
    if (s == 0) {
      return std::nullopt;
    }
    if (marked(s)) {
      report(step, step.record, s, LinkKind::SpouseToSpouse);
      return std::nullopt;
    }
    return Descent{s, LinkKind::SpouseToSpouse};
  }

  std::optional<Descent> marriageChain(TraversalStep& step) {
    const int16_t p = step.record;
    const LinkKind k = step.arrivedBy;
    phase_.walkMarks.startWalk();
    for (int16_t y = read(LinkTable::FirstMarriage, p); y != 0 && phase_.walkMarks.pass(y);
         y = read(LinkTable::OtherMarriage, y)) {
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

  std::optional<Descent> siblings(TraversalStep& step) {
    const int16_t p = step.record;
    const LinkKind k = step.arrivedBy;
    if (k == LinkKind::OtherMarriage) {
      return std::nullopt;
    }
    const int16_t f = read(LinkTable::Father, p);
    if (f == 0) {
      return std::nullopt;
    }
    // The children recorded for the spouse of p's father; a father without a spouse has none.
    const int16_t mother = read(LinkTable::Spouse, f);
    if (mother == 0) {
      return std::nullopt;
    }
    const int16_t head = read(LinkTable::FirstChild, mother);
    if (k == LinkKind::SiblingToSibling) {
      // Reached from a sibling, p reports no sibling: it only descends into the first
      // unmarked one.
      return firstUnmarkedSibling(head);
    }
    const int16_t m = read(LinkTable::FirstMarriage, p);
    phase_.walkMarks.startWalk();
    for (int16_t y = head; y != 0 && phase_.walkMarks.pass(y); y = read(LinkTable::Sibling, y)) {
      if (!marked(y)) {
        return Descent{y, LinkKind::SiblingToSibling};
      }
      if (y != p && read(LinkTable::FirstMarriage, y) != m) {
        report(step, p, y, LinkKind::SiblingToSibling);
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // Every sibling before the cursor was marked when a scan of this chain passed it, so the
  // first unmarked one lies at the cursor or after it. A chain that comes back to a record
  // before the cursor comes back only to marked ones and then to the cursor itself, which
  // ends the walk as the walk from the first child ends at its first repeat.
  std::optional<Descent> firstUnmarkedSibling(int16_t head) {
    int16_t from = head;
    if constexpr (kResuming) {
      const int16_t cursor = log_->siblingCursor[static_cast<size_t>(head)];
      if (cursor == kChainExhausted) {
        return std::nullopt;
      }
      if (cursor == kNoCursor) {
        log_->scannedHeads.push_back(head);
      } else {
        from = cursor;
      }
    }
    phase_.walkMarks.startWalk();
    for (int16_t y = from; y != 0 && phase_.walkMarks.pass(y); y = read(LinkTable::Sibling, y)) {
      if (!marked(y)) {
        setCursor(head, y);
        return Descent{y, LinkKind::SiblingToSibling};
      }
    }
    setCursor(head, kChainExhausted);
    return std::nullopt;
  }

  void setCursor(int16_t head, int16_t cursor) {
    if constexpr (kResuming) {
      log_->siblingCursor[static_cast<size_t>(head)] = cursor;
    }
  }

  std::optional<Descent> father(TraversalStep& step) {
    const LinkKind k = step.arrivedBy;
    if (k == LinkKind::ParentToChild || k == LinkKind::OtherMarriage ||
        k == LinkKind::SiblingToSibling) {
      return std::nullopt;
    }
    const int16_t f = read(LinkTable::Father, step.record);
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
  std::pmr::vector<TraversalStep>& stack_;
  TraversalLog* log_;
  int16_t* marks_;
  Arrival* arrivals_;
  std::array<const int16_t*, kLinkTableCount> tables_;
  std::array<TurnNumber*, kLinkTableCount> firstRead_{};
  // The number of the turn under way: the turns noted so far in this pass.
  TurnNumber turn_ = 0;
};

// The turn to go back to: the earliest first read of an entry the latest repair changed, or
// the turn that reported when the pass read none of them.
size_t resumingTurn(const CollapsePhase& phase, const TraversalLog& log) {
  size_t turn = log.turns.size() - 1;
  for (const LinkEntry& entry : phase.changedEntries) {
    const std::pmr::vector<TurnNumber>& firstRead = log.firstRead[static_cast<size_t>(entry.table)];
    const auto record = static_cast<size_t>(entry.record);
    if (record < firstRead.size()) {
      turn = std::min<size_t>(turn, firstRead[record]);
    }
  }
  return turn;
}

// Undoes the turns from `turn` on: the stack and the marks become what they were before it,
// and the sibling cursors are forgotten.
void goBackTo(CollapsePhase& phase, TraversalLog& log, size_t turn) {
  while (log.turns.size() > turn) {
    const TraversalTurn last = log.turns.back();
    log.turns.pop_back();
    switch (last.end) {
      case TraversalTurn::End::Descended:
        phase.visitedMarks[static_cast<size_t>(log.stack.back().record)] = 0;
        log.stack.pop_back();
        log.stack.back() = last.top;
        break;
      case TraversalTurn::End::Reported:
        log.stack.back() = last.top;
        break;
      case TraversalTurn::End::Left:
        log.stack.push_back(last.top);
        break;
    }
  }
  for (const int16_t head : log.scannedHeads) {
    log.siblingCursor[static_cast<size_t>(head)] = kNoCursor;
  }
  log.scannedHeads.clear();
}

}  // namespace

void visitPerson(CollapsePhase& phase, int16_t record, LinkKind arrivedBy) {
  std::pmr::vector<TraversalStep> stack({{record, arrivedBy, kChildren}}, phase.links.memory());
  Traversal<false>(phase, stack, nullptr).run();
}

void runPass(CollapsePhase& phase, TraversalLog& log) {
  const size_t size = static_cast<size_t>(phase.nextRecordNumber) + 1;
  if (log.turns.empty()) {
    startFreshMarks(phase);
    // A pass descends into each record at most once; repairs add records up to the tables'
    // length.
    const auto records = static_cast<size_t>(phase.links.length()) + 1;
    log.stack.reserve(records);
    log.stack.assign({{1, LinkKind::Start, kChildren}});
    log.turns.reserve(2 * records);
    for (std::pmr::vector<TurnNumber>& firstRead : log.firstRead) {
      firstRead.reserve(records);
    }
    log.siblingCursor.reserve(records);
  } else {
    goBackTo(phase, log, resumingTurn(phase, log));
    phase.visitedMarks.resize(size, 0);
    phase.arrivals.resize(size);
    phase.walkMarks.grow(size);
  }
  phase.changedEntries.clear();
  phase.collapseRepaired = false;
  for (std::pmr::vector<TurnNumber>& firstRead : log.firstRead) {
    firstRead.resize(size, kUnread);
  }
  log.siblingCursor.resize(size, kNoCursor);
  Traversal<true>(phase, log.stack, &log).run();
}

}  // namespace kjconv
