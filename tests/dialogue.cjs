// SPDX-License-Identifier: MIT
// The dialogue's fixed texts, as the program writes them, for the JavaScript
// tests and benchmark (tests/lib/dialogue.py holds the same for the Python ones).
"use strict";
module.exports = {
  TITLE: "Hash Table - Linear Probing (Practice - solved)\n",
  SIZE_PROMPT: "Enter an INTEGER SIZE for your hash table (ex M=10): ",
  WORD_PROMPT: "Enter a key word to insert: ", // after an empty line
};
