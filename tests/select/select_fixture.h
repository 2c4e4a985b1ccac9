// Shared set-up of the selection tests: the common test world (a fixed base date and windows,
// records on the program heap in masterList, the console captured into a screen model) and
// the view and search keys.
#pragma once
#include <vector>

#include "support/world_fixture.h"

class SelectTest : public WorldTest {
 protected:
  static std::vector<ScheduleRecord*> view() {
    std::vector<ScheduleRecord*> records;
    for (ListNode* node = viewList.first; node != nullptr; node = node->next) records.push_back(node->record);
    return records;
  }

  static void setKey(char* key, const char* utf8) { copyText(key, utf8ToSjis(utf8).c_str()); }
};
