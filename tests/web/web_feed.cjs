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
// letter, attributes set and reset, and a resize between bursts.  The
// scrollbar's reveal on scroll, which the page turns off through xterm.js's
// inside while a long hand is drawn: found, back on after, and the buffer
// the same.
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
const SCROLLBACK = 20000; // SCROLLBACK of web/page.js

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

// xterm.js reveals its scrollbar again on each row that scrolls, which the
// page turns off, through the inside of the xterm.js it pins, while the
// terminal draws more rows than a screen handed at once.  Another xterm.js
// without that path fails here rather than only slowing the page down.
test("the scrollbar's reveal on scroll: off through the page's xterm.js while a burst's long hands are drawn, and back on",
  async (t) => {
    const evaluate = (f, arg) => session.driver.evaluate(f, arg);
    const burst = async (passOn) => {
      await evaluate(([on, columns, rows]) => {
        window.linprobePage.resetTerminal(columns, rows);
        window.linprobePage.dropRows(true);
        window.linprobePage.watchReveal(on);
      }, [passOn, ...size]);
      await evaluate(writeBurst, "lines shorter than a row");
      return {
        reveals: await evaluate(() => window.linprobePage.reveals()),
        rows: await evaluate(() => window.linprobePage.bufferRows()),
        viewport: await evaluate(() => window.linprobePage.viewportRow()),
        slider: await evaluate(() => window.linprobePage.scrollbarSlider()),
      };
    };
    const untouched = await burst(false);
    const page = await burst(true);
    await t.test("turned off and on, each time through the path", () => {
      assert.ok(page.reveals.length >= 2, JSON.stringify(page.reveals));
      page.reveals.forEach(([on, found], i) => {
        assert.equal(on, i % 2 === 1, `turn ${i}: ${JSON.stringify(page.reveals)}`);
        assert.equal(found, true, `turn ${i}: the page's xterm.js has no scrollbar reveal where the page looks`);
      });
      assert.equal(page.reveals[page.reveals.length - 1][0], true, "on again at the end");
    });
    await t.test("the buffer, the rows in view and the scrollbar's slider are the same as with the scrollbar left alone",
      () => {
        assert.equal(page.reveals.length, untouched.reveals.length);
        assert.deepEqual(page.rows, untouched.rows);
        assert.equal(page.viewport, untouched.viewport);
        assert.deepEqual(page.slider, untouched.slider);
        assert.ok(parseFloat(page.slider.top) > 0, JSON.stringify(page.slider));
      });
    // Waits until the scrollbar has faded out (half a second after it was
    // last revealed), or says whether it shows after a task or two.
    const scrollbar = async (wanted, ms) => {
      const until = Date.now() + ms;
      for (;;) {
        const visible = await evaluate(() => window.linprobePage.scrollbarVisible());
        if (visible === wanted || Date.now() > until) return visible;
        await new Promise((done) => setTimeout(done, 20));
      }
    };
    // Every row written reveals the scrollbar only while it moves it: once
    // the scrollback is full, its length and the rows in view stay put.
    const handRows = (count) => evaluate((count) => window.linprobePage.handRows(count), count);
    await t.test("a long hand that grows the buffer shows the scrollbar once drawn", async () => {
      // A reset moves the scrollbar on the next frame: first three screens,
      // then, once it has faded out, three more.
      await evaluate(([columns, rows]) => window.linprobePage.resetTerminal(columns, rows), size);
      await handRows(3 * size[1]);
      assert.equal(await scrollbar(false, 5000), false, "the scrollbar fades out");
      await handRows(3 * size[1]);
      assert.equal(await scrollbar(true, 1000), true, "shown after three screens of rows more");
    });
    await t.test("a long hand into the full scrollback leaves the scrollbar hidden, and a scroll after it shows it",
      async () => {
        await handRows(SCROLLBACK + size[1]);
        assert.equal(await scrollbar(false, 5000), false, "the scrollbar fades out after the scrollback is filled");
        await handRows(3 * size[1]);
        assert.equal(await scrollbar(true, 1000), false, "hidden after three screens of rows");
        await evaluate(() => window.linprobePage.scrollLines(-2));
        assert.equal(await scrollbar(true, 1000), true, "shown by the scroll");
      });
  });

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
