#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The probe step, the probe limit and the dialogue's texts are written in
main.cpp, and again by each program that reads or predicts its output:
the page's reader (web/transcript.js), the checker (check/linprobe-check.py)
and the tests' model of the dialogue (tests/dialogues.py), which stays a
reading of its own.  This checks that they all say the same.

usage: agreement.py [--node NODE]   (without node, transcript.js is skipped)
"""
import argparse
import ast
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


# ---- check/linprobe-check.py

def checker():
    spec = importlib.util.spec_from_file_location(
        "linprobe_check", os.path.join(ROOT, "check", "linprobe-check.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return {"step": module.PROBE_STEP, "limit": module.PROBE_LIMIT}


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


class Agreement(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = program()
        cls.others = {"check/linprobe-check.py": checker(), "tests/dialogues.py": model()}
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


def main():
    global NODE  # pylint: disable=global-statement
    parser = argparse.ArgumentParser()
    parser.add_argument("--node")
    args, rest = parser.parse_known_args()
    NODE = args.node
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
