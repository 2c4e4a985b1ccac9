// The cached resolution gives resolveDate's day for every written date and reference, also
// while the references change more often than there are tables.
#include "data/resolve_cache.h"

#include <gtest/gtest.h>

#include "data/dates.h"

namespace {

TEST(ResolveCached, MatchesResolveDateWhileTheReferencesChange) {
  const DayNumber references[] = {encodeDate({2026, 1, 31}),
                                  encodeDate({2024, 2, 29}),
                                  encodeDate({2026, 12, 31}),
                                  encodeDate({2025, 2, 28}),
                                  encodeDate({2026, 1, 31}),
                                  FirstCompleteDay,
                                  2147483647};
  const DayNumber written[] = {-5,   0,    1,    15,     29,        31, FirstYearlyDay, FirstYearlyDay + 59,
                               1460, 1461, 1462, 740000, 2147483647};
  // Each round asks every reference in turn, then in reverse, so tables are replaced and asked
  // again after their replacement.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 7; ++i) {
      const DayNumber reference = references[round % 2 == 0 ? i : 6 - i];
      for (DayNumber w : written) {
        EXPECT_EQ(resolveCached(w, reference), resolveDate(w, reference)) << w << " against " << reference;
      }
    }
  }
  for (DayNumber w = 0; w < FirstCompleteDay; ++w) {
    ASSERT_EQ(resolveCached(w, references[1]), resolveDate(w, references[1])) << w;
    ASSERT_EQ(resolveCached(w, references[2]), resolveDate(w, references[2])) << w;
  }
}

}  // namespace
