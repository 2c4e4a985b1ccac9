// sdbcal's "export" command: the schedule as one iCalendar (RFC 5545) calendar, built and
// checked with libical.
#pragma once
#include <libical/ical.h>

#include <string>
#include <vector>

#include "data/types.h"

struct Schedule;
struct ScheduleEntry;

// Runs "sdbcal export" with the arguments after the command word, writing the calendar to
// standard output; messages for standard error are appended to errors. Returns the exit code.
int exportCommand(const std::vector<std::string>& args, std::string& errors);

// The calendar of a loaded schedule as RFC 5545 text; dates without an exact rule are listed
// one by one from from to to (complete days).
std::string exportCalendar(const Schedule& schedule, DayNumber from, DayNumber to);

// Adds the components (VEVENT or VTODO) of one entry of schedule to calendar with the UID uid
// (an entry of a range whose length changes gives one event per occurrence, each UID with the
// occurrence's day put before its "@", or at its end); dates without an exact rule are listed
// from from to to. stamp is the DTSTAMP.
void addEntryComponents(icalcomponent* calendar, const Schedule& schedule, const ScheduleEntry& entry,
                        const std::string& uid, DayNumber from, DayNumber to, icaltimetype stamp);

// The RFC 5545 text of a component built here (a calendar, or one event or to-do): libical's,
// with the "," and ";" of CATEGORIES and X- values escaped. Every text written from these
// components goes through it, as libical alone leaves those marks in place.
std::string componentText(icalcomponent* component);

// The usage text of the export command.
extern const char* const exportUsage;
