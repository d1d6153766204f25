#!/usr/bin/env python3
"""qorvctl guard as an operator runs it, against the simulated board.

Each case starts `qorvctl guard` under Wine with a board script of its own
(BOARDSIM_SCRIPT), reads what the board received (BOARDSIM_LOG), changes the
board while the guard runs (BOARDSIM_CONTROL), and reads the guard's history
and event log. Time is compressed through the configuration: a watchdog of
3 seconds, reloads every 300 ms, checks every 100 ms. The guard is stopped as
Ctrl+C stops it (Wine hands SIGINT to its console handler).

    guard_test.py QORVCTL.EXE WORK_DIR [CASE...]     (WINEPREFIX: the board prefix)
"""

import calendar
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import traceback

WINE = os.environ.get("QORV_WINE_LOADER", "/usr/lib/wine/wine64")
QORVCTL = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2])
ONLY = sys.argv[3:]

BOARD = """\
object 0 0x10 "CPU Temperature" value=45 info=0,90,5,1,0,0,0
object 0 0x11 "System Temperature" value=38 info=0,70,5,1,0,0,0
object 5 0x30 "CPU Smart FAN" value=0x46321E14 value2=0x64503C28
object 5 0x31 "System Smart FAN" value=0x50 status=2
dio 8 8 in=0x05 out=0x02
wdt 255
"""

ARM = "SetWDT Pack.ID=0 Pack.Value1=3 Pack.Value2=0"
RELOAD = "SetWDT Pack.ID=1 Pack.Value1=3 Pack.Value2=0"
DISARM = "SetWDT Pack.ID=0 Pack.Value1=0 Pack.Value2=0"
PROBE = "SetWDT Pack.ID=2 Pack.Value1=0 Pack.Value2=0"


def winpath(path):
    return "Z:" + path.replace("/", "\\")


class Failed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)


class Guard:
    """One guard process with its board, configuration and files."""

    def __init__(self, name, config, board=BOARD, history=None):
        self.dir = os.path.join(WORK, name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.config = dict(config)
        self.config.setdefault("history", {"path": winpath(self.file("history.log"))})
        self.write("config.json", json.dumps(self.config, indent=2))
        self.write("board.txt", board)
        self.write("control.txt", "")
        if history is not None:
            self.write("history.log", history)
        self.process = None
        self.out = self.err = None

    def file(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.file(name), "w", newline="") as f:
            f.write(text)

    def read(self, name):
        try:
            with open(self.file(name), encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def env(self):
        env = dict(os.environ)
        env.update(BOARDSIM_SCRIPT=winpath(self.file("board.txt")), BOARDSIM_LOG=winpath(self.file("board.log")),
                   BOARDSIM_CONTROL=winpath(self.file("control.txt")), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=")
        return env

    def qorvctl(self, *args, timeout=60):
        """A run of qorvctl to its end: (status, stdout, stderr)."""
        done = subprocess.run([WINE, QORVCTL, *args], env=self.env(), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)
        return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")

    def start(self, *extra, command=None):
        self.out = open(self.file("stdout.txt"), "wb")
        self.err = open(self.file("stderr.txt"), "wb")
        command = command or ["guard", "--config", winpath(self.file("config.json"))]
        self.process = subprocess.Popen([WINE, QORVCTL, *command, *extra], env=self.env(), stdin=subprocess.DEVNULL,
                                        stdout=self.out, stderr=self.err)
        return self

    def control(self, line):
        with open(self.file("control.txt"), "a", newline="") as f:
            f.write(line + "\n")

    def log(self):
        return [l.rstrip("\r") for l in self.read("board.log").split("\n") if l.strip()]

    def count(self, call):
        return sum(1 for l in self.log() if l == call)

    def history(self):
        records = []
        for line in self.read("history.log").split("\n"):
            try:
                records.append(json.loads(line))
            except ValueError:
                pass
        return records

    def entries(self):
        return [r["entry"] for r in self.history()]

    def events(self):
        """(unix seconds, severity, id, text) of each line of the event log."""
        found = []
        for line in self.read("history-events.log").splitlines():
            parts = line.split(" ", 3)
            try:
                stamp = time.strptime(parts[0][:19], "%Y-%m-%dT%H:%M:%S")
                seconds = calendar.timegm(stamp) + int(parts[0][20:23]) / 1000.0
                int(parts[2])
            except (ValueError, IndexError):
                raise Failed("a line of the event log is not an event: %r" % line)
            found.append((seconds, parts[1], int(parts[2]), parts[3]))
        return found

    def event(self, id):
        return next((e for e in self.events() if e[2] == id), None)

    def wait(self, what, condition, seconds=20):
        until = time.time() + seconds
        while time.time() < until:
            if condition():
                return
            if self.process and self.process.poll() is not None:
                raise Failed("the guard ended (status %s) while waiting for %s" % (self.process.returncode, what))
            time.sleep(0.05)
        raise Failed("no %s within %s s" % (what, seconds))

    def wait_calls(self, call, more, seconds=20):
        """Until `more` further calls `call` reach the board: the guard's own time passing."""
        start = self.count(call)
        self.wait("%d more %r" % (more, call), lambda: self.count(call) >= start + more, seconds)

    def stop(self, seconds=20):
        """Ctrl+C; answers the exit status."""
        self.process.send_signal(signal.SIGINT)
        try:
            status = self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failed("the guard still runs %s s after Ctrl+C" % seconds)
        finally:
            self.out.close()
            self.err.close()
        return status

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for f in (self.out, self.err):
            if f and not f.closed:
                f.close()

    def describe(self):
        return ("--- stderr\n%s\n--- history\n%s\n--- board log (last 30)\n%s\n" %
                (self.read("stderr.txt"), self.read("history.log"), "\n".join(self.log()[-30:])))


def config(**sections):
    c = {"watchdog": {"count": 3, "unit": "seconds", "reload_every": "300ms"},
         "checks": {"board": {"interval": "100ms", "grace": "800ms"}}}
    c.update(sections)
    return c


def reloads(guard):
    return guard.count(RELOAD) + max(guard.count(ARM) - 1, 0)


def expect_reset_by(guard, reason, board_lost=False):
    """The history says why, and no reload reaches the board after it."""
    guard.wait("reload_stopped in the history", lambda: "reload_stopped" in guard.entries())
    stopped_at = reloads(guard)
    if board_lost:
        # The board answers again: the guard's decision stands.
        guard.control("server up")
    record = next(r for r in guard.history() if r["entry"] == "reload_stopped")
    check(reason in record["reason"], "the reason %r lacks %r" % (record["reason"], reason))
    # Time passes in the guard's loop (its board checks go on): no reload.
    guard.wait_calls(PROBE, 10)
    check(reloads(guard) == stopped_at, "reloads after the history's record: %d, then %d" % (stopped_at, reloads(guard)))
    check(guard.event(104) is not None, "event 104 not reported")


# ---- Cases ------------------------------------------------------------------------------


def case_each_check_failing_past_its_grace():
    """Each kind of check fails for longer than its grace: the history holds the reason, and no reload follows."""
    # A process that the guard watches: a copy of qorvctl under a name of its own.
    worker = os.path.join(WORK, "qorvworker.exe")
    shutil.copyfile(QORVCTL, worker)
    shutil.copyfile(os.path.join(os.path.dirname(QORVCTL), "QorvSDK.dll"), os.path.join(WORK, "QorvSDK.dll"))
    worker_out = os.path.join(WORK, "worker.txt")
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    port = listener.getsockname()[1]
    heartbeat = os.path.join(WORK, "heartbeat")
    beating = threading.Event()
    beating.set()

    def beat():
        while beating.is_set():
            with open(heartbeat, "a"):
                os.utime(heartbeat)
            time.sleep(0.1)

    def accept():
        while True:
            try:
                conn, _ = listener.accept()
                conn.close()
            except OSError:
                return

    threading.Thread(target=beat, daemon=True).start()
    threading.Thread(target=accept, daemon=True).start()
    with open(worker_out, "wb") as out:
        worker_process = subprocess.Popen([WINE, worker, "read", "--watch", "1"], stdin=subprocess.DEVNULL,
                                          stdout=out, stderr=subprocess.STDOUT, env=dict(os.environ, WINEDEBUG="-all"))
    until = time.time() + 30
    while os.path.getsize(worker_out) == 0 and worker_process.poll() is None and time.time() < until:
        time.sleep(0.05)
    check(worker_process.poll() is None and os.path.getsize(worker_out) > 0, "the watched process did not start")
    timing = {"interval": "100ms", "grace": "800ms"}
    kinds = [
        ("sensor", {"sensors": [{"sensor": "0x10", "max_age": "300ms", **timing}]},
         lambda g: g.control("value 0x10 45 0 1"), "check sensor 0x10 failed for longer than its grace of 800ms"),
        ("process", {"processes": [{"name": "QorvWorker.exe", **timing}]},
         lambda g: worker_process.kill(), "process QorvWorker.exe is not running"),
        ("heartbeat", {"heartbeats": [{"path": winpath(heartbeat), "max_age": "500ms", **timing}]},
         lambda g: beating.clear(), "heartbeat file"),
        ("port", {"ports": [{"port": port, "timeout": "200ms", **timing}]},
         lambda g: listener.close(), "127.0.0.1:%d accepts no connection" % port),
        ("board", {}, lambda g: g.control("server down"), "check board failed for longer than its grace"),
    ]
    try:
        for name, checks, fault, reason in kinds:
            guard = Guard("check-" + name, config(checks={"board": timing, **checks})).start()
            try:
                guard.wait("the arm", lambda: guard.count(ARM) >= 1)
                guard.wait_calls(RELOAD, 3)
                check(guard.entries() == ["start", "arm"], "%s: history before the fault: %s" % (name, guard.entries()))
                fault(guard)
                expect_reset_by(guard, reason, name == "board")
                if name == "board":
                    # A stop while the board is lost: done at its next chance.
                    guard.control("server down")
                    guard.wait("the loss", lambda: len([e for e in guard.events() if e[2] == 114]) >= 2)
                    guard.process.send_signal(signal.SIGINT)
                    time.sleep(0.5)  # the loss goes on during the stop
                    check(guard.count(DISARM) == 0, "disarmed a lost board?")
                    guard.control("server up")
                status = guard.stop()
                check(status == 0, "%s: status %d after Ctrl+C" % (name, status))
                check(guard.log()[-1] == DISARM, "%s: the watchdog is not disarmed at the end: %s" % (name, guard.log()[-1]))
                check(guard.entries()[-1] == "stop", "%s: the history ends %s" % (name, guard.entries()))
            except Failed as e:
                raise Failed("%s: %s\n%s" % (name, e, guard.describe()))
            finally:
                guard.kill()
    finally:
        beating.clear()
        listener.close()
        if worker_process.poll() is None:
            worker_process.kill()
        worker_process.wait()


def case_a_loss_shorter_than_the_grace():
    """The board lost for less than its grace: the reloads go on and nothing resets."""
    guard = Guard("short-loss", config(checks={"board": {"interval": "100ms", "grace": "1500ms"}})).start()
    try:
        guard.wait("the arm", lambda: guard.count(ARM) >= 1)
        guard.wait_calls(RELOAD, 2)
        for _ in range(2):
            guard.control("server down")
            time.sleep(0.6)  # the loss itself, at the real pace
            guard.control("server up")
            guard.wait_calls(RELOAD, 3)
        check("reload_stopped" not in guard.entries(), "the guard stopped reloading: %s" % guard.entries())
        check(guard.event(114) is not None and guard.event(115) is not None, "the loss and the return not reported")
        check(guard.stop() == 0, "status after Ctrl+C")
        check(guard.entries() == ["start", "arm", "stop"], "history %s" % guard.entries())
    except Failed as e:
        raise Failed("%s\n%s" % (e, guard.describe()))
    finally:
        guard.kill()


def record(ms, entry, reason=""):
    return json.dumps({"time": "", "ms": ms, "entry": entry, "reason": reason}) + "\n"


def case_boot_loop_guard():
    """K resets by the guard within W: no arm, the alarm pin set, the event reported; armed again once cleared."""
    now = int(time.time() * 1000)
    history = ""
    for k in (3, 2):
        t = now - k * 60000
        history += record(t, "start") + record(t + 10, "arm") + record(t + 20000, "reload_stopped", "check x failed")
    history += '{"time": "", "ms": %d, "entry": "st' % now  # torn by a power cut
    alarms = [{"pin": 3, "when": "boot_loop"}, {"pin": 4, "when": "watchdog_not_armed", "off_delay": "200ms"}]
    guard = Guard("boot-loop", config(boot_loop={"resets": 2, "window": "10m"}, alarms=alarms), history=history)
    guard.start("--test-events", winpath(guard.file("reported.txt")))
    try:
        guard.wait("event 106", lambda: guard.event(106) is not None)
        check("2 resets by the guard within 10m" in guard.event(106)[3], "event text %r" % (guard.event(106),))
        # Pins 3 and 4 on, pin 2 (on before) kept, nothing else: 0x0E.
        guard.wait("the alarm pins", lambda: "SetDIO InData=%d" % (0x01100000 | 0x0E) in guard.log())
        guard.wait_calls(PROBE, 10)
        check(guard.count(ARM) == 0, "armed while tripped")
        # What went to the Application log, as the Event Viewer shows it.
        reported = guard.read("reported.txt")
        check("error 106 The Qorv guard's boot-loop guard tripped; the watchdog is not armed: 2 resets by the guard "
              "within 10m" in reported, "event 106 not reported to the Application log:\n" + reported)
        check(guard.entries()[-2:] == ["start", "no_arm"], "history %s" % guard.entries())
        status, out, err = guard.qorvctl("guard", "--config", winpath(guard.file("config.json")), "--clear-history")
        check(status == 0, "--clear-history: %d %s" % (status, err))
        guard.wait("the arm after the clearing", lambda: guard.count(ARM) >= 1)
        guard.wait("the alarm pins off", lambda: "SetDIO InData=%d" % (0x01100000 | 0x02) in guard.log())
        check(guard.stop() == 0, "status after Ctrl+C")
        check(guard.entries()[-4:] == ["no_arm", "cleared", "arm", "stop"], "history %s" % guard.entries())
    except Failed as e:
        raise Failed("%s\n%s" % (e, guard.describe()))
    finally:
        guard.kill()


FAN_30_MANUAL = "SetValue InPack.Id=52 InPack.Value1=70 InPack.Value2=1682979880"
FAN_31_MANUAL = "SetValue InPack.Id=53 InPack.Value1=70 InPack.Value2=0"
FAN_30_BACK = "SetValue InPack.Id=48 InPack.Value1=1177689620 InPack.Value2=1682979880"
FAN_31_BACK = "SetValue InPack.Id=49 InPack.Value1=80 InPack.Value2=0"


def fail_safe_config():
    return config(
        fail_safe={"sensors": ["CPU Temperature"], "fans": ["CPU Smart FAN", "0x31"], "duty": 70, "stale": "500ms",
                   "critical": 85, "healthy": "1s"},
        alarms=[{"pin": 1, "when": "fail_safe", "on_delay": "300ms", "off_delay": "600ms"},
                {"pin": 5, "when": "fail_safe", "on_delay": "1m"}])


def case_fail_safe_fans_and_outputs():
    """Unreadable: Manual at the duty within S; healthy for H: each fan's own values; pin 1 with its delays."""
    guard = Guard("fail-safe", fail_safe_config()).start()
    try:
        guard.wait("the arm", lambda: guard.count(ARM) >= 1)
        guard.wait_calls(RELOAD, 2)
        began = time.time()
        guard.control("value 0x10 45 0 1")
        guard.wait("the fans at 70%", lambda: FAN_30_MANUAL in guard.log() and FAN_31_MANUAL in guard.log())
        guard.wait("event 110", lambda: guard.event(110) is not None)
        on = guard.event(110)[0]
        check(on - began <= 0.5 + 0.6, "fail-safe %.2f s after the sensor became unreadable" % (on - began))
        guard.wait("pin 1 on", lambda: guard.event(117) is not None)
        check(guard.event(117)[0] - on >= 0.3, "pin 1 on %.3f s after fail-safe" % (guard.event(117)[0] - on))
        # Pin 1 on, pin 2 kept: every write the guard made keeps pin 2 and never sets pin 5.
        check("SetDIO InData=%d" % (0x01100000 | 0x03) in guard.log(), "pin 1 not written with pin 2 kept")
        healed = time.time()
        guard.control("value 0x10 45 0 0")
        guard.wait("the fans restored", lambda: FAN_30_BACK in guard.log() and FAN_31_BACK in guard.log())
        # The fans are restored first, and only then is the end of fail-safe reported.
        guard.wait("event 111", lambda: guard.event(111) is not None)
        off = guard.event(111)[0]
        check(off - healed >= 1.0, "restored %.2f s after the sensor healed" % (off - healed))
        guard.wait("pin 1 off", lambda: guard.event(118) is not None)
        check(guard.event(118)[0] - off >= 0.6, "pin 1 off %.3f s after fail-safe" % (guard.event(118)[0] - off))
        writes = [l for l in guard.log() if l.startswith("SetDIO InData=") and l != "SetDIO InData=0"]
        check(all(int(l.split("=")[1]) & 0x12 == 0x02 for l in writes), "a write changed another pin: %s" % writes)
        check(guard.stop() == 0, "status after Ctrl+C")
    except Failed as e:
        raise Failed("%s\n%s" % (e, guard.describe()))
    finally:
        guard.kill()


def case_the_operator_beside_the_guard():
    """A fan set and an owned pin switched by an operator during fail-safe; the watchdog armed again."""
    guard = Guard("operator", fail_safe_config()).start()
    try:
        guard.wait("the arm", lambda: guard.count(ARM) >= 1)
        # The guard arms again in place of a reload once per half count,
        # so a Stop from the console lasts no longer than that.
        guard.wait("the watchdog armed again", lambda: guard.count(ARM) >= 2, 5)
        guard.control("value 0x10 45 0 1")
        guard.wait("fail-safe", lambda: FAN_30_MANUAL in guard.log())
        guard.wait("pin 1 on", lambda: guard.event(117) is not None)
        # The operator: fan 0x30 to a curve of their own, pin 1 off.
        guard.control("value 0x30 0x11223344 0x55667788 0")
        guard.control("dio 8 8 in=0x05 out=0x02")
        # The switch is reported first, then set back in the same step.
        guard.wait("event 113", lambda: guard.event(113) is not None)
        guard.wait("pin 1 set back", lambda: guard.log().count("SetDIO InData=%d" % (0x01100000 | 0x03)) >= 2)
        guard.control("value 0x10 45 0 0")
        guard.wait("fail-safe over", lambda: guard.event(111) is not None)
        check(FAN_31_BACK in guard.log(), "fan 0x31 not restored")
        check(not any(l.startswith("SetValue InPack.Id=48 ") for l in guard.log()),
              "the operator's setting of fan 0x30 was overwritten")
        check(guard.event(112) is not None and "CPU Smart FAN" in guard.event(112)[3], "event 112 not reported")
        check(guard.stop() == 0, "status after Ctrl+C")
    except Failed as e:
        raise Failed("%s\n%s" % (e, guard.describe()))
    finally:
        guard.kill()


def case_stopping():
    """Ctrl+C: disarmed, fans restored, outputs released; keep_armed leaves it armed; a board that stays lost is written down."""
    guard = Guard("stop", fail_safe_config()).start()
    try:
        guard.wait("the arm", lambda: guard.count(ARM) >= 1)
        guard.control("value 0x10 45 0 1")
        guard.wait("pin 1 on", lambda: guard.event(117) is not None)
        check(guard.stop() == 0, "status after Ctrl+C")
        tail = guard.log()[-12:]
        for call in (DISARM, FAN_30_BACK, FAN_31_BACK, "SetDIO InData=%d" % (0x01100000 | 0x02)):
            check(call in tail, "%s missing at the stop: %s" % (call, tail))
        check(guard.entries()[-1] == "stop", "history %s" % guard.entries())
    except Failed as e:
        raise Failed("%s\n%s" % (e, guard.describe()))
    finally:
        guard.kill()

    keep = config()
    keep["watchdog"]["keep_armed"] = True
    guard = Guard("keep-armed", keep).start()
    try:
        guard.wait_calls(RELOAD, 2)
        check(guard.stop() == 0, "status after Ctrl+C")
        check(guard.count(DISARM) == 0, "disarmed despite keep_armed")
        check("left armed" in guard.history()[-1]["reason"], "history %s" % guard.history()[-1])
    except Failed as e:
        raise Failed("%s\n%s" % (e, guard.describe()))
    finally:
        guard.kill()

    guard = Guard("stop-while-lost", config(checks={"board": {"interval": "100ms", "grace": "2s"}})).start()
    try:
        guard.wait_calls(RELOAD, 2)
        guard.control("server down")
        guard.wait("the loss", lambda: guard.event(114) is not None)
        check(guard.stop() == 0, "status after Ctrl+C")
        check(guard.count(DISARM) == 0, "disarmed a lost board?")
        last = guard.history()[-1]
        check(last["entry"] == "stop_incomplete" and
              last["reason"] == "stopped while the board did not answer: the watchdog is still armed",
              "history ends %s" % last)
        check(guard.event(109) is not None, "event 109 not reported")
    except Failed as e:
        raise Failed("%s\n%s" % (e, guard.describe()))
    finally:
        guard.kill()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def scrape(port):
    import urllib.request
    with urllib.request.urlopen("http://127.0.0.1:%d/metrics" % port, timeout=10) as answer:
        return answer.read().decode()


def case_serve_with_the_guard():
    """serve --guard: one process, one connection; qorv_guard_* series beside the board's."""
    port = free_port()
    c = fail_safe_config()
    c["checks"]["sensors"] = [{"sensor": "CPU Temperature", "max_age": "300ms", "interval": "100ms", "grace": "5s"}]
    guard = Guard("serve", c)
    guard.start(command=["serve", "--listen", "127.0.0.1:%d" % port, "--guard", winpath(guard.file("config.json"))])
    try:
        guard.wait("the arm", lambda: guard.count(ARM) >= 1)
        guard.wait_calls(RELOAD, 2)
        text = scrape(port)
        for line in ("qorv_up 1", 'qorv_guard_check_state{check="board"} 0',
                     'qorv_guard_check_state{check="sensor CPU Temperature"} 0', "qorv_guard_fail_safe_active 0",
                     "qorv_guard_watchdog_armed 1", "qorv_guard_resets 0"):
            check(line in text.splitlines(), "the scrape lacks %r:\n%s" % (line, text))
        # Scrapes back to back: the guard's reloads go on between them.
        hammering = threading.Event()
        hammering.set()

        def hammer():
            while hammering.is_set():
                scrape(port)

        scrapers = [threading.Thread(target=hammer, daemon=True) for _ in range(4)]
        for t in scrapers:
            t.start()
        try:
            guard.wait_calls(RELOAD, 4, 10)
        finally:
            hammering.clear()
            for t in scrapers:
                t.join()
        guard.control("value 0x10 45 0 1")
        guard.wait("fail-safe", lambda: FAN_30_MANUAL in guard.log())
        guard.wait("the series to show it", lambda: "qorv_guard_fail_safe_active 1" in scrape(port).splitlines())
        text = scrape(port)
        check('qorv_guard_check_state{check="sensor CPU Temperature"} 1' in text, "the failing check:\n" + text)
        check("qorv_guard_reloads_total " in text, "no reload counter")
        check(guard.stop() == 0, "status after Ctrl+C")
        check(DISARM in guard.log()[-12:], "not disarmed at the stop")
        check(FAN_30_BACK in guard.log(), "fans not restored at the stop")
    except Failed as e:
        raise Failed("%s\n%s" % (e, guard.describe()))
    finally:
        guard.kill()


BAD_FILES = [
    ('{"watchdog": {"count": 3, "reload_every": "300ms"}, "history": {"path": "h"}, "colour": 1}', "/colour: unknown key"),
    ('{"watchdog": {"count": 3, "reload_every": 300}, "history": {"path": "h"}}',
     "/watchdog/reload_every: expected a time with its unit"),
    ('{"watchdog": {"count": 3, "reload_every": "300ms"}, "history": {"path": "h"},\n "checks": {"ports": [{"port": "80"}]}}',
     "/checks/ports/0/port: expected a whole number, found a string"),
    ('{"watchdog": {"count": 3, "reload_every": "300ms"}, "history": {"path": "h"},\n "alarms": [{"pin": 2}]}',
     '/alarms/0: missing key "when"'),
    ('{"watchdog": {"count": 3,\n  "reload_every": "300ms",}}', "line 2, column 27: not JSON"),
    ('{"watchdog": {"count": 3, "reload_every": "3s"}, "history": {"path": "h"}}',
     "reload_every 3s is not below the watchdog's count of 3 seconds"),
    ('{"watchdog": {"count": 3, "reload_every": "1s"}, "history": {"path": "h"},\n "checks": {"board": {"grace": "3s"}}}',
     "the board check's grace of 3s is not below the watchdog's count of 3 seconds"),
]


def case_bad_configurations():
    """Each bad file: its place named, status 2; nothing armed, nothing written."""
    for i, (text, expected) in enumerate(BAD_FILES):
        guard = Guard("bad-%d" % i, {})
        guard.write("config.json", text.replace('"h"', json.dumps(winpath(guard.file("history.log")))))
        for extra in ([], ["--check"]):
            status, out, err = guard.qorvctl("guard", "--config", winpath(guard.file("config.json")), *extra)
            check(status == 2, "%s %s: status %d\n%s" % (text, extra, status, err))
            check(expected in err, "%s %s: stderr %r lacks %r" % (text, extra, err, expected))
            check(not any(l.startswith("SetWDT Pack.ID=0") or l.startswith("SetValue") or
                          (l.startswith("SetDIO") and l != "SetDIO InData=0") for l in guard.log()),
                  "%s: the board was changed: %s" % (text, guard.log()))
            check(not os.path.exists(guard.file("history.log")), "%s: a history was written" % text)


def case_check_prints_the_plan():
    guard = Guard("check", fail_safe_config())
    status, out, err = guard.qorvctl("guard", "--config", winpath(guard.file("config.json")), "--check")
    check(status == 0, "status %d %s" % (status, err))
    for line in ("watchdog: arm for 3 seconds, reload every 300ms while every check passes",
                 "check board: every 100ms, grace 800ms",
                 "output pin 1: fail_safe, on after 300ms, off after 600ms"):
        check(line in out, "the plan lacks %r:\n%s" % (line, out))
    check(not os.path.exists(guard.file("history.log")), "--check wrote a history")


CASES = [(name[5:], f) for name, f in sorted(globals().items()) if name.startswith("case_")]


def main():
    os.makedirs(WORK, exist_ok=True)
    passed = failed = 0
    for name, case in CASES:
        if ONLY and name not in ONLY:
            continue
        began = time.time()
        try:
            case()
            passed += 1
            print("[guard] PASS %s (%.1f s)" % (name, time.time() - began), flush=True)
        except Exception as e:  # noqa: BLE001: every failure is reported with its case
            failed += 1
            print("[guard] FAIL %s (%.1f s): %s" % (name, time.time() - began, e), flush=True)
            if not isinstance(e, Failed):
                traceback.print_exc()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
