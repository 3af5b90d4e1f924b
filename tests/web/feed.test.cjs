// SPDX-License-Identifier: MIT
// The page's writer before the terminal, without a page: a stand-in
// terminal that keeps what it is handed and draws it when told, and timers
// that fire when told.  What a burst is held for, which lines it drops and
// which it must keep, what it substitutes for them, the bound on what it
// holds, the flow control, and when it turns the scrollbar's reveal on
// scroll off and on.  That the screen comes out the same is
// tested on the real terminal in tests/web/web_feed.cjs.
//   node --test tests/web/feed.test.cjs
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Feed, HOLD_MS } = require("../../web/feed.js");

const COLUMNS = 40;
const ROWS = 10;
const SCROLLBACK = 200;
// The rows the feed makes sure of below any line it drops.
const KEPT = SCROLLBACK + 2 * ROWS;
const HIGH = 4096;
const LOW = 1024;

// A terminal that keeps every write and calls its callback when drawn.
function standIn(columns = COLUMNS) {
  const term = {
    cols: columns,
    rows: ROWS,
    options: { scrollback: SCROLLBACK },
    writes: [],
    pending: [],
    write(data, done) {
      term.writes.push(typeof data === "string" ? data : Buffer.from(data).toString("latin1"));
      term.pending.push(done);
    },
    // Draws the first count writes handed, or all of them.
    draw(count = term.pending.length) {
      const done = term.pending.splice(0, count);
      done.forEach((callback) => callback && callback());
    },
    handed: () => term.writes.join(""),
  };
  return term;
}

function timers() {
  const set = new Map();
  let next = 1;
  return {
    setTimeout(callback, ms) {
      set.set(next, { callback, ms });
      return next++;
    },
    clearTimeout: (id) => set.delete(id),
    waiting: () => [...set.values()].map(({ ms }) => ms),
    fire() {
      const due = [...set.values()];
      set.clear();
      due.forEach(({ callback }) => callback());
    },
  };
}

function feedOn(term = standIn()) {
  const clock = timers();
  return { term, clock, feed: new Feed(term, { highWater: HIGH, lowWater: LOW, timers: clock }) };
}

const bytes = (text) => Buffer.from(text, "latin1");
const utf8 = (text) => new Uint8Array(Buffer.from(text, "utf8"));

// A feed whose terminal's scrollbar reveal on scroll is watched: each time
// it is turned off or on, and how many writes the terminal had been handed
// by then.
function revealWatched() {
  const term = standIn();
  const clock = timers();
  const reveals = [];
  const revealOnScroll = (on) => reveals.push({ on, handed: term.writes.length });
  const feed = new Feed(term, { highWater: HIGH, lowWater: LOW, timers: clock, revealOnScroll });
  return { term, clock, reveals, feed };
}

// Writes text in pieces of size bytes, cut anywhere.
function writeInPieces(feed, data, size) {
  for (let at = 0; at < data.length; at += size) feed.write(data.slice(at, at + size));
}

// The rows a line of printable ASCII takes at columns, exactly.
const rowsOf = (line, columns = COLUMNS) => Math.max(1, Math.ceil(line.length / columns));

test("a burst is held until the timer, then handed over whole when the scrollback keeps all of it", () => {
  const { term, clock, feed } = feedOn();
  const text = "first line\nsecond, a little longer than a row of forty columns\nand an open li";
  writeInPieces(feed, bytes(text), 7);
  assert.deepEqual(term.writes, [], "nothing is handed over while the burst goes on");
  assert.deepEqual(clock.waiting(), [HOLD_MS], "one timer, of HOLD_MS");
  clock.fire();
  const lines = text.slice(0, text.lastIndexOf("\n") + 1);
  assert.equal(term.handed(), lines, "its whole lines when the timer runs out");
  assert.deepEqual(clock.waiting(), [HOLD_MS], "and the timer again for the rest");
  clock.fire();
  assert.equal(term.handed(), text, "the open line when it runs out again");
  feed.write(bytes("ne\n"));
  assert.deepEqual(clock.waiting(), [HOLD_MS], "the next burst is held again");
  feed.flush();
  assert.equal(term.handed(), text + "ne\n");
  assert.deepEqual(clock.waiting(), [], "a flush leaves no timer behind");
});

// What a tick hands over: a screen of lines, unless a part's bytes come
// first; the rest waits for the next tick, and for the terminal to have
// no more than the low water mark left to draw.
for (const [what, line, perTick] of [
  ["short lines: a screen of them", "p".repeat(29) + "\n", ROWS],
  ["lines of a few rows each: still a screen of lines", "q".repeat(3 * COLUMNS - 1) + "\n", ROWS],
  ["long lines: as many as a part's bytes hold", "r".repeat(700) + "\n", Math.floor((HIGH - LOW) / 2 / 701)],
]) {
  test(`each time the timer runs out a part, once the terminal has drawn the one before, and the writer never waits: ${what}`, () => {
    const { term, clock, feed } = feedOn();
    const count = Math.floor(KEPT / rowsOf(line.slice(0, -1))) - 1; // fewer rows than the terminal keeps
    const text = line.repeat(count);
    feed.write(bytes(text));
    clock.fire();
    const first = term.handed();
    assert.equal(first, line.repeat(perTick), `${first.length} bytes`);
    assert.equal(feed.write(bytes(line)), false);
    clock.fire();
    if (first.length > LOW)
      assert.equal(term.handed(), first, "nothing more while the terminal has more than the low water mark to draw");
    else
      assert.equal(term.handed(), line.repeat(2 * perTick), "the next part while the terminal is not far behind");
    let parts = first.length > LOW ? 1 : 2;
    while (clock.waiting().length > 0) {
      term.draw();
      clock.fire();
      parts++;
    }
    assert.equal(term.handed(), text + line, "all of it, in order");
    assert.equal(parts, Math.ceil((count + 1) / perTick));
  });
}

test("the page's own text comes after everything held, and shown() after everything", async () => {
  const { term, feed } = feedOn();
  feed.write(bytes("Enter a key word: "));
  let measured = false;
  feed.own("cat", () => (measured = true));
  assert.deepEqual(term.writes, ["Enter a key word: ", "cat"]);
  const shown = feed.shown();
  let settled = false;
  shown.then(() => (settled = true));
  await Promise.resolve();
  assert.equal(settled, false, "shown() waits for the terminal");
  term.draw();
  await shown;
  assert.ok(measured && settled);
});

// Bursts of lines of printable ASCII, whose rows the test counts exactly:
// the tail handed over is whole lines after a newline, its rows reach KEPT
// (the scrollback, the screen and a screen more), and without its first
// line they would not.
const bursts = [
  ["short lines", Array.from({ length: 600 }, (_, i) => `line ${i}`)],
  ["lines of exactly a row", Array.from({ length: 400 }, (_, i) => String(i % 10).repeat(COLUMNS))],
  ["lines a letter longer than a row", Array.from({ length: 300 }, (_, i) => String(i % 10).repeat(COLUMNS + 1))],
  ["long lines that wrap over many rows", Array.from({ length: 120 }, (_, i) => "w".repeat(17 * (i % 13) + 5))],
  ["empty lines among long ones", Array.from({ length: 500 }, (_, i) => (i % 3 ? "" : "x".repeat(3 * COLUMNS)))],
];

for (const [name, lines] of bursts) {
  test(`${name}: only the tail that fills the scrollback is handed over`, () => {
    const { term, feed } = feedOn();
    const open = "the prompt: ";
    const text = lines.join("\n") + "\n" + open;
    writeInPieces(feed, bytes(text), 1000);
    feed.flush();
    const handed = term.handed();
    assert.ok(handed.startsWith("\n"), "the dropped lines are one newline");
    const tail = handed.slice(1);
    assert.ok(text.endsWith(tail) && text[text.length - tail.length - 1] === "\n", "the tail is whole lines");
    const tailLines = tail.split("\n");
    const rows = tailLines.reduce((sum, line) => sum + rowsOf(line), 0);
    assert.ok(rows >= KEPT, `${rows} rows handed, ${KEPT} kept`);
    assert.ok(rows - rowsOf(tailLines[0]) < KEPT, "no more than the tail that reaches KEPT");
  });
}

// Lines whose rows the feed cannot count for sure count as one row each;
// the tail it keeps is then longer, never shorter.
test("double-width letters, Tabs and accents count as no cells: the tail kept has at least the rows it needs", () => {
  const { term, feed } = feedOn();
  const lines = Array.from({ length: 400 }, (_, i) => "漢字".repeat(i % 30) + "\t".repeat(i % 3) + "é".repeat(i % 5));
  const text = lines.join("\n") + "\n";
  writeInPieces(feed, utf8(text), 333); // cuts letters in the middle
  feed.flush();
  const handed = Buffer.from(term.handed(), "latin1").toString("utf8");
  assert.ok(handed.startsWith("\n"));
  const tail = handed.slice(1);
  assert.ok(text.endsWith(tail));
  // Each of these lines takes at least one row: the tail keeps at least
  // KEPT of them.
  assert.ok(tail.split("\n").length - 1 >= KEPT, `${tail.split("\n").length - 1} lines kept`);
});

test("nothing is dropped when the burst is shorter than what the terminal keeps", () => {
  const { term, feed } = feedOn();
  const text = Array.from({ length: KEPT - 2 }, (_, i) => `row ${i}`).join("\n") + "\n";
  feed.write(bytes(text));
  feed.flush();
  assert.equal(term.handed(), text);
});

// A line the feed does not follow keeps everything before it: cursor
// moves and codes change what the rows after them count for.
const unfollowed = [
  ["a carriage return", "abc\rdef", false],
  ["a backspace", "ab\bc", false],
  ["the cursor moved up", "\x1b[5Aup", true],
  ["the scrolling region set", "\x1b[1;5r", true],
  ["a C1 code", "\u009b2J", true],
  ["attributes left set at the line's end", "\x1b[7minverse", false],
];

for (const [name, code, sticks] of unfollowed) {
  test(`${name}: nothing before it is dropped, ${sticks ? "nor anything until the terminal is reset" : "and the next burst drops again"}`, () => {
    const { term, feed } = feedOn();
    const filler = Array.from({ length: 2 * KEPT }, (_, i) => `filler ${i}`).join("\n") + "\n";
    const text = filler + code + "\n" + filler;
    writeInPieces(feed, utf8(text), 500);
    feed.flush();
    assert.equal(Buffer.from(term.handed(), "latin1").toString("utf8"), text, "handed over whole");
    term.writes = [];
    feed.write(utf8(filler));
    feed.flush();
    const dropped = term.handed().length < filler.length;
    assert.equal(dropped, !sticks);
    term.writes = [];
    feed.reset();
    feed.write(utf8(filler));
    feed.flush();
    assert.ok(term.handed().length < filler.length, "after a reset it drops again");
  });
}

test("lines that set attributes and reset them are dropped, and the attributes reset before the tail", () => {
  const { term, feed } = feedOn();
  const marked = Array.from({ length: 2 * KEPT }, (_, i) => `line ${i} \x1b[7m marker \x1b[0m`).join("\n") + "\n";
  feed.write(bytes(marked));
  feed.flush();
  const handed = term.handed();
  assert.ok(handed.startsWith("\x1b[0m\n") && marked.endsWith(handed.slice(5)) && handed.length < marked.length);
});

test("an open line is never dropped, and a letter cut by a flush keeps its line", () => {
  const { term, feed } = feedOn();
  const filler = Array.from({ length: 2 * KEPT }, (_, i) => `filler ${i}`).join("\n") + "\n";
  const cut = utf8("漢");
  feed.write(utf8("a long open line "));
  feed.write(cut.subarray(0, 1));
  feed.flush();
  // The rest of the letter, the line's end and a burst that overfills the
  // scrollback: the cut line must stay, or the terminal would take the
  // newline as the letter's end.
  writeInPieces(feed, new Uint8Array([...cut.subarray(1), ...utf8("\n" + filler)]), 400);
  feed.flush();
  const handed = Buffer.from(term.handed(), "latin1").toString("utf8");
  assert.equal(handed, "a long open line 漢\n" + filler);
});

test("what is held stays within four bytes a cell of what the terminal keeps", () => {
  const { term, feed } = feedOn();
  // Lines of letters the feed counts as one row each, 2000 bytes long.
  const line = utf8("漢".repeat(666) + "\n");
  const most = 4 * COLUMNS * KEPT;
  let largest = 0;
  for (let i = 0; i < 3000; i++) {
    feed.write(line);
    largest = Math.max(largest, feed.held);
  }
  assert.ok(largest <= most + line.length, `${largest} bytes held, at most ${most}`);
  assert.ok(term.writes.length > 0, "handed over before the timer when past the bound");
});

test("flow control: behind past the high water mark, caught up at the low one, whatever is held", async () => {
  const { term, feed } = feedOn();
  const line = bytes("x".repeat(99) + "\n");
  for (let i = 0; i < HIGH / 100 + 1; i++) assert.equal(feed.write(line), false, "held bytes are not the terminal's");
  assert.equal(feed.behind(HIGH + 1), true, "bytes about to come count");
  feed.flush();
  assert.equal(feed.behind(), true, `${feed.unshown} bytes handed, none drawn`);
  let caught = false;
  feed.caughtUp().then(() => (caught = true));
  feed.write(line); // held: it does not hold the writer back
  await Promise.resolve();
  assert.equal(caught, false);
  term.draw();
  await Promise.resolve();
  assert.ok(caught && !feed.behind() && feed.unshown === 0);
});

test("with dropping off, every byte is handed over", () => {
  const { term, feed } = feedOn();
  feed.dropping = false;
  const text = Array.from({ length: 3 * KEPT }, (_, i) => `line ${i}`).join("\n") + "\n";
  writeInPieces(feed, bytes(text), 999);
  feed.flush();
  assert.equal(term.handed(), text);
});

test("a narrower terminal after the burst was measured: rows counted at the columns it has when handed over", () => {
  const term = standIn(80);
  const { feed } = feedOn(term);
  const lines = Array.from({ length: 5 * KEPT }, (_, i) => "y".repeat(60 + (i % 40)));
  const text = lines.join("\n") + "\n";
  feed.write(bytes(text));
  term.cols = 200; // wider: each line is one row now, so more must be kept
  feed.flush();
  const tail = term.handed().slice(1);
  const rows = tail.split("\n").reduce((sum, line) => sum + rowsOf(line, 200), 0);
  assert.ok(rows >= KEPT, `${rows} rows at 200 columns`);
});

// Lines of text, each a newline after it.
const linesOf = (count, make) => Array.from({ length: count }, (_, i) => make(i) + "\n").join("");

// Each row that scrolls reveals the terminal's scrollbar again: for a hand
// of more rows than a screen the reveal is off from before its first byte
// until its last is drawn; anything shorter leaves it alone.
const hands = [
  ["a flush of a burst that overfills the scrollback", true, (feed) => {
    writeInPieces(feed, bytes(linesOf(2 * KEPT, (i) => `line ${i}`)), 1000);
    feed.flush();
  }],
  ["a flush of a screen and a line, nothing dropped", true, (feed) => {
    feed.write(bytes(linesOf(ROWS + 1, (i) => `row ${i}`)));
    feed.flush();
  }],
  ["a flush of a screen's rows in fewer lines that wrap", true, (feed) => {
    feed.write(bytes(linesOf(4, () => "w".repeat(3 * COLUMNS))));
    feed.flush();
  }],
  ["a flush of a screen's rows less one and an open line of a row", true, (feed) => {
    feed.write(bytes(linesOf(ROWS - 1, (i) => `row ${i}`) + "o".repeat(COLUMNS + 1)));
    feed.flush();
  }],
  ["the program's own flush of more than it holds: past four bytes a cell of what is kept", true, (feed) => {
    for (let i = 0; i < 200; i++) feed.write(utf8(linesOf(20, () => "漢".repeat(200))));
  }],
  ["a tick's part of lines of two rows each", true, (feed, clock) => {
    feed.write(bytes(linesOf(3 * ROWS, () => "t".repeat(COLUMNS + 1))));
    clock.fire();
  }],
  ["a flush of exactly a screen of short lines", false, (feed) => {
    feed.write(bytes(linesOf(ROWS, (i) => `row ${i}`)));
    feed.flush();
  }],
  ["a tick's part of a screen of short lines", false, (feed, clock) => {
    feed.write(bytes(linesOf(3 * ROWS, (i) => `line ${i}`)));
    clock.fire();
  }],
  ["a short run's output and the prompt", false, (feed) => {
    feed.write(bytes("linprobe\nEnter the table's size: "));
    feed.flush();
  }],
  ["the page's own text", false, (feed) => feed.own(bytes("a pasted line of words\n"))],
];

for (const [what, long, act] of hands) {
  test(`the scrollbar's reveal on scroll ${long ? "off while the terminal draws" : "left on for"} ${what}`, () => {
    const { term, clock, reveals, feed } = revealWatched();
    act(feed, clock);
    const handed = term.writes.length;
    assert.ok(handed > 0, "the terminal was handed something");
    if (!long) {
      term.draw();
      assert.deepEqual(reveals, [], "never turned off");
      return;
    }
    assert.deepEqual(reveals, [{ on: false, handed: 0 }], "off before the first byte");
    term.draw(handed - 1);
    assert.equal(reveals.length, 1, "still off while the last write is not drawn");
    term.draw();
    assert.deepEqual(reveals, [{ on: false, handed: 0 }, { on: true, handed }], "on once all is drawn");
  });
}

test("overlapping long hands: the reveal is off once, from the first, and on once the last is drawn", () => {
  const { term, reveals, feed } = revealWatched();
  const burst = (tag) => linesOf(2 * KEPT, (i) => `${tag} ${i}`);
  feed.write(bytes(burst("first")));
  feed.flush();
  const first = term.writes.length;
  feed.own(bytes("x")); // a short hand in between
  feed.write(bytes(burst("second")));
  feed.flush();
  const second = term.writes.length;
  assert.deepEqual(reveals, [{ on: false, handed: 0 }]);
  term.draw(first + 1);
  assert.equal(reveals.length, 1, "the first drawn, and the short hand: still off for the second");
  term.draw(second - first - 2);
  assert.equal(reveals.length, 1, "all but the second's last write drawn: still off");
  term.draw();
  assert.deepEqual(reveals, [{ on: false, handed: 0 }, { on: true, handed: second }]);
  // And the next long hand turns it off again.
  feed.write(bytes(burst("third")));
  feed.flush();
  assert.deepEqual(reveals.slice(2), [{ on: false, handed: second }]);
  term.draw();
  assert.deepEqual(reveals.slice(3), [{ on: true, handed: term.writes.length }]);
});

test("a long hand when the terminal is reset before it is drawn still turns the reveal back on", () => {
  const { term, reveals, feed } = revealWatched();
  feed.write(bytes(linesOf(3 * ROWS, (i) => `line ${i}`)));
  feed.flush();
  feed.reset();
  term.draw();
  assert.deepEqual(reveals.map(({ on }) => on), [false, true]);
});
