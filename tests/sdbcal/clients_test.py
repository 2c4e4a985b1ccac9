#!/usr/bin/python3
"""sdbcal against real calendar clients, on loopback only.

    clients_test.py khal|generators|caldav SDBCAL FIXTURES

khal        sdbcal export of a schedule, imported into a fresh khal calendar and listed with
            khal list over a span, gives the occurrences sdbcal agenda gives over that span.
generators  calendars written by khal new (into a vdir) and by Python's icalendar package
            import into the expected sdb lines.
caldav      a Radicale server on 127.0.0.1 with a temporary store: the export synced up with
            vdirsyncer, synced down into a second folder and imported into an empty schedule
            file gives the same entries back. The server is stopped whatever happens.

Exit code 0 when all is well, 1 on a difference, 77 (skipped) when a client is missing.
Everything runs in a temporary folder with HOME and the XDG folders pointed there, in the
time zone Asia/Tokyo.
"""
import collections
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from radicale_server import ServerFailure, radicale_server, make_calendar  # noqa: E402

SKIP = 77
STEP_TIMEOUT = 30  # seconds for any one command
SPAN_FROM, SPAN_TO, SPAN_DAYS = "2026/12/20", "2027/3/31", 102
EXPORT_SPAN = ["--from", "2026/12/1", "--to", "2027/6/30"]


class Failure(Exception):
    pass


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


def run(args, env, stdin=None, cwd=None):
    """Runs a command with a bounded wait; its standard output (text). Fails on a non-zero exit."""
    done = subprocess.run(args, env=env, input=stdin, cwd=cwd, capture_output=True, text=True,
                          timeout=STEP_TIMEOUT)
    if done.returncode != 0:
        raise Failure("%s exited with %d:\n%s%s" % (" ".join(args), done.returncode, done.stdout, done.stderr))
    return done.stdout


def environment(home):
    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_CACHE_HOME=home + "/cache", TZ="Asia/Tokyo", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("SDB", None)
    for d in ("config", "data", "cache"):
        os.makedirs(os.path.join(home, d), exist_ok=True)
    return env


def write_schedule(path, fixture):
    """A schedule file (Shift-JIS, CR LF) from a UTF-8 fixture of sdb lines."""
    with open(fixture, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f if line.strip()]
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("cp932"))
    return lines


def schedule_lines(path):
    """The lines of a schedule file as UTF-8 texts."""
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return [line for line in f.read().decode("cp932").split("\r\n") if line]


def without_uid(line):
    """A schedule line without its UID word."""
    return " ".join(w for w in line.split(" ") if not w.startswith("~uid:"))


def khal_config(home, calendar_dir):
    path = os.path.join(home, "khal.conf")
    with open(path, "w") as f:
        f.write("""[calendars]
[[sdb]]
path = %s
type = calendar
[locale]
timeformat = %%H:%%M
dateformat = %%Y-%%m-%%d
longdateformat = %%Y-%%m-%%d
datetimeformat = %%Y-%%m-%%d %%H:%%M
longdatetimeformat = %%Y-%%m-%%d %%H:%%M
local_timezone = Asia/Tokyo
default_timezone = Asia/Tokyo
[default]
default_calendar = sdb
[sqlite]
path = %s/khal.db
""" % (calendar_dir, home))
    os.makedirs(calendar_dir, exist_ok=True)
    return path


def compare(what, got, expected):
    """Fails with both sides listed when two multisets differ."""
    got_count, expected_count = collections.Counter(got), collections.Counter(expected)
    if got_count == expected_count:
        print("%s: %d the same" % (what, len(got)))
        return
    lines = ["%s differ:" % what]
    lines += ["  only from the client: %r" % (x,) for x in sorted((got_count - expected_count).elements())]
    lines += ["  only expected:        %r" % (x,) for x in sorted((expected_count - got_count).elements())]
    raise Failure("\n".join(lines))


# khal: export, import into khal, khal list == sdbcal agenda ------------------------------------

def khal_occurrences(env, config):
    out = run(["khal", "-c", config, "list", "--day-format", "DAY {date}",
               "--format", "EV {start-time}|{end-time}|{title}", "2026-12-20", "2027-03-31"], env)
    found, day = [], None
    for line in out.splitlines():
        if line.startswith("DAY "):
            day = line[4:]
        elif line.startswith("EV "):
            start, end, title = line[3:].split("|", 2)
            found.append((day, start, "" if end == start else end, title))
    return found


def agenda_occurrences(env, sdbcal, schedule):
    out = run([sdbcal, "agenda", "--json", "--from", SPAN_FROM, "--days", str(SPAN_DAYS), schedule], env)
    found = []
    for line in out.splitlines():
        o = json.loads(line)
        if o["kind"] in ("note", "overdue"):
            continue
        found.append((o["date"], o["start_time"] or "", o["end_time"] or "", o["text"]))
    return found


def test_khal(sdbcal, fixtures, home, env):
    if shutil.which("khal") is None:
        skip("khal is not installed")
    schedule = os.path.join(home, "SKED.DAT")
    write_schedule(schedule, os.path.join(fixtures, "khal_agenda.txt"))
    ics = os.path.join(home, "export.ics")
    with open(ics, "w") as f:
        f.write(run([sdbcal, "export"] + EXPORT_SPAN + [schedule], env))
    config = khal_config(home, os.path.join(home, "calendar"))
    run(["khal", "-c", config, "import", "--batch", "-a", "sdb", ics], env)
    expected = agenda_occurrences(env, sdbcal, schedule)
    # khal shows an event that has a start time and no end as lasting its default hour.
    open_ended = {(d, s, t) for d, s, e, t in expected if s and not e}
    got = [(d, s, "" if (d, s, t) in open_ended else e, t) for d, s, e, t in khal_occurrences(env, config)]
    compare("khal list and sdbcal agenda", got, expected)


# Calendars of other writers imported into sdb lines --------------------------------------------

def without_hash(line):
    """A schedule line without the hash word that import writes after the UID word."""
    return " ".join(w for w in line.split(" ") if not (w.startswith("~imp:") and len(w) == 13))


def import_files(env, sdbcal, schedule, files):
    """The lines that importing the files gives, without their hash words."""
    for path in sorted(files):
        run([sdbcal, "import", "--into", schedule, "--from", SPAN_FROM, "--to", SPAN_TO, path], env)
    return [without_hash(line) for line in schedule_lines(schedule)]


def expected_lines(fixtures, name):
    with open(os.path.join(fixtures, name), encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def khal_new_calendar(home, env):
    calendar = os.path.join(home, "khal-new")
    config = khal_config(home, calendar)
    for args in (["2026-12-24", "10:00", "11:00", "Khal meeting"],
                 ["2026-12-24", "10:00", "11:00", "Europe/Berlin", "Berlin call"],
                 ["2026-12-25", "Holiday"],
                 ["2026-12-28", "2026-12-30", "Khal trip"],
                 ["-r", "weekly", "2026-12-14", "09:00", "10:00", "Standup"],
                 ["-r", "monthly", "2026-12-15", "12:00", "12:30", "Rent"],
                 ["-r", "yearly", "2026-01-01", "00:00", "01:00", "New year"],
                 ["-r", "daily", "-u", "2026-12-23", "2026-12-21", "07:00", "07:30", "Run"],
                 ["2026-12-26", "\u4f1a\u8b70 caf\u00e9"]):
        run(["khal", "-c", config, "new", "-a", "sdb"] + args, env)
    return [os.path.join(calendar, name) for name in os.listdir(calendar)]


def icalendar_calendar(home):
    import datetime
    import icalendar
    try:
        from zoneinfo import ZoneInfo
    except ImportError:
        return None
    cal = icalendar.Calendar()
    cal.add("prodid", "-//sdb tests//python icalendar//EN")
    cal.add("version", "2.0")
    stamp = datetime.datetime(2026, 12, 1, tzinfo=datetime.timezone.utc)

    def event(uid, summary, start, end=None, **more):
        e = icalendar.Event()
        e.add("uid", uid)
        e.add("dtstamp", stamp)
        e.add("summary", summary)
        e.add("dtstart", start)
        if end is not None:
            e.add("dtend", end)
        for key, value in more.items():
            e.add(key.replace("_", "-"), value)
        cal.add_component(e)

    utc, new_york = datetime.timezone.utc, ZoneInfo("America/New_York")
    D, T = datetime.date, datetime.datetime
    event("py-utc", "UTC meeting", T(2026, 12, 24, 1, 0, tzinfo=utc), T(2026, 12, 24, 2, 0, tzinfo=utc))
    event("py-ny", "New York call", T(2026, 12, 23, 19, 0, tzinfo=new_york), T(2026, 12, 23, 20, 0, tzinfo=new_york))
    event("py-day", "Gift", D(2026, 12, 25), D(2026, 12, 26), categories=["family"], priority=1)
    event("py-swim", "Swim", T(2026, 12, 16, 8, 0), T(2026, 12, 16, 9, 0), rrule={"freq": "weekly", "byday": "WE"})
    event("py-end", "Month end", D(2026, 12, 31), rrule={"freq": "monthly", "bymonthday": 31})
    event("py-run", "Run", T(2027, 1, 10, 9, 0), rrule={"freq": "daily", "count": 3},
          exdate=T(2027, 1, 11, 9, 0))
    event("py-cafe", "Caf\u00e9 \u4f1a\u8b70", D(2026, 12, 27))
    todo = icalendar.Todo()
    todo.add("uid", "py-todo")
    todo.add("dtstamp", stamp)
    todo.add("summary", "Buy milk")
    cal.add_component(todo)
    path = os.path.join(home, "python.ics")
    with open(path, "wb") as f:
        f.write(cal.to_ical())
    return path


def test_generators(sdbcal, fixtures, home, env):
    checked = 0
    if shutil.which("khal") is not None:
        files = khal_new_calendar(home, env)
        got = import_files(env, sdbcal, os.path.join(home, "from-khal.dat"), files)
        # khal's UIDs are random: compared without them, after checking each line has one.
        if not all(any(w.startswith("~uid:") for w in line.split(" ")) for line in got):
            raise Failure("a line without a UID word: %r" % got)
        compare("khal new imported", [without_uid(x) for x in got], expected_lines(fixtures, "khal_new_expected.txt"))
        checked += 1
    try:
        import icalendar  # noqa: F401
        path = icalendar_calendar(home)
    except ImportError:
        path = None
    if path is not None:
        got = import_files(env, sdbcal, os.path.join(home, "from-python.dat"), [path])
        compare("python icalendar imported", got, expected_lines(fixtures, "icalendar_expected.txt"))
        checked += 1
    if checked == 0:
        skip("neither khal nor python3-icalendar is installed")


# Radicale and vdirsyncer -----------------------------------------------------------------------

def split_calendar(ics, folder):
    """Writes each component of a VCALENDAR (grouped by UID) as one .ics file of a vdir."""
    os.makedirs(folder, exist_ok=True)
    lines = ics.replace("\r\n", "\n").split("\n")
    head, items, current, depth = [], collections.OrderedDict(), None, 0
    for line in lines:
        if line.startswith("BEGIN:") and line != "BEGIN:VCALENDAR":
            depth += 1
            if depth == 1:
                current = []
        if current is not None:
            current.append(line)
        elif line not in ("BEGIN:VCALENDAR", "END:VCALENDAR", ""):
            head.append(line)
        if line.startswith("END:") and line != "END:VCALENDAR":
            depth -= 1
            if depth == 0:
                uid = next(x[4:] for x in current if x.startswith("UID:"))
                items.setdefault(uid, []).extend(current)
                current = None
    for n, (uid, body) in enumerate(items.items()):
        with open(os.path.join(folder, "item%03d.ics" % n), "w") as f:
            f.write("\r\n".join(["BEGIN:VCALENDAR"] + head + body + ["END:VCALENDAR", ""]))
    return len(items)


def vdirsyncer_config(home, url, local):
    path = os.path.join(home, "vdirsyncer-%s.conf" % os.path.basename(local))
    with open(path, "w") as f:
        f.write("""[general]
status_path = "%s/status-%s/"

[pair sync]
a = "local"
b = "server"
collections = null

[storage local]
type = "filesystem"
path = "%s"
fileext = ".ics"

[storage server]
type = "caldav"
url = "%s"
username = "test"
password = "test"
""" % (home, os.path.basename(local), local, url))
    return path


def test_caldav(sdbcal, fixtures, home, env):
    for tool in ("vdirsyncer", "radicale"):
        if shutil.which(tool) is None:
            skip(tool + " is not installed")
    schedule = os.path.join(home, "SKED.DAT")
    original = write_schedule(schedule, os.path.join(fixtures, "round_trip.txt"))
    exported = run([sdbcal, "export"] + EXPORT_SPAN + [schedule], env)
    up, down = os.path.join(home, "up"), os.path.join(home, "down")
    count = split_calendar(exported, up)
    os.makedirs(down)
    with radicale_server(home, env) as server:
        collection = server + "/test/sdb/"
        make_calendar(collection, STEP_TIMEOUT)
        for folder in (up, down):
            config = vdirsyncer_config(home, collection, folder)
            run(["vdirsyncer", "-c", config, "discover"], env, stdin="")
            run(["vdirsyncer", "-c", config, "sync"], env)
    files = [os.path.join(down, name) for name in os.listdir(down)]
    if len(files) != count:
        raise Failure("%d items went up, %d came down" % (count, len(files)))
    got = import_files(env, sdbcal, os.path.join(home, "back.dat"), files)
    compare("entries back from Radicale", [without_uid(x) for x in got], original)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("khal", "generators", "caldav"):
        print(__doc__)
        return 2
    mode, sdbcal, fixtures = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    with tempfile.TemporaryDirectory(prefix="sdbcal-%s-" % mode) as home:
        env = environment(home)
        try:
            {"khal": test_khal, "generators": test_generators, "caldav": test_caldav}[mode](sdbcal, fixtures, home, env)
        except (Failure, ServerFailure) as failure:
            print("FAIL: %s" % failure)
            return 1
        except subprocess.TimeoutExpired as timeout:
            print("FAIL: no answer within %d s: %s" % (STEP_TIMEOUT, " ".join(timeout.cmd)))
            return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
