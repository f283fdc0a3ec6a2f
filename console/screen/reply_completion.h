// What Tab offers for a reply typed so far at the database question: the folders and the
// databases (NAME for each NAME.DA1, the extension in any case of letters) of the folder typed
// so far, whose names begin with what follows the folder, in any case of letters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/files/files.h"

namespace kjconv {

struct ReplyCompletion {
  // The reply typed so far, its last path component extended as far as every name agrees
  // (in the names' case of letters), and a double quote put before the reply item when it
  // could not be read back unquoted; the reply as typed when there is nothing to add.
  std::string text;
  // The names the last path component can become, in byte order; a folder with its separator.
  std::vector<std::string> names;
};

ReplyCompletion completeReply(FileSystem& files, std::string_view typed);

// The names in rows of at most `width` columns, two blanks between two names on a row.
std::vector<std::string> completionRows(const std::vector<std::string>& names, int width);

}  // namespace kjconv
