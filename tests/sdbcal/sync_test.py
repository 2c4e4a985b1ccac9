#!/usr/bin/python3
"""sdbcal sync against vdirsyncer, on loopback only.

    sync_test.py caldav|crash|random SDBCAL SDB

caldav   a Radicale server on 127.0.0.1 with a temporary store, the computer's vdir and a
         "phone" vdir each joined to it by vdirsyncer: a first sync, a second one that writes
         nothing (also 40 days later), edits made in sdb's file and on the phone reaching the
         other side under the same UIDs, deletions, new events, a conflict that keeps both
         versions, and a file that a running sdb holds left alone. The server is stopped
         whatever happens.
crash    10,000 entries and a second vdir joined by vdirsyncer without a server: syncs killed
         (SIGKILL) at random moments leave every file whole, and the next sync converges with
         no duplicates and no losses.
random   a seeded random run of edits, deletions and new entries on both sides, each round
         ending with both sides equal to a model of the operations.

Exit code 0 when all is well, 1 on a fault, 77 (skipped) when a tool is missing. Everything
runs in a temporary folder with HOME and the XDG folders pointed there, in the time zone
Asia/Tokyo, with the clock fixed by libfaketime when it is installed.
"""
import collections
import contextlib
import fcntl
import glob
import os
import random
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from radicale_server import ServerFailure, radicale_server, make_calendar  # noqa: E402

SKIP = 77
STEP_TIMEOUT = 120  # seconds for any one command
TODAY = "2027-01-01 09:00:00"
FAKETIME_DIRS = ["/usr/lib/x86_64-linux-gnu/faketime", "/usr/lib/aarch64-linux-gnu/faketime",
                 "/usr/lib/faketime", "/usr/local/lib/faketime"]


class Failure(Exception):
    pass


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


def check(condition, what):
    if not condition:
        raise Failure(what)


def faketime_library():
    for folder in FAKETIME_DIRS:
        path = os.path.join(folder, "libfaketime.so.1")
        if os.path.exists(path):
            return path
    return None


def environment(home, day=TODAY):
    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_CACHE_HOME=home + "/cache", TZ="Asia/Tokyo", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("SDB", None)
    for d in ("config", "data", "cache"):
        os.makedirs(os.path.join(home, d), exist_ok=True)
    return env


def dated(env, day):
    """The environment with sdbcal's clock set to day (libfaketime), or None without it."""
    library = faketime_library()
    if library is None:
        return None
    env = dict(env)
    # File times stay real: the sync compares them from run to run.
    env.update(LD_PRELOAD=library, FAKETIME="@" + day, FAKETIME_DONT_FAKE_MONOTONIC="1", FAKETIME_NO_CACHE="1",
               NO_FAKE_STAT="1")
    return env


def run(args, env, codes=(0,), stdin=None):
    """Runs a command with a bounded wait; its standard error. Fails on an exit code not in codes."""
    done = subprocess.run(args, env=env, input=stdin, capture_output=True, text=True, timeout=STEP_TIMEOUT)
    if done.returncode not in codes:
        raise Failure("%s exited with %d:\n%s%s" % (" ".join(args), done.returncode, done.stdout, done.stderr))
    return done.stderr


# The two sides as texts ------------------------------------------------------------------------

def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("cp932"))


def schedule_lines(path):
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return [line for line in f.read().decode("cp932").split("\r\n") if line]


def uid_word(line):
    words = [w for w in line.split(" ") if w.startswith("~uid:")]
    return words[0] if words else None


def line_text(line):
    """The free text of one of the test's lines: what follows the UID word."""
    return line.split(uid_word(line) + " ", 1)[1] if uid_word(line) else line.split(" ", 1)[1]


def unfolded(text):
    return re.sub(r"\r?\n[ \t]", "", text).replace("\r\n", "\n").split("\n")


def read_item(path):
    """UID, SUMMARY values (in order) and SEQUENCE of a vdir item."""
    with open(path, encoding="utf-8") as f:
        lines = unfolded(f.read())
    uid = next((l[4:] for l in lines if l.startswith("UID:")), None)
    summaries = [l[8:] for l in lines if l.startswith("SUMMARY:")]
    sequence = next((int(l[9:]) for l in lines if l.startswith("SEQUENCE:")), 0)
    check(lines[0] == "BEGIN:VCALENDAR" and "END:VCALENDAR" in lines, "%s is not whole" % path)
    return uid, summaries, sequence


def vdir_items(folder):
    """UID -> (summary, sequence, file name) of a vdir; fails on a UID twice."""
    items = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.ics"))):
        uid, summaries, sequence = read_item(path)
        check(uid not in items, "UID %s twice in %s" % (uid, folder))
        # An item of several components (a series with its changed occurrences): its summaries.
        items[uid] = ("|".join(sorted(set(summaries))), sequence, os.path.basename(path))
    return items


def figures(paths):
    """Bytes and mtime of each file, for "nothing was written"."""
    out = {}
    for path in paths:
        with open(path, "rb") as f:
            out[path] = (f.read(), os.stat(path).st_mtime_ns)
    return out


def folder_files(*folders):
    return [p for folder in folders for p in sorted(glob.glob(os.path.join(folder, "*")) +
                                                    glob.glob(os.path.join(folder, ".sdbcal*")))]


def phone_event(folder, uid, day, summary):
    with open(os.path.join(folder, uid + ".ics"), "w", newline="") as f:
        f.write("\r\n".join(["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//phone//test//EN", "BEGIN:VEVENT",
                             "UID:" + uid, "DTSTAMP:20270101T000000Z", "DTSTART;VALUE=DATE:" + day,
                             "SUMMARY:" + summary, "END:VEVENT", "END:VCALENDAR", ""]))


def phone_edit(folder, uid, summary):
    """Changes the summary of the phone's item uid, as a phone does: SEQUENCE raised."""
    for path in glob.glob(os.path.join(folder, "*.ics")):
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        if read_item(path)[0] != uid:
            continue
        text = re.sub(r"SUMMARY:[^\r\n]*(\r?\n[ \t][^\r\n]*)*", lambda _: "SUMMARY:" + summary, text)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        return
    raise Failure("no phone item %s" % uid)


def phone_delete(folder, uid):
    for path in glob.glob(os.path.join(folder, "*.ics")):
        if read_item(path)[0] == uid:
            os.remove(path)
            return
    raise Failure("no phone item %s" % uid)


# vdirsyncer ------------------------------------------------------------------------------------

def vdirsyncer_pair(home, name, local, remote):
    """A vdirsyncer configuration joining the folder local to remote (a URL or another folder)."""
    path = os.path.join(home, "vdirsyncer-%s.conf" % name)
    if remote.startswith("http"):
        other = 'type = "caldav"\nurl = "%s"\nusername = "test"\npassword = "test"\n' % remote
    else:
        other = 'type = "filesystem"\npath = "%s"\nfileext = ".ics"\n' % remote
        os.makedirs(remote, exist_ok=True)
    os.makedirs(local, exist_ok=True)
    with open(path, "w") as f:
        f.write('[general]\nstatus_path = "%s/status-%s/"\n\n[pair sync]\na = "local"\nb = "other"\n'
                'collections = null\nconflict_resolution = null\n\n[storage local]\ntype = "filesystem"\n'
                'path = "%s"\nfileext = ".ics"\n\n[storage other]\n%s' % (home, name, local, other))
    return path


def vdirsyncer(config, env):
    run(["vdirsyncer", "-c", config, "discover"], env, stdin="")
    run(["vdirsyncer", "-c", config, "sync"], env)


class World:
    """The computer (a schedule file and its vdir) and the phone (a vdir), each joined by vdirsyncer."""

    def __init__(self, sdbcal, home, env, remote_pc, remote_phone):
        self.sdbcal, self.home, self.env = sdbcal, home, env
        self.sdb_env = dated(env, TODAY) or env  # sdbcal's clock; vdirsyncer and Radicale keep theirs
        self.series = set()  # UIDs of items that are several entries
        self.schedule = os.path.join(home, "SKED.DAT")
        self.pc = os.path.join(home, "pc")
        self.phone = os.path.join(home, "phone")
        self.pc_config = vdirsyncer_pair(home, "pc", self.pc, remote_pc)
        self.phone_config = vdirsyncer_pair(home, "phone", self.phone, remote_phone) if remote_phone else None

    def sync(self, env=None, codes=(0,), extra=()):
        return run([self.sdbcal, "sync", "--vdir", self.pc] + list(extra) + [self.schedule], env or self.sdb_env,
                   codes)

    def round(self, env=None, codes=(0,)):
        """vdirsyncer sync, sdbcal sync, vdirsyncer sync; then the phone's vdirsyncer sync."""
        vdirsyncer(self.pc_config, self.env)
        report = self.sync(env, codes)
        vdirsyncer(self.pc_config, self.env)
        if self.phone_config:
            vdirsyncer(self.phone_config, self.env)
        return report

    def phone_changed(self):
        """The phone's changes carried to the server (its own vdirsyncer run)."""
        if self.phone_config:
            vdirsyncer(self.phone_config, self.env)

    def lines(self):
        return schedule_lines(self.schedule)

    def by_uid(self):
        """UID -> free text of the schedule's lines; fails on a line without a UID, or a UID on two
        lines but for the series, whose texts are joined as vdir_items joins its summaries."""
        out, texts = {}, collections.defaultdict(set)
        for line in self.lines():
            word = uid_word(line)
            check(word is not None, "a line without a UID word: %r" % line)
            uid = urllib.request.unquote(word[5:])
            check(uid not in out or uid in self.series, "UID %s on two lines" % uid)
            texts[uid].add(line_text(line))
            out[uid] = "|".join(sorted(texts[uid]))
        return out

    def by_uid_lines(self, uid):
        return [l for l in self.lines() if uid_word(l) == "~uid:" + uid]

    def expect_equal(self, what):
        """Both sides hold the same UIDs with the same texts."""
        sdb = self.by_uid()
        for folder in [self.pc] + ([self.phone] if self.phone_config else []):
            items = {uid: summary for uid, (summary, _, _) in vdir_items(folder).items()}
            if items != sdb:
                only_sdb = {k: v for k, v in sdb.items() if items.get(k) != v}
                only_vdir = {k: v for k, v in items.items() if sdb.get(k) != v}
                raise Failure("%s: %s and the schedule differ:\n  schedule: %r\n  vdir:     %r"
                              % (what, folder, only_sdb, only_vdir))
        return sdb


# The CalDAV round ------------------------------------------------------------------------------

SCHEDULE = [
    "2027/01/05 10:00-11:00 @work Meeting",
    "2027/01/05 10:00-11:00 @work Meeting",  # two equal lines are two entries
    "0000/00/25 Rent",
    "0000/12/24 Eve",
    "0000/00/00 =1 Trash",
    "0000/00/31 Month-end",  # no exact rule: listed day by day
    "0000/00/00 Note",
    "2027/01/10-2027/01/12 ! Trip",
]


@contextlib.contextmanager
def running_sdb(sdb, schedule, env):
    """sdb with the schedule loaded (its keys from a pipe held open); ended on leaving, whatever happens."""
    folder = os.path.dirname(schedule)
    with open(os.path.join(folder, "SDB.ENV"), "wb") as f:
        f.write(b"\r\n*\r\n")
    process = subprocess.Popen([sdb, "-N", os.path.basename(schedule)], cwd=folder, env=dict(env, SDB=folder),
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        # Loaded once it has searched and sorted the entries for its table.
        seen, deadline = b"", time.monotonic() + 30
        while b"Now sorting" not in seen:
            check(time.monotonic() < deadline and process.poll() is None, "sdb did not start")
            ready, _, _ = select.select([process.stdout], [], [], 0.1)
            if ready:
                seen += os.read(process.stdout.fileno(), 65536)
        with open(schedule, "rb") as f:
            try:
                fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                raise Failure("sdb holds no lock on the file it loaded")
            except BlockingIOError:
                pass
        yield process
    finally:
        # The end of its key input ends it; with nothing changed it writes nothing.
        process.stdin.close()
        process.stdin = None
        try:
            process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate(timeout=20)
        os.remove(os.path.join(folder, "SDB.ENV"))


def test_caldav(sdbcal, home, env, sdb):
    for tool in ("vdirsyncer", "radicale"):
        if shutil.which(tool) is None:
            skip(tool + " is not installed")
    write_lines(os.path.join(home, "SKED.DAT"), SCHEDULE)
    with radicale_server(home, env) as server:
        collection = server + "/test/sdb/"
        make_calendar(collection, STEP_TIMEOUT)
        w = World(sdbcal, home, env, collection, collection)

        # A first sync: every line gets a UID word, the phone gets every entry once.
        w.round()
        first = w.expect_equal("first sync")
        check(len(first) == len(SCHEDULE), "%d entries for %d lines" % (len(first), len(SCHEDULE)))
        check(sorted(first.values()) == sorted(line.split(" ")[-1] for line in SCHEDULE), "texts changed")

        # Nothing changed: nothing written, today and 40 days later.
        watched = [w.schedule] + folder_files(w.pc)
        before = figures(watched)
        w.round()
        later = dated(env, "2027-02-10 09:00:00")
        if later is not None:
            w.round(env=later)
        check(figures(watched) == before, "a sync with nothing changed wrote a file: %r"
              % [p for p in watched if figures([p]) != {p: before[p]}])
        # A year on, the one item whose dates are listed one by one is listed on, and only it.
        next_year = dated(env, "2028-01-20 09:00:00")
        if next_year is not None:
            w.round(env=next_year)
            changed = sorted(os.path.basename(p) for p in watched if figures([p]) != {p: before[p]})
            month_end = next(name for uid, (summary, _, name) in vdir_items(w.pc).items() if summary == "Month-end")
            check(changed == sorted([".sdbcal-sync-status", month_end]), "a year on, these changed: %r" % changed)

        # Edits in sdb's file: the same UIDs, updated on the phone, SEQUENCE raised.
        lines = w.lines()
        trip = next(i for i, l in enumerate(lines) if l.endswith(" Trip"))
        trip_uid = urllib.request.unquote(uid_word(lines[trip])[5:])
        lines[trip] = lines[trip].replace("2027/01/10-2027/01/12", "2027/01/11-2027/01/13").replace("Trip", "Journey")
        rent = next(i for i, l in enumerate(lines) if l.endswith(" Rent"))
        rent_uid = urllib.request.unquote(uid_word(lines[rent])[5:])
        lines[rent] = lines[rent].replace("Rent", "Rent-due")
        write_lines(w.schedule, lines)
        w.round()
        after_edit = w.expect_equal("edits in sdb")
        check(after_edit[trip_uid] == "Journey" and after_edit[rent_uid] == "Rent-due", "sdb edits lost")
        phone = vdir_items(w.phone)
        check(phone[trip_uid][1] >= 1, "SEQUENCE not raised on an update")
        check(set(after_edit) == set(first), "an edit in sdb changed the UIDs")

        # Edits, a deletion and a new event on the phone: in place in sdb.
        eve_uid = next(u for u, t in after_edit.items() if t == "Eve")
        note_uid = next(u for u, t in after_edit.items() if t == "Note")
        position = [i for i, l in enumerate(w.lines()) if uid_word(l) and eve_uid in urllib.request.unquote(l)]
        # The item whose dates are listed one by one, its summary changed: still its one line.
        month_end_uid = next(u for u, t in after_edit.items() if t == "Month-end")
        month_end_line = w.by_uid_lines(month_end_uid)
        phone_edit(w.phone, eve_uid, "Christmas-Eve")
        phone_edit(w.phone, month_end_uid, "Month-end-paid")
        phone_delete(w.phone, note_uid)
        phone_event(w.phone, "phone-new-1", "20270120", "Dentist")
        w.phone_changed()
        w.round()
        now = w.expect_equal("changes on the phone")
        check(now[eve_uid] == "Christmas-Eve", "the phone's edit did not reach sdb")
        check(note_uid not in now, "the phone's deletion did not reach sdb")
        check(now.get("phone-new-1") == "Dentist", "the phone's new event did not reach sdb")
        check(w.by_uid_lines(month_end_uid) == [l.replace("Month-end", "Month-end-paid") for l in month_end_line],
              "the listed item's edit did not come back as its one line: %r" % w.by_uid_lines(month_end_uid))
        moved = [i for i, l in enumerate(w.lines()) if eve_uid in urllib.request.unquote(l)]
        check(moved == position, "the phone's edit did not stay in place: %r -> %r" % (position, moved))
        with open(w.schedule + ".sync-removed", encoding="cp932") as f:
            check(" Note" in f.read(), "the deleted entry is not in the removal file")

        # A series with an end and a moved occurrence: dated entries tied to the one item; the
        # next round sees no new items; an edit of one entry updates that item.
        with open(os.path.join(w.phone, "series-1.ics"), "w", newline="") as f:
            f.write("\r\n".join([
                "BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//phone//test//EN",
                "BEGIN:VEVENT", "UID:series-1", "DTSTAMP:20270101T000000Z", "DTSTART:20270104T090000",
                "DTEND:20270104T100000", "RRULE:FREQ=WEEKLY;UNTIL=20270201T090000", "SUMMARY:Course", "END:VEVENT",
                "BEGIN:VEVENT", "UID:series-1", "DTSTAMP:20270101T000000Z", "RECURRENCE-ID:20270111T090000",
                "DTSTART:20270112T090000", "DTEND:20270112T100000", "SUMMARY:Course-moved", "END:VEVENT",
                "END:VCALENDAR", ""]))
        w.phone_changed()
        w.series.add("series-1")
        w.round()
        w.expect_equal("a series from the phone")
        series = [l for l in w.lines() if "~uid:series-1 " in l]
        check(sorted(line_text(l) for l in series) == ["Course"] * 4 + ["Course-moved"],
              "the series did not become its dated entries: %r" % series)
        items_before = vdir_items(w.phone)
        w.round()
        check(vdir_items(w.phone) == items_before, "the series' entries came back as new items")
        lines = w.lines()
        k = next(i for i, l in enumerate(lines) if l.startswith("2027/01/18") and "~uid:series-1 " in l)
        lines[k] = lines[k].replace("2027/01/18", "2027/01/19")
        write_lines(w.schedule, lines)
        w.round()
        phone = vdir_items(w.phone)
        check(set(phone) == set(items_before) and phone["series-1"][1] >= 1, "the series' edit is not an update")
        with open(os.path.join(w.phone, phone["series-1"][2]), encoding="utf-8") as f:
            text = f.read()
        check("RDATE:20270119T090000" in text and "20270118" not in text, "the series' item does not say the edit")
        now = w.by_uid_lines("series-1")
        check(len(now) == 5, "the series' entries changed in number: %r" % now)

        # Changed on both sides: both kept, on both sides.
        lines = w.lines()
        trash = next(i for i, l in enumerate(lines) if l.endswith(" Trash"))
        trash_uid = urllib.request.unquote(uid_word(lines[trash])[5:])
        lines[trash] = lines[trash].replace("Trash", "Trash-sdb")
        write_lines(w.schedule, lines)
        phone_edit(w.phone, trash_uid, "Trash-phone")
        w.phone_changed()
        report = w.round()
        now = w.expect_equal("a conflict")
        check(now[trash_uid] == "Trash-sdb", "sdb's version of a conflict did not stay")
        copies = [u for u, t in now.items() if t == "Trash-phone"]
        check(len(copies) == 1, "the phone's version of a conflict is not there once: %r" % now)
        check("Trash-sdb" in report and "Trash-phone" in report, "the report does not name the conflict")

        # A file that a running sdb has loaded (its shared lock) is left alone; the other way goes on.
        lines = w.lines()
        phone_edit(w.phone, rent_uid, "Rent-phone")
        w.phone_changed()
        eve = next(i for i, l in enumerate(lines) if l.endswith(" Christmas-Eve"))
        lines[eve] = lines[eve].replace("Christmas-Eve", "Eve-again")
        write_lines(w.schedule, lines)
        held = figures([w.schedule])
        with running_sdb(sdb, w.schedule, env):
            report = w.round(codes=(3,))
            check(figures([w.schedule]) == held, "a file loaded by a running sdb was written")
            check("running sdb" in report, "the report does not say why the file was left alone")
            check(vdir_items(w.phone)[eve_uid][0] == "Eve-again", "the sdb side was not carried while sdb ran")
        check(figures([w.schedule]) == held, "sdb changed its file")
        w.round()
        now = w.expect_equal("after sdb quit")
        check(now[rent_uid] == "Rent-phone", "the phone's change waited for sdb but was lost")


# Killed syncs of 10,000 entries ----------------------------------------------------------------

def big_schedule(count, rng):
    return ["2027/%02d/%02d %02d:00 Entry%05d" % (rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23), i)
            for i in range(count)]


def expect_whole(w):
    """Every file a killed sync may have been writing is whole."""
    with open(w.schedule, "rb") as f:
        data = f.read()
    check(data == b"" or data.endswith(b"\r\n"), "the schedule file is cut")
    for path in glob.glob(os.path.join(w.pc, "*.ics")):
        read_item(path)
    status = os.path.join(w.pc, ".sdbcal-sync-status")
    if os.path.exists(status):
        with open(status) as f:
            text = f.read()
        check(text.startswith("sdbcal-sync-status 1\n") and text.endswith("\n"), "the status file is cut")


def killed_sync(w, rng, longest):
    """Starts a sync and kills it at a random moment; True when it ended before the kill."""
    process = subprocess.Popen([w.sdbcal, "sync", "--vdir", w.pc, w.schedule], env=w.sdb_env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        process.wait(timeout=rng.uniform(0.0, longest))
        return True
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=30)
        return False


def test_crash(sdbcal, home, env, sdb):
    if shutil.which("vdirsyncer") is None:
        skip("vdirsyncer is not installed")
    rng = random.Random(20270101)
    count = 10000
    w = World(sdbcal, home, env, os.path.join(home, "other"), None)
    write_lines(w.schedule, big_schedule(count, rng))
    # The first sync writes every item: killed at random moments of it, then finished.
    killed = 0
    for _ in range(4):
        killed += not killed_sync(w, rng, 4.0)
        expect_whole(w)
    check(killed > 0, "no sync was killed")
    w.sync()
    vdirsyncer(w.pc_config, env)
    model = w.expect_equal("first sync")
    check(len(model) == count, "%d entries after the first sync of %d" % (len(model), count))
    texts = collections.Counter(model.values())
    check(all(n == 1 for n in texts.values()), "an entry doubled by the first sync")
    other = os.path.join(home, "other")
    # Changes on both sides, then syncs killed while they carry them.
    uids = sorted(model)
    for step in range(3):
        lines = w.lines()
        for i in rng.sample(range(len(lines)), 300):
            lines[i] = lines[i].replace("Entry", "Edited%d-" % step, 1) if "Entry" in lines[i] else lines[i]
        lines += ["2027/03/%02d New%d-%04d" % (1 + k % 28, step, k) for k in range(200)]
        write_lines(w.schedule, lines)
        for uid in rng.sample(uids, 50):
            if uid in model:
                phone_edit(other, uid, "Phone%d-%s" % (step, uid[4:12]))
        vdirsyncer(w.pc_config, env)
        for _ in range(4):
            killed_sync(w, rng, 1.0)
            expect_whole(w)
        w.sync()
        vdirsyncer(w.pc_config, env)
        model = w.expect_equal("after killed syncs, step %d" % step)
        # No losses: every old UID is still there and every new line came through once.
        check(all(u in model for u in uids), "an entry was lost")
        texts = collections.Counter(model.values())
        check(all(texts["New%d-%04d" % (step, k)] == 1 for k in range(200)), "a new entry is lost or doubled")
        uids = sorted(model)
    before = figures([w.schedule] + folder_files(w.pc))
    w.sync()
    check(figures([w.schedule] + folder_files(w.pc)) == before, "a sync after converging wrote a file")


def split_items(ics, folder):
    """Writes each component of a VCALENDAR as one item of a vdir; the UIDs."""
    os.makedirs(folder, exist_ok=True)
    lines = ics.replace("\r\n", "\n").split("\n")
    head = [l for l in lines[1:] if l and not l.startswith(("BEGIN:V", "END:V"))][:3]
    uids, current = [], None
    for line in lines:
        if line in ("BEGIN:VEVENT", "BEGIN:VTODO"):
            current = [line]
        elif current is not None:
            current.append(line)
            if line in ("END:VEVENT", "END:VTODO"):
                uid = next(x[4:] for x in current if x.startswith("UID:"))
                with open(os.path.join(folder, "exported-%d.ics" % len(uids)), "w", newline="") as f:
                    f.write("\r\n".join(["BEGIN:VCALENDAR"] + head + current + ["END:VCALENDAR", ""]))
                uids.append(uid)
                current = None
    return uids


# A seeded random run against a model -----------------------------------------------------------

def test_random(sdbcal, home, env, sdb):
    if shutil.which("vdirsyncer") is None:
        skip("vdirsyncer is not installed")
    seed = int(os.environ.get("SDB_SYNC_SEED", "4242"))
    rng = random.Random(seed)
    w = World(sdbcal, home, env, os.path.join(home, "other"), None)
    other = os.path.join(home, "other")
    # The "phone" holds the same entries already, exported from a second computer's copy of
    # the file: the first sync pairs them instead of doubling them.
    start = ["2027/02/%02d Start%02d" % (1 + k, k) for k in range(12)]
    write_lines(w.schedule, start)
    second = os.path.join(home, "SECOND.DAT")
    write_lines(second, start)
    exported = subprocess.run([sdbcal, "export", second], env=w.sdb_env, capture_output=True, text=True,
                              timeout=STEP_TIMEOUT, check=True).stdout
    exported_uids = split_items(exported, other)
    w.round()
    first = w.expect_equal("first sync")
    check(sorted(first) == sorted(exported_uids), "the first sync did not pair the exported items: %r" % first)
    model = collections.Counter(first.values())
    serial = 0
    for step in range(12):
        sdb_side = w.by_uid()
        phone_side = {uid: summary for uid, (summary, _, _) in vdir_items(other).items()}
        touched = {}  # UID word -> what sdb did to its line this step
        lines = w.lines()
        for _ in range(rng.randint(1, 4)):
            op = rng.choice(["add", "edit", "delete", "copy"])
            serial += 1
            if op == "add" or not lines:
                lines.append("2027/03/%02d Sdb%03d" % (1 + serial % 28, serial))
                model["Sdb%03d" % serial] += 1
                continue
            i = rng.randrange(len(lines))
            uid = uid_word(lines[i])
            if uid is None or uid in touched:
                continue
            touched[uid] = op
            old = line_text(lines[i])
            if op == "edit":
                lines[i] = lines[i][: -len(old)] + "Ed%03d" % serial
                model[old] -= 1
                model["Ed%03d" % serial] += 1
            elif op == "delete":
                del lines[i]
                model[old] -= 1
            else:  # a line copied with its UID word is a new entry
                lines.append(lines[i])
                model[old] += 1
        write_lines(w.schedule, lines)
        for _ in range(rng.randint(1, 4)):
            op = rng.choice(["add", "edit", "delete"])
            serial += 1
            if op == "add" or not phone_side:
                phone_event(other, "phone-%03d" % serial, "202703%02d" % (1 + serial % 28), "Ph%03d" % serial)
                model["Ph%03d" % serial] += 1
                continue
            uid = rng.choice(sorted(phone_side))
            sdb_did = touched.get("~uid:" + uid)  # a copy leaves the line itself as it was
            old = phone_side.pop(uid)
            if op == "edit":
                phone_edit(other, uid, "Pe%03d" % serial)
                model["Pe%03d" % serial] += 1
                if sdb_did in ("edit", "delete"):
                    # Changed on both sides: both versions stay; changed here and deleted
                    # there: the change wins.
                    continue
                model[old] -= 1
            else:
                phone_delete(other, uid)
                if sdb_did in ("edit", "delete"):
                    continue  # a change in sdb wins over the deletion; deleted on both sides
                model[old] -= 1
        vdirsyncer(w.pc_config, env)
        w.sync()
        vdirsyncer(w.pc_config, env)
        got = collections.Counter(w.expect_equal("step %d (seed %d)" % (step, seed)).values())
        model = +model
        if got != model:
            raise Failure("step %d (seed %d): the sides differ from the model:\n  only synced: %r\n  only model:  %r"
                          % (step, seed, dict(got - model), dict(model - got)))
    before = figures([w.schedule] + folder_files(w.pc))
    w.sync()
    check(figures([w.schedule] + folder_files(w.pc)) == before, "a sync after the run wrote a file")


def main():
    tests = {"caldav": test_caldav, "crash": test_crash, "random": test_random}
    if len(sys.argv) != 4 or sys.argv[1] not in tests:
        print(__doc__)
        return 2
    mode, sdbcal, sdb = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    with tempfile.TemporaryDirectory(prefix="sdbcal-sync-%s-" % mode) as home:
        env = environment(home)
        try:
            tests[mode](sdbcal, home, env, sdb)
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
