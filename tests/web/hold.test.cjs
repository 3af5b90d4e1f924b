// SPDX-License-Identifier: MIT
// The page's hold on the narration, without a page: NarrationHold on the
// program's own output fed into a reader as the page feeds its live run's,
// with the number of stores that Predict lets show.
//   LINPROBE_MODULE=build-web/linprobe.js node --test tests/web/hold.test.cjs
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { TranscriptReader, TEXTS } = require("../../web/transcript.js");
const { runAsThePage } = require("../lib/page_run.cjs");

const root = path.join(__dirname, "..", "..");
const modulePath = process.env.LINPROBE_MODULE || path.join(root, "build-web/linprobe.js");
const needsModule = fs.existsSync(modulePath) ? {} : { skip: `no ${modulePath}: build the page first` };
const output = async (...typings) => (await runAsThePage(require(modulePath), typings)).output;

const { NarrationHold } = require("../../web/hold.js");

const join = (parts) => Buffer.concat(parts.map((part) => Buffer.from(part)));

// A reader and a hold as the page has them for a run: each write is fed to
// the reader first; all that was shown is kept in order.
function liveRun(stores) {
  const reader = new TranscriptReader({ checkListings: false });
  const hold = new NarrationHold(reader, stores);
  const shown = [];
  return {
    reader, hold, shown,
    write(bytes) {
      reader.feed(bytes);
      shown.push(...hold.write(bytes));
    },
    allow(stores) {
      shown.push(...hold.allow(stores));
    },
    text: () => join(shown),
  };
}

const promptEnd = (bytes, from = 0) => bytes.indexOf(TEXTS.WORD_PROMPT, from) + TEXTS.WORD_PROMPT.length;

test("the hold starts where the word prompt ends, and the store is ready once it is narrated", needsModule, async () => {
  const bytes = await output("10\n", "cat\n");
  const first = promptEnd(bytes);
  const run = liveRun(0);
  run.write(bytes.subarray(0, first - 1));
  assert.deepEqual([run.hold.from(), run.hold.holding, run.text().length], [Infinity, false, first - 1],
    "before the prompt's last byte, nothing is held");
  // A write that goes past the prompt shows up to its end and keeps the rest.
  run.write(bytes.subarray(first - 1, first + 3));
  assert.deepEqual([run.hold.from(), run.hold.holding, run.hold.storeReady(), run.hold.waits],
    [first, true, false, false]);
  assert.ok(run.text().equals(bytes.subarray(0, first)));
  run.write(bytes.subarray(first + 3));
  assert.deepEqual([run.hold.storeReady(), run.hold.waits], [true, true], "narrated: the program waits");
  assert.ok(run.text().equals(bytes.subarray(0, first)), "and the screen still does");
  // Answered, it is shown up to the next prompt's end, where the end of
  // input leaves nothing to ask: what follows waits for the run's end.
  run.allow(1);
  const next = promptEnd(bytes, first);
  assert.ok(run.text().equals(bytes.subarray(0, next)), "answered: shown up to the next prompt's end");
  assert.deepEqual([run.hold.from(), run.hold.waits], [next, false]);
  run.allow(Infinity);
  assert.ok(run.text().equals(bytes));
  assert.equal(run.hold.holding, false);
});

test("with Predict off, or a run the view cannot follow, nothing is held", needsModule, async () => {
  const bytes = await output("10\n", "cat dog\n");
  const off = liveRun(Infinity);
  for (let at = 0; at < bytes.length; at += 5) {
    off.write(bytes.subarray(at, at + 5));
    assert.deepEqual([off.hold.from(), off.hold.holding, off.hold.waits], [Infinity, false, false]);
  }
  assert.ok(off.text().equals(bytes));
  // Told mid-run that the run cannot be followed, the hold lets all go,
  // then holds nothing more.
  const run = liveRun(0);
  const first = promptEnd(bytes);
  run.write(bytes.subarray(0, first + 2));
  run.allow(Infinity);
  run.write(bytes.subarray(first + 2));
  assert.ok(run.text().equals(bytes));
  assert.equal(run.hold.holding, false);
});

test("two words on one line are held in turn, each from its own prompt's end", needsModule, async () => {
  const bytes = await output("10\n", "cat dog\n");
  const first = promptEnd(bytes);
  const second = promptEnd(bytes, first);
  const third = promptEnd(bytes, second);
  // Written whole, in pieces of a few bytes, or byte by byte, the screen
  // shows the same at each stage.
  for (const piece of [bytes.length, 7, 1]) {
    const run = liveRun(0);
    for (let at = 0; at < bytes.length; at += piece) run.write(bytes.subarray(at, at + piece));
    assert.deepEqual(run.reader.narrationStarts, [first, second, third], `pieces of ${piece}`);
    const stages = [];
    const stage = () => stages.push([run.text().length, run.hold.from(), run.hold.waits]);
    stage();
    run.allow(1);
    stage();
    run.allow(2);
    stage();
    assert.deepEqual(stages, [[first, first, true], [second, second, true], [third, third, false]],
      `pieces of ${piece}`);
    assert.ok(run.text().equals(bytes.subarray(0, third)), `pieces of ${piece}`);
    run.allow(Infinity);
    assert.ok(run.text().equals(bytes), `pieces of ${piece}`);
  }
});

test("a write that comes while something is held is kept behind it, in order", needsModule, async () => {
  const bytes = await output("10\n", "cat\n", "dog\n");
  const first = promptEnd(bytes);
  const run = liveRun(0);
  run.write(bytes.subarray(0, first + 1));
  const written = Uint8Array.from(bytes.subarray(first + 1));
  run.write(written);
  written.fill(0); // the program's memory is its own: the hold keeps copies
  run.allow(1);
  const second = promptEnd(bytes, first);
  assert.ok(run.text().equals(bytes.subarray(0, second)));
  run.allow(Infinity);
  assert.ok(run.text().equals(bytes));
});
