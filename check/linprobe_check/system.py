# SPDX-License-Identifier: MIT
"""The program's processes.  Each run of the program checked has a
process group of its own (a job object on Windows), so that everything
it starts, a shell wrapper's child or a forked grandchild, ends with it.
Everything that differs between systems is in this module."""
import contextlib
import os
import re
import signal
import subprocess
import sys
import time

from . import CheckError


# Variables that change how a program buffers or encodes its standard
# streams: with them the verdict would depend on the grader's machine.
UNSETTLING = ("PYTHONUNBUFFERED", "PYTHONIOENCODING", "PYTHONUTF8", "PYTHONLEGACYWINDOWSSTDIO",
              "_STDBUF_I", "_STDBUF_O", "_STDBUF_E",
              "JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS")


def program_environment():
    """The checker's environment without what changes a program's buffering."""
    env = {name: value for name, value in os.environ.items() if name not in UNSETTLING}
    if "LD_PRELOAD" in env:  # stdbuf(1) preloads its library to change the buffering
        kept = [part for part in re.split(r"[ :]", env["LD_PRELOAD"])
                if part and "libstdbuf" not in part]
        if kept:
            env["LD_PRELOAD"] = ":".join(kept)
        else:
            del env["LD_PRELOAD"]
    return env


if os.name == "nt":
    import ctypes
    from ctypes import wintypes

    class _IoCounters(ctypes.Structure):
        _fields_ = [(name, ctypes.c_ulonglong) for name in (
            "ReadOperationCount", "WriteOperationCount", "OtherOperationCount",
            "ReadTransferCount", "WriteTransferCount", "OtherTransferCount")]

    class _BasicLimits(ctypes.Structure):
        _fields_ = [("PerProcessUserTimeLimit", ctypes.c_int64),
                    ("PerJobUserTimeLimit", ctypes.c_int64),
                    ("LimitFlags", wintypes.DWORD),
                    ("MinimumWorkingSetSize", ctypes.c_size_t),
                    ("MaximumWorkingSetSize", ctypes.c_size_t),
                    ("ActiveProcessLimit", wintypes.DWORD),
                    ("Affinity", ctypes.c_size_t),
                    ("PriorityClass", wintypes.DWORD),
                    ("SchedulingClass", wintypes.DWORD)]

    class _ExtendedLimits(ctypes.Structure):
        _fields_ = [("BasicLimitInformation", _BasicLimits),
                    ("IoInfo", _IoCounters),
                    ("ProcessMemoryLimit", ctypes.c_size_t),
                    ("JobMemoryLimit", ctypes.c_size_t),
                    ("PeakProcessMemoryUsed", ctypes.c_size_t),
                    ("PeakJobMemoryUsed", ctypes.c_size_t)]

    class _Accounting(ctypes.Structure):
        _fields_ = [("TotalUserTime", ctypes.c_int64), ("TotalKernelTime", ctypes.c_int64),
                    ("ThisPeriodTotalUserTime", ctypes.c_int64),
                    ("ThisPeriodTotalKernelTime", ctypes.c_int64),
                    ("TotalPageFaultCount", wintypes.DWORD), ("TotalProcesses", wintypes.DWORD),
                    ("ActiveProcesses", wintypes.DWORD),
                    ("TotalTerminatedProcesses", wintypes.DWORD)]

    _kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
    _kernel32.CreateJobObjectW.restype = wintypes.HANDLE
    _kernel32.CreateJobObjectW.argtypes = [ctypes.c_void_p, wintypes.LPCWSTR]
    _kernel32.SetInformationJobObject.argtypes = [wintypes.HANDLE, ctypes.c_int,
                                                  ctypes.c_void_p, wintypes.DWORD]
    _kernel32.QueryInformationJobObject.argtypes = [wintypes.HANDLE, ctypes.c_int,
                                                    ctypes.c_void_p, wintypes.DWORD,
                                                    ctypes.c_void_p]
    _kernel32.AssignProcessToJobObject.argtypes = [wintypes.HANDLE, wintypes.HANDLE]
    _kernel32.TerminateJobObject.argtypes = [wintypes.HANDLE, wintypes.UINT]
    _kernel32.CloseHandle.argtypes = [wintypes.HANDLE]
    _ntdll = ctypes.WinDLL("ntdll")
    _ntdll.NtResumeProcess.argtypes = [wintypes.HANDLE]
    _JOB_EXTENDED_LIMITS, _JOB_ACCOUNTING = 9, 1
    _KILL_ON_JOB_CLOSE = 0x2000
    _CREATE_SUSPENDED, _CREATE_NEW_PROCESS_GROUP = 0x4, 0x200

    class Group:
        """A job object that holds the program and all it starts; closing
        the job's last handle ends them all, the checker's end included."""

        def __init__(self, command, **pipes):
            self.job = _kernel32.CreateJobObjectW(None, None)
            if not self.job:
                raise OSError(ctypes.get_last_error(), "cannot create a job object")
            limits = _ExtendedLimits()
            limits.BasicLimitInformation.LimitFlags = _KILL_ON_JOB_CLOSE
            _kernel32.SetInformationJobObject(self.job, _JOB_EXTENDED_LIMITS,
                                              ctypes.byref(limits), ctypes.sizeof(limits))
            # Started suspended and let go once in the job, so that nothing
            # it starts can escape before.
            try:
                self.process = subprocess.Popen(
                    command, env=program_environment(), bufsize=0,
                    creationflags=_CREATE_SUSPENDED | _CREATE_NEW_PROCESS_GROUP, **pipes)
            except OSError:
                _kernel32.CloseHandle(self.job)
                raise
            handle = wintypes.HANDLE(int(self.process._handle))
            if not _kernel32.AssignProcessToJobObject(self.job, handle):
                error = ctypes.get_last_error()
                self.process.kill()
                self.end()
                raise OSError(error, "cannot place the program in a job object")
            _ntdll.NtResumeProcess(handle)

        def wait_for_exit(self):
            return self.process.wait()

        def end(self):
            if self.job:
                _kernel32.TerminateJobObject(self.job, 1)
                _kernel32.CloseHandle(self.job)
                self.job = None

        def cpu_seconds(self):
            counts = _Accounting()
            if not _kernel32.QueryInformationJobObject(self.job, _JOB_ACCOUNTING,
                                                       ctypes.byref(counts),
                                                       ctypes.sizeof(counts), None):
                return None
            return (counts.TotalUserTime + counts.TotalKernelTime) / 1e7

        def waits_for_input(self):
            return None  # Windows does not show what a process waits for

        def running(self):
            return []

    CONFINED = []

    def adopt_orphans():
        pass  # the job object holds every descendant already

    class Confinement:
        def __init__(self, name):
            raise CheckError("--user %s: a hand-in runs as another user on Linux only" % name)
else:
    import ctypes
    import pwd
    TICKS = os.sysconf("SC_CLK_TCK") if hasattr(os, "sysconf") else 100
    _PR_SET_CHILD_SUBREAPER = 36
    SUBREAPER = []  # [True] once the checker adopts its orphaned descendants

    def adopt_orphans():
        """Linux: every descendant whose parent ends, a grandchild that left
        its session with setsid() among them, becomes the checker's child,
        so that end_descendants() can end it.  Elsewhere nothing changes."""
        if not sys.platform.startswith("linux") or SUBREAPER:
            return
        try:
            libc = ctypes.CDLL(None, use_errno=True)
            if libc.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0:
                SUBREAPER.append(True)
        except (OSError, AttributeError):
            pass

    _STATUS_FIELDS = re.compile(rb"^(State|PPid|Uid):[ \t]*(.*)$", re.M)

    def processes():
        """(pid, parent's pid, state, user ids) of every process, from /proc."""
        found = []
        try:
            names = os.listdir("/proc")
        except OSError:
            return found
        for name in names:
            if not name.isdigit():
                continue
            try:
                with open("/proc/%s/status" % name, "rb") as file:
                    fields = dict(_STATUS_FIELDS.findall(file.read()))
                found.append((int(name), int(fields[b"PPid"]), fields[b"State"][:1].decode(),
                              {int(uid) for uid in fields[b"Uid"].split()}))
            except (OSError, KeyError, ValueError):
                continue  # it ended while it was read
        return found

    def end_children(table):
        """Ends and reaps the checker's children in table, a processes() list;
        whether there were any."""
        me = os.getpid()
        children = [pid for pid, parent, _, _ in table if parent == me]
        for pid in children:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        for pid in children:
            with contextlib.suppress(ChildProcessError):
                os.waitpid(pid, 0)
        return bool(children)

    def end_descendants():
        """Ends and reaps the checker's children, until none is left.  Called
        once the program or build step run has been reaped, when every child
        left is a descendant that outlived its parent and was adopted."""
        while SUBREAPER and end_children(processes()):
            pass

    class Confinement:
        """The unprivileged user that a hand-in is built and run as (--user):
        a clean environment whose HOME is the build folder, and, after every
        run, every process of the user ended: a process of its own session
        escapes its process group, not its user."""

        def __init__(self, name):
            try:
                entry = pwd.getpwnam(name)
            except KeyError:
                raise CheckError("no such user: %s" % name) from None
            if entry.pw_uid == 0:
                raise CheckError("--user %s: the hand-in's user is not root" % name)
            if os.geteuid() != 0:
                raise CheckError("--user runs the hand-in as another user: the checker "
                                 "runs as root for that")
            self.name, self.uid, self.gid = name, entry.pw_uid, entry.pw_gid
            self.home = None  # the build folder, once it is made

        def options(self):
            """What subprocess.Popen takes to start a process as the user."""
            return dict(user=self.uid, group=self.gid, extra_groups=[], umask=0o077,
                        cwd=self.home)

        def environment(self):
            kept = {name: os.environ[name] for name in ("PATH", "LANG", "LC_ALL", "LC_CTYPE")
                    if name in os.environ}
            return dict(kept, HOME=self.home, TMPDIR=self.home, USER=self.name,
                        LOGNAME=self.name)

        def hand_over(self, tree):
            """Gives tree, made by the checker, to the user; links are not followed."""
            os.chown(tree, self.uid, self.gid, follow_symlinks=False)
            for top, folders, files in os.walk(tree):
                for name in folders + files:
                    os.chown(os.path.join(top, name), self.uid, self.gid,
                             follow_symlinks=False)

        def can_run(self, command):
            try:
                return subprocess.run(command, env=self.environment(), stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      timeout=60, **self.options()).returncode == 0
            except (OSError, subprocess.SubprocessError):
                return False
            finally:
                end_all_started()

        def running(self, table):
            return [pid for pid, _, state, uids in table if self.uid in uids and state != "Z"]

        def end_all(self, within=10):
            """Ends every process of the user; the ids of those that are left
            after within seconds, which is none unless the system is amiss.
            The shell's kill -1, run as the user, reaches them all at once,
            forks in flight included; a kill of each one found stands in
            where that shell cannot start.  Those that were adopted are
            reaped."""
            deadline = time.monotonic() + within
            while True:
                with contextlib.suppress(OSError, subprocess.SubprocessError):
                    subprocess.run(["/bin/sh", "-c", "kill -9 -1"], env={},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, timeout=within,
                                   **dict(self.options(), cwd="/"))
                table = processes()
                left = self.running(table)
                for pid in left:
                    with contextlib.suppress(OSError):
                        os.kill(pid, signal.SIGKILL)
                adopted = SUBREAPER and end_children(table)
                if not (left or adopted) or time.monotonic() > deadline:
                    return left
                time.sleep(0.02)

    CONFINED = []  # the Confinement of --user, where one is given

    class Group:
        """The program in a session and process group of its own."""

        def __init__(self, command, **pipes):
            confined = dict(env=CONFINED[0].environment(), **CONFINED[0].options()) \
                if CONFINED else dict(env=program_environment())
            self.process = subprocess.Popen(command, bufsize=0, start_new_session=True,
                                            **confined, **pipes)
            self.pipe = os.fstat(self.process.stdin.fileno()).st_ino
            self.ended = False

        def wait_for_exit(self):
            """Waits until the program exits, and leaves it unreaped, so that
            its process group cannot be taken by another process before
            end() has ended the group."""
            while True:
                try:
                    os.waitid(os.P_PID, self.process.pid, os.WEXITED | os.WNOWAIT)
                    return
                except InterruptedError:
                    continue
                except ChildProcessError:
                    return

        def end(self):
            if self.ended:
                return
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            self.process.wait()
            self.ended = True
            end_all_started()

        def members(self):
            """The /proc folders of the processes in the group (Linux)."""
            found = []
            try:
                names = os.listdir("/proc")
            except OSError:
                return None
            for name in names:
                if name.isdigit():
                    fields = read_stat("/proc/%s/stat" % name)
                    if fields and fields[2] == str(self.process.pid):
                        found.append(("/proc/" + name, fields))
            return found

        def running(self):
            """The ids of the group's processes that have not exited."""
            return [int(folder[6:]) for folder, fields in (self.members() or [])
                    if fields[0] != "Z"]

        def cpu_seconds(self):
            members = self.members()
            if not members:
                return None
            return sum(int(fields[11]) + int(fields[12]) for _, fields in members) / TICKS

        def waits_for_input(self):
            """Whether a thread of the group sleeps in a read of the pipe that
            feeds the program its input; None where /proc does not say."""
            members = self.members()
            if not members:
                return None
            for folder, _ in members:
                try:
                    if os.readlink(folder + "/fd/0") != "pipe:[%d]" % self.pipe:
                        continue
                    tasks = os.listdir(folder + "/task")
                except OSError:
                    continue
                for task in tasks:
                    place = "%s/task/%s/" % (folder, task)
                    fields = read_stat(place + "stat")
                    try:
                        with open(place + "wchan") as file:
                            waits_in = file.read().strip()
                    except OSError:
                        continue
                    if fields and fields[0] == "S" and "pipe" in waits_in:
                        return True
            return False


def end_all_started():
    """Ends what a program or a build step left running outside its process
    group: every process of the hand-in's user under --user, the checker's
    adopted descendants otherwise.  CheckError where some are left."""
    if os.name == "nt":
        return  # a job object ends them all
    if CONFINED:
        left = CONFINED[0].end_all()
        if left:
            raise CheckError("the processes %s of user %s are left running, and cannot be ended"
                             % (", ".join(map(str, left)), CONFINED[0].name))
    else:
        end_descendants()


def read_stat(path):
    """The fields of a /proc stat file after the command name, or None."""
    try:
        with open(path, "rb") as file:
            text = file.read()
    except OSError:
        return None
    return text[text.rfind(b")") + 1:].decode().split()
