#include "console/screen/reply_completion.h"

#include <algorithm>
#include <optional>

#include "console/files/paths.h"
#include "console/records/text.h"
#include "console/screen/question.h"

namespace kjconv {

namespace {

constexpr std::string_view kDatabaseExtension = ".DA1";

// The name a folder entry offers: a folder's with its separator, a database's without its
// extension; nothing for any other entry.
std::optional<std::string> offeredName(const FolderEntry& entry) {
  if (entry.isFolder) {
    return entry.name + folderSeparator();
  }
  const size_t base = entry.name.size() - std::min(entry.name.size(), kDatabaseExtension.size());
  if (base > 0 && upperCase(std::string_view(entry.name).substr(base)) == kDatabaseExtension) {
    return entry.name.substr(0, base);
  }
  return std::nullopt;
}

size_t commonPrefixLength(const std::vector<std::string>& names) {
  const std::string& first = names.front();
  size_t length = first.size();
  for (const std::string& name : names) {
    size_t same = 0;
    while (same < length && same < name.size() && name[same] == first[same]) {
      ++same;
    }
    length = same;
  }
  return length;
}

}  // namespace

ReplyCompletion completeReply(FileSystem& files, std::string_view typed) {
  // The reply item as the question reads it: after leading blanks, inside a double quote or
  // up to a comma. A reply whose item has ended already offers nothing.
  size_t itemStart = std::min(typed.find_first_not_of(' '), typed.size());
  const bool quoted = itemStart < typed.size() && typed[itemStart] == '"';
  itemStart += quoted ? 1 : 0;
  const std::string_view item = typed.substr(itemStart);
  ReplyCompletion completion{std::string(typed), {}};
  if (item.find(quoted ? '"' : ',') != std::string_view::npos) {
    return completion;
  }
  const std::string folder = directoryOf(item);
  const std::string_view partial = item.substr(folder.size());
  const std::string partialUpper = upperCase(partial);

  for (const FolderEntry& entry : files.entriesIfReadable(folder)) {
    // Hidden entries only for a name that begins with a dot, and never the folder itself or
    // the one above it.
    if (entry.name == "." || entry.name == ".." ||
        (entry.name.starts_with('.') && !partial.starts_with('.'))) {
      continue;
    }
    if (std::optional<std::string> name = offeredName(entry);
        name && upperCase(*name).starts_with(partialUpper)) {
      completion.names.push_back(std::move(*name));
    }
  }
  std::sort(completion.names.begin(), completion.names.end());
  completion.names.erase(std::unique(completion.names.begin(), completion.names.end()),
                         completion.names.end());
  if (completion.names.empty()) {
    return completion;
  }
  // Names that agree on less than was typed differ only in their case of letters there: the
  // component stays as typed.
  const size_t common = commonPrefixLength(completion.names);
  if (common < partial.size()) {
    return completion;
  }
  const std::string completed = folder + completion.names.front().substr(0, common);
  std::string before(typed.substr(0, itemStart));
  if (!quoted && parseReplyItem(completed) != completed) {
    before += '"';
  }
  completion.text = before + completed;
  return completion;
}

std::vector<std::string> completionRows(const std::vector<std::string>& names, int width) {
  std::vector<std::string> rows;
  for (const std::string& name : names) {
    if (rows.empty() || rows.back().size() + 2 + name.size() > static_cast<size_t>(width)) {
      rows.push_back(name);
    } else {
      rows.back() += "  " + name;
    }
  }
  return rows;
}

}  // namespace kjconv
