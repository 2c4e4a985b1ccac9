// Shared set-up of the selection tests: the common test world (a fixed base date and windows,
// records on the program heap in masterList, the console captured into a screen model) and
// the view and search keys.
#pragma once
#include <vector>

#include "select/search.h"
#include "support/world_fixture.h"

// The sort's use of a helper thread, set for the life of the object.
struct ParallelSortSetting {
  explicit ParallelSortSetting(ParallelSort mode) : saved(parallelSort) { parallelSort = mode; }
  ~ParallelSortSetting() { parallelSort = saved; }
  ParallelSortSetting(const ParallelSortSetting&) = delete;
  ParallelSortSetting& operator=(const ParallelSortSetting&) = delete;
  ParallelSort saved;
};

class SelectTest : public WorldTest {
 protected:
  static std::vector<ScheduleRecord*> view() {
    std::vector<ScheduleRecord*> records;
    for (ListNode* node = viewList.first; node != nullptr; node = node->next) records.push_back(node->record);
    return records;
  }

  static void setKey(char* key, const char* utf8) { copyText(key, utf8ToSjis(utf8).c_str()); }
};
