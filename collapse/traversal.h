// One pass of the collapse check: a depth-first walk over the family links from a person who
// is already marked, following in each step, in this order, the children, the spouse, the
// person's marriage chain, the siblings and the father. A link that leads to a record already
// reached in this pass, and is not the way back, is a pedigree collapse: the first one found
// is repaired and ends the pass.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "collapse/collapse_phase.h"

namespace kjconv {

// Visits `record`, reached by `arrivedBy`, and everything the visit descends into, as one
// pass that starts afresh: every sibling scan from the first child. The nesting is held on a
// stack of pending steps of its own, not on the machine stack, so a chain of thousands of
// siblings cannot exhaust it; phase.deepestNesting records how deep it went.
void visitPerson(CollapsePhase& phase, int16_t record, LinkKind arrivedBy);

// A pending step of the traversal: the person, how it was reached, and the section it goes on
// with next.
struct TraversalStep {
  int16_t record;
  LinkKind arrivedBy;
  int8_t section;
};

// One turn of the traversal: the top step runs its sections until one descends into a person
// or reports a collapse, or until the step is done and leaves the stack. A turn is kept as
// the top step as it was before the turn and how the turn ended, enough to undo it.
struct TraversalTurn {
  enum class End : uint8_t { Descended, Reported, Left };
  TraversalStep top;
  End end;
};

// A pass descends into a record at most once and ends each step once, so it takes at most
// 2 * 32767 turns: a turn number fits in 16 bits, with the largest value left for "not read".
using TurnNumber = uint16_t;
inline constexpr TurnNumber kUnread = UINT16_MAX;

// What the passes keep from one pass to the next, so that the pass after a repair goes on from
// the last turn the repair leaves unchanged instead of starting again from record 1.
//
// Why the resumed pass is the fresh one: a turn depends only on the stack, the marks and the
// link entries it reads (a walk's marks start afresh with each walk), and the turns kept are
// those a fresh pass from record 1 takes. So the fresh pass after a repair takes the kept
// turns for as long as they read only entries the repair left as they were: up to the
// earliest turn that first read a changed entry, or up to the turn that reported when none
// did (that turn reads the same again and reports the same collapse). Undoing the kept turns
// from there on restores the stack and marks of that moment; going back further is exact too,
// only slower. Every nesting of the skipped turns was reached when they were first taken, so
// the run's deepest nesting, and with it the stack guard, is the same at every later repair;
// the other guards read no traversal state.
struct TraversalLog {
  // Nothing kept yet; the tables take their memory from `memory`.
  explicit TraversalLog(std::pmr::memory_resource* memory)
      : stack(memory),
        turns(memory),
        firstRead{std::pmr::vector<TurnNumber>(memory), std::pmr::vector<TurnNumber>(memory),
                  std::pmr::vector<TurnNumber>(memory), std::pmr::vector<TurnNumber>(memory),
                  std::pmr::vector<TurnNumber>(memory), std::pmr::vector<TurnNumber>(memory)},
        siblingCursor(memory),
        scannedHeads(memory) {}

  std::pmr::vector<TraversalStep> stack;
  std::pmr::vector<TraversalTurn> turns;  // the turns of the pass under way, from its start
  // By table and record: a turn no later than the first read of the entry in this pass, or
  // kUnread. An undone turn's read may leave its number behind, earlier than the entry's
  // next read: that only sends a later resume back further than needed.
  std::array<std::pmr::vector<TurnNumber>, kLinkTableCount> firstRead;
  // By the first child that heads a sibling chain: the sibling the latest scan of the chain
  // descended into, -1 when a scan found every sibling marked, 0 for no scan since the
  // traversal last went back. Marks only grow between two such moments, so a scan for the
  // first unmarked sibling can go on from there.
  std::pmr::vector<int16_t> siblingCursor;
  std::pmr::vector<int16_t> scannedHeads;  // the chains that have a cursor
};

// Runs the next pass of the collapse phase: with no turns kept the first, from record 1;
// otherwise, after a pass that made a repair, the next one, resumed from the turn before the
// first read of an entry in phase.changedEntries. The pass ends at its repair, when a repair
// ends the run, or when it has reached everything it can without finding a collapse.
void runPass(CollapsePhase& phase, TraversalLog& log);

}  // namespace kjconv
