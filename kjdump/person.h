// kjdump --person: one person of a new person file as a genealogist reads a family group
// sheet. Under the header of the file's dumps come the person's names, sex and year, the
// father and the mother, each record of the person's marriage chain with its spouse and the
// couple's children in order, the siblings, and the duplicate link of a split person, each
// person by record number and name, in lines at most 80 columns wide.
//
// The family is found through the record pointers as the conversion leaves them: the father is
// the record's father pointer; the mother is the spouse in the father's marriage record whose
// children walk (first child, then each child's further marriage records and next sibling)
// passes the person; the siblings are the children of every record of the father's marriage
// chain but the person, half-siblings those of a marriage to another wife. Every walk ends at
// a pointer that names no record and at a record it has already passed, so a damaged file
// neither hangs nor crashes the sheet; each such stop is shown where it cuts a list short.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "console/files/files.h"
#include "kjdump/dump.h"

namespace kjconv {

// Shows record `record` of the new person file, which must be 1 to the record count. A blank
// record says that it is one and shows nothing more. Returns the problems of the file's header
// and every damaged link met, one line each; nothing for a sound family.
std::vector<std::string> dumpPerson(File& personFile, File* nameFile, NewFile kind, int record,
                                    std::ostream& out);

}  // namespace kjconv
