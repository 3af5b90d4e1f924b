# SPDX-License-Identifier: MIT
"""The scenarios of linprobe-check and the cases of the table that tests
pick by name, from scenarios.json beside this file (the JavaScript tests
require the same file): SCENARIO[what a test wants] is a checker
scenario's name, CASES[...] a case's "KIND NAME" or a list of them."""
import json
import os

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "scenarios.json"),
          encoding="utf-8") as _file:
    _NAMES = json.load(_file)
SCENARIO = _NAMES["checker"]
CASES = _NAMES["cases"]
