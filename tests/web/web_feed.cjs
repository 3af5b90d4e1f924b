// SPDX-License-Identifier: MIT
// The writer before the page's terminal, on the real terminal in a headless
// browser: bursts that overfill the scrollback are written twice from the
// same reset terminal, once with the writer dropping the rows that the
// scrollback would not keep and once with every byte handed over, and the
// buffers must come out the same, row by row (text, wrapping, the cursor),
// while the first was handed far less.  (One page for both: a second tab
// in the background would have its timers slowed down.)  Long lines that wrap, double-width letters at a
// row's end, Tabs, lines shorter than a row, a burst that ends in the
// middle of a line and one the writer's timer cuts in the middle of a
// letter, attributes set and reset, and a resize between bursts.
//
// usage: LINPROBE_PAGE=PAGE [LINPROBE_ENGINE=firefox] node --test tests/web/web_feed.cjs
// NODE_PATH names the node_modules folder with playwright-core and
// puppeteer-core; the browsers are $CHROMIUM and $FIREFOX, or on PATH.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const path = require("path");
const { launch, launchFirefox } = require("../../tools/lib/browser.cjs");
const { Session } = require("../lib/session.cjs");

const root = path.join(__dirname, "..", "..");
const pagePath = process.env.LINPROBE_PAGE || path.join(root, "build-web", "linprobe.html");
const engine = process.env.LINPROBE_ENGINE || "chromium";
const pageUrl = "file://" + path.resolve(pagePath);

let browser;
let session;
let size;
before(async () => {
  browser = engine === "chromium" ? await launch() : await launchFirefox();
  const context = engine === "chromium" ? await browser.newContext() : browser;
  session = await Session.open(context, pageUrl, engine);
  await session.driver.evaluate(() => window.linprobePage.countHanded());
  size = await session.driver.evaluate(() => window.linprobePage.terminalSize());
});
after(() => browser && browser.close());

// Writes a burst into the page's writer, in steps (see feedBurst in
// tools/lib/page_hooks.cjs) made in the page: the same in both, from a
// seeded generator.  Each burst has some 25000 rows or more, past the
// 20000 of the scrollback and a screen.
function writeBurst(name) {
  let seed = 12345;
  const random = (below) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return Math.floor((seed / 2147483648) * below);
  };
  const [columns, rows] = window.linprobePage.terminalSize();
  const letters = (count) => Array.from({ length: count }, (_, i) => "abcdefghij"[(i + count) % 10]).join("");
  const lines = (count, make) => Array.from({ length: count }, (_, i) => make(i)).join("\n") + "\n";
  const steps = (() => {
  switch (name) {
    case "long lines that wrap":
      return [lines(9000, () => letters(random(6 * columns)))];
    case "lines shorter than a row":
      return [lines(30000, (i) => String(i % 97))];
    case "double-width letters, some at a row's end":
      return [lines(32000, (i) => letters(columns - 1 - (i % 3)) + "漢字かな".repeat(random(20)) + letters(random(9)))];
    case "Tabs":
      return [lines(26000, (i) => letters(i % 11) + "\t" + letters(random(30)) + "\t\tx")];
    case "accents and combining marks":
      return [lines(14000, () => "e\u0301".repeat(random(2 * columns)) + "é".repeat(random(columns)) + letters(random(columns)))];
    case "attributes set and reset, as the fold's marker":
      return [lines(16000, () => letters(random(3 * columns)) + "\x1b[7m … 123 more bytes \x1b[0m" + letters(random(9)))];
    case "a burst that ends in the middle of a line, and the next":
      return [lines(26000, (i) => letters(i % 50)) + "the first half of a line, ",
        { show: true }, "and its second half\n" + lines(26000, (i) => letters(i % 70))];
    case "the timer hands over in the middle of a letter":
      // Pieces of 5000 bytes cut letters of three; after each, a wait
      // longer than the writer holds a burst.
      return [{ text: lines(500, (i) => "漢".repeat(i % 40 + 1)), pause: 300 }, lines(26000, (i) => letters(i % 90))];
    case "a resize between bursts":
      return [lines(24000, (i) => letters(i % 130)), { resize: [columns - 13, rows + 4] },
        lines(26000, (i) => letters(i % 150)), { resize: [columns + 21, rows - 3] },
        lines(26000, (i) => "漢字".repeat(i % 50) + letters(i % 40))];
    default:
      throw new Error(`no burst ${name}`);
  }
  })();
  return window.linprobePage.feedBurst(steps);
}

const BURSTS = [
  "long lines that wrap",
  "lines shorter than a row",
  "double-width letters, some at a row's end",
  "Tabs",
  "accents and combining marks",
  "attributes set and reset, as the fold's marker",
  "a burst that ends in the middle of a line, and the next",
  "the timer hands over in the middle of a letter",
  "a resize between bursts",
];

// Writes the burst into the reset terminal at the size it had when the page
// opened, dropping rows or not, and gives its buffer and the bytes the
// terminal was handed for it.
async function written(name, dropping) {
  await session.driver.evaluate(([on, columns, rows]) => {
    window.linprobePage.resetTerminal(columns, rows);
    window.linprobePage.dropRows(on);
  }, [dropping, ...size]);
  const before = await session.driver.evaluate(() => window.linprobePage.handed());
  await session.driver.evaluate(writeBurst, name);
  const rows = await session.driver.evaluate(() => window.linprobePage.bufferRows());
  const handed = (await session.driver.evaluate(() => window.linprobePage.handed())) - before;
  return { rows, handed };
}

for (const name of BURSTS) {
  test(name, async (t) => {
    const dropped = await written(name, true);
    const all = await written(name, false);
    await t.test("the buffer is the same, row by row, as with every row written", () => {
      assert.equal(dropped.rows.length, all.rows.length, "as many rows");
      const differs = dropped.rows.findIndex((row, y) => row !== all.rows[y]);
      assert.ok(differs < 0, differs < 0 ? "" : `row ${differs} of ${all.rows.length}: ` +
        `${JSON.stringify(dropped.rows[differs])} where every row written gives ${JSON.stringify(all.rows[differs])}`);
    });
    await t.test("and the scrollback is full", () =>
      assert.ok(/ of 20\d\d\d,/.test(all.rows[all.rows.length - 1]), all.rows[all.rows.length - 1]));
    await t.test("while the terminal was handed far less", () =>
      assert.ok(dropped.handed < 0.9 * all.handed, `${dropped.handed} of ${all.handed}`));
  });
}

// The echo of a paste: a run of printable ASCII is one write, however long;
// a letter of another width, and a Tab, a write of its own, measured.
test("a pasted line is echoed in one write a run of one-cell characters, and Backspace still erases whole widths",
  async (t) => {
    await session.driver.evaluate(([columns, rows]) => window.linprobePage.resetTerminal(columns, rows), size);
    const words = Array.from({ length: 300 }, (_, i) => `w${i}`).join(" ");
    await session.driver.evaluate(() => window.linprobePage.recordShown());
    await session.paste(words + " 漢字 x\ty");
    await session.driver.evaluate(() => window.linprobePage.shownOnScreen());
    const writes = await session.driver.evaluate(() => window.linprobePage.recorded());
    const utf8 = (text) => Buffer.from(text, "utf8").toString("latin1");
    await t.test("the words in one write, each other letter and the Tab in one of its own", () =>
      assert.deepEqual(writes, [words + " ", utf8("漢"), utf8("字"), " x", "\t", "y"]));
    for (let i = 0; i < 4; i++) await session.driver.press("Backspace");
    await session.driver.type("z");
    await session.driver.evaluate(() => window.linprobePage.shownOnScreen());
    // The rows' text joined: an erasure from a row's first column leaves the
    // row unmarked as the one before's continuation, as xterm.js's erase does.
    const rows = (await session.driver.evaluate(() => window.linprobePage.bufferRows())).slice(0, -1);
    const text = rows.map((row) => row.slice(1).trimEnd()).join("");
    await t.test("four Backspaces erase y, the Tab, x and the space", () => assert.ok(text.endsWith(" w299 漢字z"),
      JSON.stringify(text.slice(-40))));
  });
