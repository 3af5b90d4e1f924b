// SPDX-License-Identifier: MIT
// The view's mirror of the Worker's reader, without a page: a reader fed a
// text in pieces, its changes taken now and then as the Worker takes them
// (changesSince), cloned as postMessage clones them and applied to a
// ReaderMirror as the page applies them.  After each change the mirror
// must read, in every field the view and Predict read, as the reader does.
//   LINPROBE_MODULE=build-web/linprobe.js node --test tests/web/mirror.test.cjs
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { TranscriptReader, ReaderMirror, changesSince, newMirrorMark, moduleHash, LEFT_OUT } =
  require("../../web/transcript.js");
const { runAsThePage } = require("../lib/page_run.cjs");

const root = path.join(__dirname, "..", "..");
const modulePath = path.resolve(process.env.LINPROBE_MODULE || path.join(root, "build-web/linprobe.js"));
const needsModule = fs.existsSync(modulePath) ? {} : { skip: `no ${modulePath}: build the page first` };
const createLinprobe = needsModule.skip ? null : require(modulePath);
let hashMade = null;
const programHash = () => (hashMade = hashMade || createLinprobe({ noInitialRun: true, print() {}, printErr() {} })
  .then(moduleHash));
const output = async (...typings) => (await runAsThePage(createLinprobe, typings)).output;

// What the view and Predict read of a reader, written out field by field,
// so that a field the mirror lacks or has wrong shows in the comparison.
const wordSeen = (word) => word && { bytes: Array.from(word.bytes), length: word.length,
  sum: word.sum === undefined ? null : word.sum };
const stepSeen = (step) => ({
  kind: step.kind, word: wordSeen(step.word), home: step.home, collidedWith: wordSeen(step.collidedWith),
  candidates: Array.from(step.candidates), landing: step.landing, loadFactor: step.loadFactor, stats: { ...step.stats },
  freeReachable: step.freeReachable === undefined ? null : step.freeReachable,
});
const runSeen = (run) => ({
  index: run.index, size: run.size, steps: run.steps.map(stepSeen),
  slotStep: [...run.slotStep].sort((a, b) => a[0] - b[0]), cut: run.cut || null, aborted: run.aborted,
  ended: run.ended, status: run.status,
});
const seen = (reader) => ({
  version: reader.version, bytes: reader.bytes, stopped: reader.stopped, leftOut: reader.leftOut,
  narrationStarts: Array.from(reader.narrationStarts), runs: reader.runs.map(runSeen),
  run: reader.run ? reader.run.index : null,
});

// The reader and its mirror fed bytes in pieces of size, a change taken
// after every `every` pieces and at the end: gives the mirror, the reader,
// the changes' sizes in bytes as JSON and the most steps the mirror had.
function mirrored(bytes, { size, every = 1, hash = null, limits } = {}) {
  const reader = new TranscriptReader({ checkListings: false, hash, limits });
  const mirror = new ReaderMirror();
  const mark = newMirrorMark();
  const sizes = [];
  let mostSteps = 0;
  const post = (where) => {
    const change = changesSince(reader, mark);
    if (change === null) return;
    sizes.push(JSON.stringify(change, (key, value) => (ArrayBuffer.isView(value) ? Array.from(value) : value)).length);
    mirror.apply(structuredClone(change));
    assert.deepEqual(seen(mirror), seen(reader), `the mirror as the reader, ${where}`);
    mostSteps = Math.max(mostSteps, mirror.run ? mirror.run.steps.length : 0);
  };
  let pieces = 0;
  for (let at = 0; at < bytes.length; at += size) {
    reader.feed(bytes.subarray(at, at + size));
    if (++pieces % every === 0) post(`after byte ${Math.min(at + size, bytes.length)}`);
  }
  post("at the end");
  assert.equal(changesSince(reader, mark), null, "nothing changed since the last change");
  return { mirror, reader, sizes, mostSteps };
}

const bytes = (text) => Buffer.from(text, "latin1");

test("the mirror reads as the reader, fed in pieces, for every field the view reads", needsModule, async () => {
  const hash = await programHash();
  const collisions = await output("11\n", "cat dog bird k tac act\n");
  const abort = fs.readFileSync(path.join(root, "tests/transcripts/size-one-abort.out"));
  const twoRuns = Buffer.concat([await output("7\n", "abc cat dog bird\n"), await output("5\n", "a k\n")]);
  // A home slot past the range: the store is drawn, then taken back once
  // the listing shows the table the program made.
  const good = latin1Of(await output("10\n", "cat k\n"));
  const takenBack = bytes(good.replace("hashed to 7\nstoring cat at location 7", "hashed to 12\nstoring cat at location 12")
    .replace(", , , , , , , cat, , , ", ", , , , , , , , , , "));
  const whole = fs.readFileSync(path.join(root, "tests/transcripts/cat.out"), "latin1");
  const cut = bytes(whole.slice(0, whole.indexOf(", , , , , , , cat") + 15) + "\n" + LEFT_OUT +
    "the last 40 bytes of this run, past the 180 bytes that it saves by download.]\n");
  const interrupted = bytes(whole.slice(0, whole.indexOf(", , , , , , , cat") + 8) + "^C\n[exit status 130]\n");
  const longWord = await output("10\n", `${"w".repeat(3000)} ${"x".repeat(70000)}\n`);
  const cases = [
    { name: "stores and collisions", text: collisions, steps: 6 },
    { name: "a store and the abort", text: abort, aborted: true },
    { name: "two runs", text: twoRuns, runs: 2 },
    { name: "a store taken back", text: takenBack, stopped: true, steps: 0, mostSteps: 1 },
    { name: "a page's save cut short", text: cut, cut: true },
    { name: "a run stopped by Ctrl-C", text: interrupted },
    { name: "long words, folded in pieces", text: longWord, steps: 2 },
  ];
  for (const { name, text, steps, aborted, runs = 1, stopped = false, mostSteps, cut: isCut = false } of cases) {
    for (const [size, every] of [[text.length, 1], [7, 1], [4096, 3], [1, 17]]) {
      const where = `${name}, pieces of ${size}`;
      const result = mirrored(text, { size, every, hash });
      const { mirror } = result;
      assert.equal(mirror.runs.length, runs, where);
      assert.equal(mirror.stopped !== null, stopped, `${where}: ${mirror.stopped && mirror.stopped.sentence}`);
      if (steps !== undefined) assert.equal(mirror.run.steps.length, steps, where);
      if (name === "stores and collisions") assert.ok(mirror.run.steps.some((step) => step.collidedWith), where);
      if (aborted) assert.equal(mirror.run.steps[mirror.run.steps.length - 1].kind, "abort", where);
      assert.equal(Boolean(mirror.run.cut), isCut, where);
      if (mostSteps !== undefined && every === 1 && size === 1)
        assert.equal(result.mostSteps, mostSteps, `${where}: the store was drawn before it was taken back`);
    }
  }
});

function latin1Of(buffer) {
  return buffer.toString("latin1");
}

test("stores past the kept limit are counted, not mirrored", needsModule, async () => {
  const words = Array.from({ length: 30 }, (_, i) => `w${i}`).join(" ");
  const text = Buffer.concat([await output("50\n", `${words}\n`), await output("3\n", "a b c d\n")]);
  for (const [size, every] of [[text.length, 1], [11, 5]]) {
    const { mirror } = mirrored(text, { size, every, limits: { stores: 10, candidates: 1000 } });
    assert.equal(mirror.runs.length, 1, "the second run is not kept");
    assert.equal(mirror.run.steps.length, 10);
    assert.equal(mirror.leftOut, 20 + 4);
  }
});

// A step keeps its identity in the mirror while the reader keeps it, its
// load factor set in place, so that a store that Predict asks stays the one
// drawn.
test("a step stays the same object in the mirror once its load factor comes", needsModule, async () => {
  const text = await output("10\n", "cat dog\n");
  const reader = new TranscriptReader({ checkListings: false });
  const mirror = new ReaderMirror();
  const mark = newMirrorMark();
  const factorAt = text.indexOf("Table load factor");
  reader.feed(text.subarray(0, factorAt));
  mirror.apply(structuredClone(changesSince(reader, mark)));
  const first = mirror.run.steps[0];
  assert.equal(first.loadFactor, null);
  reader.feed(text.subarray(factorAt));
  const change = changesSince(reader, mark);
  mirror.apply(structuredClone(change));
  assert.equal(mirror.run.steps[0], first);
  assert.equal(first.loadFactor, "0.1");
  assert.equal(mirror.run.steps[1].loadFactor, "0.2");
  assert.deepEqual(seen(mirror), seen(reader));
});

// A large table's listing is nearly all of its output: what is posted grows
// with the stores, not with the listing.
test("a million slots and 20 words: the changes carry nothing of the listings", needsModule, async () => {
  const words = Array.from({ length: 20 }, (_, i) => `word${i}`).join(" ");
  const text = await output("1000000\n", `${words}\n`);
  assert.ok(text.length > 20 * 2000000, "the output holds 20 listings of a million slots");
  const { mirror, sizes } = mirrored(text, { size: 1 << 16 });
  assert.equal(mirror.run.steps.length, 20);
  const total = sizes.reduce((sum, size) => sum + size, 0);
  assert.ok(total < 100 * 1024, `${total} bytes of changes, for ${text.length} bytes of output`);
});

// The reader the page runs stops at a store that it takes back, but a
// change is whatever happened at the end: a step taken back and another put
// in its place between two changes is sent, not taken for the old one.
test("a step taken back and another put in its place between two changes", () => {
  const step = (landing) => ({ kind: "store", word: { bytes: new Uint8Array([97]), length: 1, print: "p", field: "f" },
    home: landing, collidedWith: null, candidates: [], landing, loadFactor: null, stats: { taken: 1 } });
  const run = { index: 0, size: 10, steps: [step(1), step(2)], slotStep: new Map([[1, 0], [2, 1]]), aborted: false,
    ended: false, status: null };
  const reader = { version: 1, bytes: 10, stopped: null, leftOut: 0, narrationStarts: [3], runs: [run],
    get run() { return this.runs[0]; } };
  const mirror = new ReaderMirror();
  const mark = newMirrorMark();
  mirror.apply(structuredClone(changesSince(reader, mark)));
  run.steps.pop();
  run.slotStep.delete(2);
  run.steps.push(step(5));
  run.slotStep.set(5, 1);
  reader.version++;
  mirror.apply(structuredClone(changesSince(reader, mark)));
  assert.deepEqual(seen(mirror), seen(reader));
});
