// The inputs kept in fuzz/regressions/<target>/ (each one made a fuzzer fail once, or reached
// a path worth keeping) and the fuzzers' seeds, run through the same checks as the fuzzers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/conversion_check.h"
#include "fuzz/name_item_check.h"
#include "fuzz/seeds.h"
#include "newdb/new_person_record.h"

namespace kjconv {
namespace {

// Every input kept in one folder of fuzz/regressions, in name order.
std::vector<NamedInput> keptInputs(const std::string& folder) {
  std::vector<NamedInput> inputs;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(KJCONV_FUZZ_REGRESSIONS) + "/" + folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    inputs.emplace_back(entry.path().filename().string(),
                        Bytes(std::istreambuf_iterator<char>(in), {}));
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

TEST(FuzzRegressionTest, KeptNameItemInputsKeepEveryProperty) {
  const std::vector<NamedInput> inputs = keptInputs("name_item");
  ASSERT_FALSE(inputs.empty());
  for (const auto& [name, bytes] : inputs) {
    EXPECT_EQ(checkNameItems(bytes), "") << name;
  }
}

TEST(FuzzRegressionTest, KeptConversionInputsEndCleanly) {
  const std::vector<NamedInput> inputs = keptInputs("conversion");
  ASSERT_FALSE(inputs.empty());
  for (const auto& [name, bytes] : inputs) {
    EXPECT_EQ(checkConversion(bytes), "") << name;
  }
}

TEST(FuzzSeedTest, SeedsEndCleanly) {
  for (const auto& [name, bytes] : nameItemSeeds()) {
    EXPECT_EQ(checkNameItems(bytes), "") << name;
  }
  for (const auto& [name, bytes] : conversionSeeds()) {
    EXPECT_EQ(checkConversion(bytes), "") << name;
  }
}

bool printed(const ConversionOutcome& outcome, const std::string& text) {
  return std::any_of(outcome.screenLines.begin(), outcome.screenLines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The compact layout must still give the converter a family it repairs, or the fuzzer would
// start far from the collapse repair.
TEST(FuzzSeedTest, CompactCousinMarriageReachesTheRepair) {
  const std::vector<NamedInput> seeds = conversionSeeds();
  for (const std::string name : {"cousins", "cousins_full_file"}) {
    const auto seed = std::find_if(seeds.begin(), seeds.end(),
                                   [&](const NamedInput& s) { return s.first == name; });
    ASSERT_NE(seed, seeds.end());
    const ConversionOutcome outcome = runConversionInput(seed->second);
    EXPECT_EQ(outcome.status, 0) << name;
    EXPECT_TRUE(outcome.completed) << name;
    // Nine persons and the duplicate of the husband's father (old record 20, new record 4).
    EXPECT_TRUE(printed(outcome, "Collapse # 1  between     4 and     2: Parent to Child link"))
        << name;
    EXPECT_TRUE(printed(outcome, "Total database records:  10 ")) << name;
  }
}

TEST(FuzzSeedTest, CancelledRunWritesNoNewFile) {
  const std::vector<NamedInput> seeds = conversionSeeds();
  const auto seed = std::find_if(seeds.begin(), seeds.end(),
                                 [](const NamedInput& s) { return s.first == "cancelled"; });
  ASSERT_NE(seed, seeds.end());
  const ConversionOutcome outcome = runConversionInput(seed->second);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(outcome.completed);
  EXPECT_FALSE(outcome.newPersonFile.has_value());
}

// The structure check must see the faults it looks for.
TEST(NewPersonFileCheckTest, FindsBrokenStructure) {
  using namespace new_layout;
  const auto file = [](std::vector<NewPersonRecord> records) {
    Bytes bytes;
    for (const NewPersonRecord& r : records) {
      const NewRecordBytes b = encodeNewPersonRecord(r);
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
  };
  NewPersonRecord first;
  first.sex = kMale;
  first.indexRank = 2;
  NewPersonRecord second;
  second.sex = kFemale;
  second.indexRank = 1;
  // A one-sided spouse, as a damaged old file gives, is no fault.
  second.spouse = 1;
  EXPECT_EQ(checkConvertedStructure(file({first, second})), "");

  NewPersonRecord sameRank = second;
  sameRank.indexRank = 2;
  NewPersonRecord farSpouse = second;
  farSpouse.spouse = 3;
  NewPersonRecord farDuplicate = second;
  farDuplicate.duplicateLink = -3;
  NewPersonRecord badSex = second;
  badSex.sex = 'X';
  Bytes cut = file({first, second});
  cut.pop_back();
  EXPECT_NE(checkConvertedStructure(file({first, sameRank})), "");
  EXPECT_NE(checkConvertedStructure(file({first, farSpouse})), "");
  EXPECT_NE(checkConvertedStructure(file({first, farDuplicate})), "");
  EXPECT_NE(checkConvertedStructure(file({first, badSex})), "");
  EXPECT_NE(checkConvertedStructure(cut), "");
  EXPECT_NE(checkConvertedStructure({}), "");
}

}  // namespace
}  // namespace kjconv
