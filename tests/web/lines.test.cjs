// SPDX-License-Identifier: MIT
// The screen's side of the program's output, without a page: what the
// terminal is handed for a table of outputs, each written whole, in 7-byte
// pieces and byte by byte, since a line that comes in one write and one
// cut across writes take different ways through ScreenLines.  The fold on
// a real terminal is tested in tests/web/web_page.cjs.
//   node --test tests/web/lines.test.cjs
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { ScreenLines, foldMarker, LONGEST_WHOLE } = require("../../web/lines.js");

const COLUMNS = 80;

// What the terminal is handed for output written in pieces of size bytes
// (all of it at once when size is 0), the line so far shown at the end.
function shown(output, size) {
  const handed = [];
  const lines = new ScreenLines((bytes) => handed.push(Buffer.from(bytes)), COLUMNS);
  const bytes = new Uint8Array(Buffer.from(output, "latin1"));
  const step = size || bytes.length || 1;
  for (let at = 0; at < bytes.length; at += step) lines.write(bytes.subarray(at, at + step));
  lines.showLine();
  return Buffer.concat(handed).toString("latin1");
}

const utf8 = (text) => Buffer.from(text, "utf8").toString("latin1");
const letters = (count) => "abcdefghij".repeat(Math.ceil(count / 10)).slice(0, count);

const CASES = [
  ["short plain lines", "Enter a key word to insert: \nstoring cat at location 3\n", null],
  ["a listing line longer than a row, shown whole", letters(5000) + "\n" + "Table load factor = 0.9\n", null],
  ["a line of exactly the longest shown whole", letters(LONGEST_WHOLE) + "\nnext\n", null],
  ["a line one byte longer, folded to a row and the marker",
    letters(LONGEST_WHOLE + 1) + "\nnext\n",
    letters(COLUMNS) + utf8(foldMarker(LONGEST_WHOLE + 1 - COLUMNS)) + "\nnext\n"],
  ["two-byte letters folded by characters, not bytes",
    utf8("é".repeat(30000)) + "\n",
    utf8("é".repeat(COLUMNS) + foldMarker(60000 - 2 * COLUMNS)) + "\n"],
  ["two-byte letters and a Tab shown as they are", utf8("café\tdé\n"), null],
  ["C0 codes and DEL shown, not obeyed, among plain lines",
    "plain\nbell\x07 and \x1b[2J\x7f\nplain again\n",
    "plain\nbell^G and ^[[2J^?\nplain again\n"],
  ["a C1 code shown, a C2 of a letter kept",
    utf8("x\u0085y ñ\n") + "after\n",
    "x<U+0085>y " + utf8("ñ") + "\nafter\n"],
  ["a prompt with no newline, shown whole at the end", "Enter a key word to insert: " + letters(200), null],
];

for (const [what, output, expected] of CASES) {
  test(`${what}: the same whole, in pieces and byte by byte`, () => {
    const wanted = expected === null ? output : expected;
    for (const size of [0, 7, 1]) assert.equal(shown(output, size), wanted, `in pieces of ${size || "all"}`);
  });
}

test("a run of plain whole lines after a folded line starts each line afresh", () => {
  const output = letters(LONGEST_WHOLE + 10) + "\n" + "cat\n".repeat(3) + letters(90) + "\n";
  const wanted = letters(COLUMNS) + utf8(foldMarker(LONGEST_WHOLE + 10 - COLUMNS)) + "\n" + "cat\n".repeat(3) + letters(90) + "\n";
  for (const size of [0, 7, 4096]) assert.equal(shown(output, size), wanted, `in pieces of ${size || "all"}`);
});
