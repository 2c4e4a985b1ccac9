// A generated schedule for the tests and benchmarks that need many entries.
#include "support/generated_schedule.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "host/encoding.h"

// A shuffled schedule over four years around 1992 (dated, ranged, monthly, yearly and weekly
// entries, Japanese and ASCII texts), in Shift-JIS with CR LF.
std::string generatedSchedule(int count) {
  const char* texts[] = {"会議の準備", "歯医者",  "資料の提出",   "家族と夕食",    "英会話教室",
                         "ジムで水泳", "ｶﾀｶﾅ ﾒﾓ", "Report draft", "電話する─至急", "読書会"};
  const char* categories[] = {"@仕事 ", "@家事 ", "@趣味 ", "@家族 ", ""};
  std::mt19937 random(7);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    char time[16] = "";
    if (pick(10) < 6) std::snprintf(time, sizeof time, "%02d:%02d ", 8 + pick(12), 15 * pick(4));
    std::string text = std::string(time) + categories[pick(5)] + texts[pick(10)] + " " + std::to_string(i);
    int year = 1991 + pick(4), month = 1 + pick(12), day = 1 + pick(28);
    char date[80];
    switch (i % 20) {
      case 0:
        std::snprintf(date, sizeof date, "0000/00/%02d", day);
        break;
      case 1:
        std::snprintf(date, sizeof date, "0000/%02d/%02d", month, day);
        break;
      case 2:
        std::snprintf(date, sizeof date, "0000/00/00 =%d", pick(7));
        break;
      case 3:
        std::snprintf(date, sizeof date, "%04d/%02d/%02d-%04d/%02d/%02d", year, month, day, year, month,
                      std::min(day + 3, 28));
        break;
      default:
        std::snprintf(date, sizeof date, "%04d/%02d/%02d", year, month, day);
    }
    lines.push_back(std::string(date) + " " + text);
  }
  std::shuffle(lines.begin(), lines.end(), random);
  std::string bytes;
  for (const std::string& line : lines) bytes += utf8ToSjis(line) + "\r\n";
  return bytes;
}
