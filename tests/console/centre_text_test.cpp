/*
 * Checks the number of blanks CentreText puts before a text.
 */
#include "console/centre_text.h"

#include <gtest/gtest.h>

#include <string>

namespace sd {
namespace {

struct Case {
  int length;
  int blanks;
};

TEST(CentreText, HalvesRoundToEven) {
  // Half of 80 less the length, halves to the even number: 41 gives 19.5, so 20; 43 gives 18.5, so
  // 18.
  const Case cases[] = {{36, 22}, {38, 21}, {41, 20}, {43, 18}, {57, 12}, {61, 10},
                        {69, 6},  {79, 0},  {80, 0},  {0, 40},  {1, 40},  {3, 38}};
  for (const Case& c : cases) {
    const std::string text(static_cast<size_t>(c.length), 'x');
    const std::string centred = CentreText(text);
    EXPECT_EQ(centred, std::string(static_cast<size_t>(c.blanks), ' ') + text)
        << "length " << c.length;
  }
}

}  // namespace
}  // namespace sd
