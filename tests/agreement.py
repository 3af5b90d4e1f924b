#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The probe step, the probe limit and the dialogue's texts are written in
main.cpp, and again by each program that reads or predicts its output:
the page's reader (web/transcript.js), the checker (check/linprobe_check/rules.py)
and the tests' model of the dialogue (tests/dialogues.py), which stays a
reading of its own.  This checks that they all say the same; that the rest
of the page takes the texts from the reader; that the prose (the README,
HACKING.md, the manual pages, the Windows README) writes main.cpp's step,
and that the recipe for changing it names every file where it does; that
the README's dialogue and its checker report quote transcripts of the
tests' table; and that the scenarios and cases that tests pick by name
(tests/lib/scenarios.json, the hint lines of tests/check) exist.

usage: agreement.py [--node NODE]   (without node, transcript.js is skipped)
"""
import argparse
import ast
import importlib.machinery
import importlib.util
import json
import os
import re
import subprocess
import sys
import unittest

TESTS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TESTS)
NODE = None  # set from the command line

# Texts of main.cpp that the model leaves out: it has no memory to run short of.
NOT_MODELLED = {"Not enough memory for a table of ", " slots."}


def source(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as file:
        return file.read()


def pieces(texts, formats=False):
    """The texts cut at their line ends (and, with formats, at their %d, %s
    and %g), without the empty pieces."""
    cut = r"\n|%[dsg]" if formats else r"\n"
    return {piece for text in texts for piece in re.split(cut, text) if piece}


# ---- main.cpp

CPP_ESCAPES = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'"}
CPP_STRING = r'"((?:[^"\\\n]|\\.)*)"'


def cpp_string(body):
    def escape(match):
        if match.group(1) not in CPP_ESCAPES:
            raise ValueError("an escape this test does not read: \\" + match.group(1))
        return CPP_ESCAPES[match.group(1)]
    return re.sub(r"\\(.)", escape, body)


def cpp_constant(text, name):
    found = re.findall(r"constexpr int %s = (\d+);" % name, text)
    if len(found) != 1:
        raise ValueError("main.cpp defines %s %d times" % (name, len(found)))
    return int(found[0])


def program():
    """main.cpp's step, limit and texts: every literal it says, and the
    listing's separator."""
    text = source("main.cpp")
    said = re.findall(r"\bsay\(" + CPP_STRING + r"\)", text)
    said += re.findall(r"\bSeparator = " + CPP_STRING, text)
    return {"step": cpp_constant(text, "ProbeStep"), "limit": cpp_constant(text, "ProbeLimit"),
            "texts": pieces(cpp_string(body) for body in said)}


# ---- web/transcript.js

def strings_in(value):
    """The strings of a JSON value, however nested."""
    if isinstance(value, str):
        return [value]
    if isinstance(value, dict):
        value = list(value.values())
    if isinstance(value, list):
        return [text for item in value for text in strings_in(item)]
    return []


def reader():
    """What web/transcript.js exports: STEP, PROBE_LIMIT and TEXTS.  A text
    that holds the limit, as the abort's does, is cut there: the limit is
    compared on its own."""
    path = os.path.join(ROOT, "web", "transcript.js")
    script = ("const t = require(process.argv[1]);"
              "process.stdout.write(JSON.stringify({step: t.STEP, limit: t.PROBE_LIMIT,"
              " texts: t.TEXTS}));")
    exported = json.loads(subprocess.run([NODE, "-e", script, path], capture_output=True,
                                         check=True, text=True).stdout)
    texts = [piece for text in strings_in(exported["texts"])
             for piece in text.split(str(exported["limit"]))]
    return {"step": exported["step"], "limit": exported["limit"], "texts": pieces(texts)}


# ---- check/linprobe_check/rules.py

def checker():
    sys.path.insert(0, os.path.join(ROOT, "check"))
    from linprobe_check import rules, scenarios
    return {"step": rules.PROBE_STEP, "limit": rules.PROBE_LIMIT,
            "scenarios": [scenario.name for scenario in scenarios.all_scenarios(1)]}


# ---- tests/dialogues.py

def model():
    """The model's step and limit, and the texts it writes: the bytes in
    model() and in the functions of the model that it calls, and the
    module's bytes constants that they name."""
    sys.path.insert(0, TESTS)
    import dialogues  # pylint: disable=import-outside-toplevel
    tree = ast.parse(source("tests/dialogues.py"))
    functions = {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}
    texts, seen, todo = [], set(), ["model"]
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        for node in ast.walk(functions[name]):
            if isinstance(node, ast.Constant) and isinstance(node.value, bytes):
                texts.append(node.value)
            elif isinstance(node, ast.Name):
                if node.id in functions:
                    todo.append(node.id)
                elif isinstance(getattr(dialogues, node.id, None), bytes):
                    texts.append(getattr(dialogues, node.id))
    return {"step": dialogues.PROBE_STEP, "limit": dialogues.PROBE_LIMIT,
            "texts": pieces((text.decode("latin-1") for text in texts), formats=True)}


# ---- the rest of the page

def page_sources():
    """The page's scripts but the reader, and what the tests, the benchmark
    and the tools share of the dialogue, without their comments."""
    folders = {"web": (".js", ".cjs"), os.path.join("tools", "lib"): (".cjs",)}
    found = {}
    for folder, endings in folders.items():
        for name in sorted(os.listdir(os.path.join(ROOT, folder))):
            path = os.path.join(folder, name)
            if name.endswith(endings) and path != os.path.join("web", "transcript.js"):
                text = re.sub(r"/\*.*?\*/", "", source(path), flags=re.DOTALL)
                found[path] = re.sub(r"(^|\s)//.*", "", text)
    return found


# ---- the prose

PROSE = ["README.md", "HACKING.md", "man/linprobe.1.in", "man/linprobe-check.1.in",
         "packaging/README-windows.txt"]
# The step written out in words, its number the group; a space stands for
# any run of whitespace, a line end included.
STEP_IN_WORDS = [re.compile(pattern.replace(" ", r"\s+"), re.MULTILINE) for pattern in [
    r"\bin steps of (\d+)\b", r"\bsteps? by (\d+)\b", r"\bstep other than (\d+)\b",
    r"\bthe step \((\d+)\)", r"`ProbeStep` \((\d+)\)", r"\(h(?:ome)? \+ (\d+)k\)",
    r'\bh " \+ (\d+)" k\b', r"\b(\d+)\\fIk\\fP", r"\b(\d+)k\\\(S2", r"\b(\d+)k²",
    r"\bmultiples? of (\d+)\b", r"\bremainder modulo (\d+)\b", r"\bno factor with (\d+)\b",
    r"^\.IR M /(\d+)$", r"^\.IR h \+(\d+)$"]]


def steps_in_prose():
    """(file, line number, text, the step it writes) for each step written
    out in the prose."""
    found = []
    for path in PROSE:
        text = source(path)
        for pattern in STEP_IN_WORDS:
            for match in pattern.finditer(text):
                found.append((path, text.count("\n", 0, match.start()) + 1,
                              " ".join(match.group(0).split()), int(match.group(1))))
    return sorted(found)


def section(text, heading):
    """The section of a Markdown text under heading, up to the next one of
    its level or above."""
    level = heading.split(" ")[0]
    start = text.index("\n" + heading + "\n")
    ends = [text.find("\n" + "#" * depth + " ", start + 1) for depth in range(1, len(level) + 1)]
    ends = [end for end in ends if end != -1]
    return text[start:min(ends) if ends else len(text)]


def recipe_files():
    """The files that HACKING.md's recipe for changing the step names."""
    recipe = section(source("HACKING.md"), "### Changing the step")
    return {name for name in re.findall(r"`([^`\s]+)`", recipe)
            if os.path.isfile(os.path.join(ROOT, name))}


# ---- what tests pick by name

def names_tests_pick():
    with open(os.path.join(TESTS, "lib", "scenarios.json"), encoding="utf-8") as file:
        return json.load(file)


def table_cases():
    """The cases of tests/CMakeLists.txt as "KIND NAME", by tools/bless's
    own reading of the table, with their expected outputs."""
    loader = importlib.machinery.SourceFileLoader("bless", os.path.join(ROOT, "tools", "bless"))
    spec = importlib.util.spec_from_file_location("bless", loader.path, loader=loader)
    bless = importlib.util.module_from_spec(spec)
    loader.exec_module(bless)
    return {case.label.replace(".", " ", 1): case.path(".out")
            for case in bless.cases_of(bless.read_table())}


def hint_scenarios():
    """The scenarios that the hint lines of the learner programs name."""
    texts = source("tests/check/learner.cpp") + source("tests/check/learner.py")
    return set(re.findall(r"\bhint \S+ in (\S+):", texts))


def with_echo_removed(session):
    """A README session at the terminal as the program writes it: the answer
    typed after each prompt left out, and Ctrl-D's end of input the one line
    end that the program writes."""
    for prompt in ("Enter an INTEGER SIZE for your hash table (ex M=10): ",
                   "Enter a key word to insert: "):
        session = re.sub(re.escape(prompt) + r"(\S+)\n",
                         lambda typed, p=prompt: p + ("\n" if typed.group(1) == "^D" else ""),
                         session)
    return session


class Agreement(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = program()
        cls.others = {"check/linprobe_check/rules.py": checker(), "tests/dialogues.py": model()}
        if NODE:
            cls.others["web/transcript.js"] = reader()

    def test_step(self):
        for name, other in self.others.items():
            with self.subTest(name):
                self.assertEqual(other["step"], self.program["step"],
                                 "%s's step is not main.cpp's ProbeStep" % name)

    def test_limit(self):
        for name, other in self.others.items():
            with self.subTest(name):
                if other["limit"] is None:
                    self.skipTest("%s holds no probe limit" % name)
                self.assertEqual(other["limit"], self.program["limit"],
                                 "%s's limit is not main.cpp's ProbeLimit" % name)

    def test_the_model_writes_the_programs_texts(self):
        texts = self.others["tests/dialogues.py"]["texts"]
        self.assertEqual(sorted(texts - self.program["texts"]), [],
                         "texts of the model that main.cpp does not write")
        self.assertEqual(sorted(self.program["texts"] - NOT_MODELLED - texts), [],
                         "texts of main.cpp that the model does not write")

    def test_the_reader_knows_only_the_programs_texts(self):
        if "web/transcript.js" not in self.others:
            self.skipTest("no node: web/transcript.js is not read")
        texts = self.others["web/transcript.js"]["texts"]
        self.assertTrue(texts, "no texts read from web/transcript.js")
        self.assertEqual(sorted(texts - self.program["texts"]), [],
                         "texts of web/transcript.js that main.cpp does not write")


class Prose(unittest.TestCase):
    """What is written about the program in words agrees with it."""

    maxDiff = None  # every line that is wrong, not the first few

    def test_the_page_takes_the_programs_texts_from_the_reader(self):
        texts = [text for text in program()["texts"] if len(text.strip()) >= 10]
        for path, text in page_sources().items():
            with self.subTest(path):
                self.assertEqual([said for said in texts if said in text], [],
                                 "%s writes texts of main.cpp itself; take them from "
                                 "TEXTS of web/transcript.js" % path)

    def test_the_prose_writes_the_programs_step(self):
        step = program()["step"]
        found = steps_in_prose()
        self.assertTrue(found, "the prose never writes the step")
        other = ["%s:%d: %s" % (path, number, line.strip())
                 for path, number, line, written in found if written != step]
        self.assertEqual(other, [], "the step is %d in main.cpp" % step)

    def test_the_recipe_names_every_file_that_writes_the_step(self):
        named = recipe_files()
        writing = sorted({path for path, _, _, _ in steps_in_prose()})
        self.assertEqual([path for path in writing if path not in named], [],
                         "files that write the step, not named by HACKING.md's "
                         "\"Changing the step\"")

    def test_the_readme_dialogue_is_a_transcript_of_the_table(self):
        name = names_tests_pick()["cases"]["the dialogue of the README and the manual page"]
        readme = source("README.md")
        session = re.search(r"\n```\n\$ build/linprobe\n(.*?)\$\n```\n",
                            section(readme, "## The dialogue"), re.DOTALL)
        self.assertIsNotNone(session, "no session at the terminal in the README's dialogue")
        with open(table_cases()[name], encoding="utf-8", newline="") as file:
            self.assertEqual(with_echo_removed(session.group(1)), file.read(),
                             "README.md's dialogue is not %s" % name)

    def test_the_readme_report_quotes_its_example(self):
        report = section(source("README.md"), "## Checking a learner's program")
        heading = re.search(r"FAIL  example\.(\S+): line (\d+) differs", report)
        expected = re.search(r'expected: "(.*)\\n"', report)
        self.assertTrue(heading and expected, "no report of a differing line in the README")
        lines = source(os.path.join("examples", heading.group(1) + ".out")).split("\n")
        self.assertEqual(lines[int(heading.group(2)) - 1], expected.group(1))


class Names(unittest.TestCase):
    """The scenarios and cases that tests pick by name are there."""

    def test_the_scenarios_are_the_checkers(self):
        scenarios = checker()["scenarios"]
        for what, name in names_tests_pick()["checker"].items():
            with self.subTest(what):
                self.assertIn(name, scenarios, "tests/lib/scenarios.json: no such scenario")
        for name in sorted(hint_scenarios()):
            with self.subTest(hint_line=name):
                self.assertIn(name, scenarios, "a hint line of tests/check: no such scenario")

    def test_the_cases_are_the_tables(self):
        cases = table_cases()
        for what, names in names_tests_pick()["cases"].items():
            for name in names if isinstance(names, list) else [names]:
                with self.subTest(what, case=name):
                    self.assertIn(name, cases, "tests/lib/scenarios.json: no such case in "
                                  "tests/CMakeLists.txt")


def main():
    global NODE  # pylint: disable=global-statement
    parser = argparse.ArgumentParser()
    parser.add_argument("--node")
    args, rest = parser.parse_known_args()
    NODE = args.node
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
