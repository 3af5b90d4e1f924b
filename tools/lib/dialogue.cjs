// SPDX-License-Identifier: MIT
// The dialogue's fixed texts for the JavaScript tests and benchmark, taken
// from the page's transcript reader, which holds them for the page
// (tests/lib/dialogue.py holds the same for the Python ones).
"use strict";
const { TEXTS } = require("../../web/transcript.js");

module.exports = {
  TITLE: TEXTS.TITLE + "\n",
  SIZE_PROMPT: TEXTS.SIZE_PROMPT,
  WORD_PROMPT: TEXTS.WORD_PROMPT, // after an empty line
};
