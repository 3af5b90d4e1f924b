# SPDX-License-Identifier: MIT
"""Hand-ins built from their sources, once, for a check, a class run and
the autograder bundle: C++, C, Python, Java, a CMake project or a
Makefile."""
import contextlib
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import traceback

from . import CheckError
from .system import CONFINED, end_all_started


BUILD_LIMIT = 300  # seconds a hand-in's build may take
BUILD_LOG_LIMIT = 20000  # characters of a build's messages that a report shows
BUILD_LOG_KEPT = 1 << 20  # bytes of them that are read in; the rest only counted
LANGUAGES = {".cpp": "C++", ".cc": "C++", ".cxx": "C++", ".c++": "C++", ".c": "C",
             ".py": "Python", ".java": "Java"}
COMPILERS = {"C++": ("c++", "g++", "clang++"), "C": ("cc", "gcc", "clang"),
             "Java": ("javac",)}
MAKEFILES = ("GNUmakefile", "makefile", "Makefile")


class BuildFailure(Exception):
    """A hand-in that does not build, or holds no program that can be told apart."""

    def __init__(self, handin, reason, log=""):
        super().__init__(reason)
        self.handin, self.reason, self.log = handin, reason, log.rstrip("\n")

    def report(self):
        text = "%s %s" % (self.handin, self.reason)
        return text + (":\n" + self.log if self.log else "")

    def summary(self):
        """The compiler's first error, for a line of a table."""
        lines = [line.strip() for line in self.log.split("\n") if line.strip()]
        # The linker's own line says what is wrong; the driver's "ld returned
        # 1 exit status" after it says only that it failed.
        linker = ("multiple definition", "undefined reference", "undefined symbol")
        errors = [line for line in lines if "error" in line.lower()
                  and "ld returned" not in line and "linker command failed" not in line]
        errors += [line for line in lines if any(words in line for words in linker)]
        errors += [line for line in lines if "error" in line.lower()]
        return self.reason + (": " + (errors or lines)[0] if lines else "")


def compiler_for(language):
    for name in COMPILERS[language]:
        found = shutil.which(name)
        if found:
            return found
    raise CheckError("no %s compiler found (%s)" % (language, ", ".join(COMPILERS[language])))


def end_build(process):
    """Ends a build command and, as make and compilers have children of their
    own, everything it started."""
    try:
        if os.name == "posix":
            os.killpg(process.pid, signal.SIGKILL)
        else:
            process.kill()
    except (ProcessLookupError, PermissionError):
        pass  # it has ended already


def read_capped(stream, kept):
    """Reads stream to its end into kept, a list of chunks, keeping the first
    BUILD_LOG_KEPT bytes; the count of every byte read is the last item."""
    taken = 0
    while True:
        chunk = stream.read(65536)
        if not chunk:
            break
        kept.append(chunk[:max(0, BUILD_LOG_KEPT - taken)])
        taken += len(chunk)
    kept.append(taken)


def run_step(handin, command, folder):
    """Runs one build command in folder: its output, or BuildFailure where it fails."""
    confined = {}
    if CONFINED:
        confined = dict(CONFINED[0].options(), env=CONFINED[0].environment())
    try:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, start_new_session=os.name == "posix",
                                   **dict(confined, cwd=folder))
    except OSError as error:
        raise CheckError("cannot run %s: %s" % (command[0], error.strerror or error))
    kept = []
    reader = threading.Thread(target=read_capped, args=(process.stdout, kept), daemon=True)
    reader.start()
    try:
        process.wait(timeout=BUILD_LIMIT)
        timed_out = False
    except subprocess.TimeoutExpired:
        timed_out = True
    except BaseException:  # Ctrl-C or SIGTERM: the build ends with the check
        end_build(process)
        process.wait()
        end_all_started()
        raise
    # make and compilers have children of their own, which may hold the pipe.
    end_build(process)
    process.wait()
    end_all_started()
    reader.join(timeout=10)  # where one could not be ended (Windows), it is not waited for
    if not reader.is_alive():
        process.stdout.close()
    chunks = list(kept)
    length = chunks.pop() if chunks and isinstance(chunks[-1], int) else sum(map(len, chunks))
    text = capped_log(b"".join(chunks).decode("utf-8", "replace"), length)
    if timed_out:
        raise BuildFailure(handin, "did not build within %d s" % BUILD_LIMIT, text)
    if process.returncode != 0:
        raise BuildFailure(handin, "does not build", text or "%s ended with status %d"
                           % (os.path.basename(command[0]), process.returncode))
    return text


def capped_log(text, length):
    """What a build said, up to BUILD_LOG_LIMIT characters, and a line that
    says what was cut; length is how many bytes it said in all."""
    if len(text) <= BUILD_LOG_LIMIT and length <= BUILD_LOG_KEPT:
        return text
    shown = text[:text.rfind("\n", 0, BUILD_LOG_LIMIT) + 1 or BUILD_LOG_LIMIT]
    return shown + ("[the build's messages are cut here: %d bytes of %d are shown]\n"
                    % (len(shown.encode("utf-8", "replace")), length))


def local(path):
    """A file's name as an argument in its own folder: never taken for an option."""
    return os.path.join(os.curdir, os.path.basename(path))


def java_class(path):
    """The class that a Java source names with its package, and whether it has a main."""
    with open(path, encoding="utf-8", errors="replace") as file:
        source = file.read()
    package = re.search(r"^\s*package\s+([\w.]+)\s*;", source, re.M)
    public = re.search(r"\bpublic\s+(?:final\s+|abstract\s+)*class\s+(\w+)", source)
    name = public.group(1) if public else os.path.splitext(os.path.basename(path))[0]
    full = package.group(1) + "." + name if package else name
    return full, name, bool(re.search(r"\bstatic\s+(?:public\s+)?void\s+main\s*\(", source))


def build_java(handin, sources, folder):
    classes = os.path.join(folder, "classes")
    named = [java_class(source) for source in sources]
    if len(sources) == 1 and os.path.basename(sources[0]) != named[0][1] + ".java":
        # javac takes a public class only from a file of its name; a hand-in
        # named after its learner is compiled under its class's name.
        copy = os.path.join(folder, "source", named[0][1] + ".java")
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copyfile(sources[0], copy)
        if CONFINED:
            CONFINED[0].hand_over(os.path.dirname(copy))
        sources = [copy]
    command = [compiler_for("Java"), "-Xlint:all", "-d", classes] + [local(s) for s in sources]
    log = run_step(handin, command, os.path.dirname(sources[0]))
    mains = [full for full, _, has_main in named if has_main]
    if len(mains) != 1:
        raise BuildFailure(handin, "has %s class with a main method"
                           % ("no" if not mains else "more than one"))
    java = shutil.which("java")
    if not java:
        raise CheckError("no java found to run %s" % handin)
    return [java, "-cp", classes, mains[0]], command, log


def check_python(handin, source):
    """A Python hand-in is not built, but one that cannot be parsed does not build."""
    try:
        with open(source, "rb") as file:
            compile(file.read(), local(source), "exec", dont_inherit=True)
    except (SyntaxError, ValueError) as error:
        raise BuildFailure(handin, "does not build",
                           "".join(traceback.format_exception_only(type(error), error)))
    return [python_for_hand_ins(), "-B", os.path.abspath(source)]


def python_for_hand_ins():
    """The checker's own Python, or under --user the first Python that the
    user can run: the checker's may be in a home of root's."""
    if not CONFINED:
        return sys.executable
    system = shutil.which("python3", path=os.pathsep.join(("/usr/local/bin", "/usr/bin", "/bin")))
    for candidate in (sys.executable, system):
        if candidate and CONFINED[0].can_run([candidate, "-c", ""]):
            return candidate
    raise CheckError("no Python that user %s can run, for a Python hand-in" % CONFINED[0].name)


def build_sources(handin, sources, folder):
    """Builds the source files of one language: the command that runs the program,
    the build command, and what the compiler said."""
    languages = sorted({LANGUAGES[os.path.splitext(s)[1].lower()] for s in sources})
    if len(languages) > 1:
        raise BuildFailure(handin, "holds sources in %s: one language only"
                           % " and ".join(languages))
    language = languages[0]
    if language == "Python":
        mains = sources if len(sources) == 1 else [s for s in sources
                                                   if os.path.basename(s) == "main.py"]
        if len(mains) != 1:
            raise BuildFailure(handin, "holds several Python files and no main.py")
        program = check_python(handin, mains[0])
        return program, program, ""
    if language == "Java":
        return build_java(handin, sources, folder)
    program = os.path.join(folder, "program" + (".exe" if os.name == "nt" else ""))
    command = [compiler_for(language), "-O2", "-Wall", "-Wextra", "-o", program]
    command += [local(source) for source in sources] + (["-lm"] if language == "C" else [])
    return [program], command, run_step(handin, command, os.path.dirname(sources[0]))


def executables(tree):
    """Every program file under tree, with when it was last written."""
    found = {}
    for top, folders, files in os.walk(tree):
        folders[:] = [name for name in folders if name != "CMakeFiles"]
        for name in files:
            path = os.path.join(top, name)
            runs = name.endswith(".exe") if os.name == "nt" else os.access(path, os.X_OK)
            if runs and os.path.isfile(path) and not os.path.islink(path):
                found[path] = os.stat(path).st_mtime_ns
    return found


def one_program(handin, before, after):
    made = sorted(path for path, written in after.items() if before.get(path) != written)
    if not made:
        raise BuildFailure(handin, "builds no program")
    if len(made) > 1:
        raise BuildFailure(handin, "builds %d programs, and one is checked: %s"
                           % (len(made), ", ".join(os.path.basename(path) for path in made)))
    return [made[0]]


def build_cmake(handin, root, folder):
    tree = os.path.join(folder, "build")
    configure = [shutil.which("cmake") or "cmake", "-S", root, "-B", tree]
    log = run_step(handin, configure, folder)
    log += run_step(handin, [configure[0], "--build", tree], folder)
    return one_program(handin, {}, executables(tree)), configure, log


def build_make(handin, root, folder):
    # make builds beside its sources, so it builds in a copy of them; -B
    # remakes a program that the hand-in brought already built.
    copy = os.path.join(folder, "source")
    shutil.copytree(root, copy, symlinks=True)
    if CONFINED:
        CONFINED[0].hand_over(copy)
    before = executables(copy)
    command = [shutil.which("make") or "make", "-B"]
    log = run_step(handin, command, copy)
    return one_program(handin, before, executables(copy)), command, log


def unwrapped(folder):
    """folder, or the one folder it holds alone, as a folder packed up whole is."""
    while True:
        entries = [name for name in os.listdir(folder)
                   if not name.startswith(".") and name != "__MACOSX"]
        inner = os.path.join(folder, entries[0]) if len(entries) == 1 else None
        if inner is None or not os.path.isdir(inner) or os.path.islink(inner):
            return folder
        folder = inner


def buildable(folder, names):
    """The sources among the files called names in folder."""
    return [os.path.join(folder, name) for name in names
            if os.path.splitext(name)[1].lower() in LANGUAGES and not name.startswith(".")
            and os.path.isfile(os.path.join(folder, name))]


def build(handin, folder):
    """Builds the hand-in at path handin in folder: the program's command, the
    build command and what the build said.  The hand-in itself is left as it is."""
    shown = os.path.basename(os.path.normpath(handin))
    try:
        if os.path.isfile(handin):
            path = os.path.abspath(handin)
            names, sources = [], buildable(os.path.dirname(path), [os.path.basename(path)])
        elif os.path.isdir(handin):
            root = unwrapped(os.path.abspath(handin))
            names = sorted(os.listdir(root))
            sources = buildable(root, names)
        else:
            raise CheckError("no such hand-in: %s" % handin)
        if "CMakeLists.txt" in names:
            return build_cmake(shown, root, folder)
        if any(name in names for name in MAKEFILES):
            return build_make(shown, root, folder)
        if not sources:
            raise BuildFailure(shown, "holds no program that linprobe-check can build: a C++ "
                               "(.cpp, .cc, .cxx), C (.c), Python (.py) or Java (.java) "
                               "source, or a folder with them, a Makefile or a CMakeLists.txt")
        return build_sources(shown, sources, folder)
    except OSError as error:
        raise CheckError("cannot build %s: %s" % (handin, error.strerror or error))


@contextlib.contextmanager
def build_folder(given):
    """Where a hand-in is built: the folder given, kept, or a temporary one.
    Under --user it is the user's, and the user's home."""
    if given:
        os.makedirs(given, exist_ok=True)
        made = contextlib.nullcontext(os.path.abspath(given))
    else:
        made = tempfile.TemporaryDirectory(prefix="linprobe-check-")
    with made as folder:
        if CONFINED:
            CONFINED[0].hand_over(folder)
            CONFINED[0].home = folder
        yield folder


def build_report(program, command, log):
    """How a hand-in was built, and the compiler's warnings: its report's first lines."""
    text = ("runs as: " if command == program else "built with: ") + shlex.join(command)
    return text + ("\n" + log.rstrip("\n") if log else "")
