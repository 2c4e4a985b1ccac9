// A generated schedule for the tests and benchmarks that need many entries.
#include "support/generated_schedule.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "data/dates.h"
#include "host/base/encoding.h"

// A shuffled schedule over four years around 1992 (dated, ranged, monthly, yearly and weekly
// entries, Japanese and ASCII texts), in Shift-JIS with CR LF.
std::string generatedSchedule(int count) {
  const char* texts[] = {"会議の準備", "歯医者",  "資料の提出",   "家族と夕食",    "英会話教室",
                         "ジムで水泳", "ｶﾀｶﾅ ﾒﾓ", "Report draft", "電話する─至急", "読書会"};
  const char* categories[] = {"@仕事 ", "@家事 ", "@趣味 ", "@家族 ", ""};
  // The fixed seed makes a given count yield the same schedule on each run of a build.
  std::mt19937 random(7);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    char time[16] = "";
    if (pick(10) < 6) std::snprintf(time, sizeof time, "%02d:%02d ", 8 + pick(12), 15 * pick(4));
    // The number at the end keeps texts distinct, so an entry can still be recognised after the
    // shuffle.
    std::string text = std::string(time) + categories[pick(5)] + texts[pick(10)] + " " + std::to_string(i);
    // Days stop at 28, so each date exists in any month.
    int year = 1991 + pick(4), month = 1 + pick(12), day = 1 + pick(28);
    char date[80];
    // Of every 20 entries one is monthly, one yearly, one weekly and one a range; the other 16
    // have a plain date.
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
        // The end is held to 28 so the range stays in its month: day 10 runs to 13, day 27 to 28,
        // and day 28 ends on itself.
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

// Draws from the caller's generator, so successive calls give different lines and the caller's
// seed fixes the whole run.
std::string realisticLine(std::mt19937& random, int baseYear) {
  static const char* const texts[] = {
      "定例会議 本社 3階",   "通院",           "クリスマス会",
      "週報提出 (部長宛)",   "出張 大阪支店",  "誕生日",
      "歯医者 10分前に出る", "ゴミ出し",       "打ち合わせ 資料を持参すること",
      "家賃の振込",          "英会話レッスン", "プロジェクト進捗報告",
      "買い物 牛乳とパン",   "ジム",           "年次健康診断 朝食抜き"};
  static const char* const categories[] = {"会議", "病院", "私用", "work", "家族", "支払"};
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  // The dates span four years: with baseYear 1992, first is 1990/01/01, and the largest offset,
  // 1460, gives 1993/12/31.
  const DayNumber first = encodeDate({static_cast<int16_t>(baseYear - 2), 1, 1});
  char buffer[64];
  std::string line;
  // One draw from 0 to 99 sets the shares: 55 in 100 dated, 10 ranges, 15 monthly, 10 yearly and
  // 10 weekly.
  const int kind = pick(0, 99);
  if (kind < 55) {  // a complete date
    line = formatDate(first + pick(0, 4 * 365)) + " ";
  } else if (kind < 65) {  // a range of complete dates
    const DayNumber start = first + pick(0, 4 * 365);
    // The end is counted in day numbers, so a range may run into the next month or year.
    line = formatDate(start) + "-" + formatDate(start + pick(1, 14)) + " ";
  } else if (kind < 80) {  // a day of every month
    std::snprintf(buffer, sizeof buffer, "0000/00/%02d ", pick(1, 28));
    line = buffer;
  } else if (kind < 90) {  // a month and day of every year
    std::snprintf(buffer, sizeof buffer, "0000/%02d/%02d ", pick(1, 12), pick(1, 28));
    line = buffer;
  } else {  // weekly
    // The weekday is added further down, after the time, since the tag follows the time in a line.
    line = "0000/00/00 ";
  }
  if (pick(0, 9) < 6) {
    std::snprintf(buffer, sizeof buffer, "%02d:%s", pick(8, 19), pick(0, 1) ? "00" : "30");
    line += buffer;
    if (pick(0, 2) == 0) {
      std::snprintf(buffer, sizeof buffer, "-%02d:00", pick(12, 21));
      line += buffer;
    }
    line += " ";
  }
  // A weekly line must have its weekday, as its date is all zeros; about one in twenty of the
  // others gets one too.
  if (kind >= 90 || pick(0, 19) == 0) line += "=" + std::to_string(pick(0, 6)) + " ";
  if (pick(0, 6) == 0) line += "! ";
  if (pick(0, 1)) line += std::string("@") + categories[pick(0, 5)] + " ";
  if (pick(0, 9) == 0) line += "?memo ";
  static const char* const notes[] = {"会議室A",      "本館2階",          "電話で確認", "田中さんと",
                                      "持ち物: 印鑑", "駅前で待ち合わせ", "オンライン", "雨天中止"};
  // The bounds here and for categories and notes are the last indexes of their tables, so they
  // must change along with them.
  line += texts[pick(0, 14)];
  if (pick(0, 1)) line += std::string(" ") + notes[pick(0, 7)];
  return utf8ToSjis(line) + "\r\n";
}

std::string realisticSchedule(int count, int baseYear) {
  // Seeded with the count, so equal counts and base years repeat the schedule, while a longer one
  // does not simply extend a shorter one.
  std::mt19937 random(static_cast<unsigned>(count));
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) lines.push_back(realisticLine(random, baseYear));
  std::shuffle(lines.begin(), lines.end(), random);
  std::string bytes;
  // realisticLine has already ended each line with CR LF, so they are joined as they are.
  for (const std::string& line : lines) bytes += line;
  return bytes;
}
