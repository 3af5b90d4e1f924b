// SPDX-License-Identifier: MIT
// The page's transcript reader against every transcript of the project,
// against transcripts that the page saves (made here by the program's own
// WebAssembly module, with each typed line echoed where the program waited,
// as the page does), against a terminal's text of the same runs, and
// against transcripts that break a rule.  After each store, the table the
// reader has read must be the listing line the program wrote for that
// store; the listing is parsed here only.  Its differential of random
// dialogues, each mutated once, needs the native program too.
//   LINPROBE_MODULE=build-web/linprobe.js LINPROBE_PROGRAM=build/linprobe \
//     node --test tests/web/transcript_reader.test.cjs
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { TranscriptReader, Opener, openedSentence, wordAt, reachable, moduleHash, loadFactorText, TEXTS, STEP, PROBE_LIMIT,
  LEFT_OUT } = require("../../web/transcript.js");

const { runAsThePage } = require("../lib/page_run.cjs");

const root = path.join(__dirname, "..", "..");
const outFiles = ["examples", "tests/transcripts"].flatMap((dir) =>
  fs.readdirSync(path.join(root, dir)).filter((name) => name.endsWith(".out")).map((name) => path.join(root, dir, name)));
const TITLE = TEXTS.TITLE + "\n";
const { SIZE_PROMPT, WORD_PROMPT } = TEXTS;

// The program's own module, for its hash and to make transcripts.
const modulePath = process.env.LINPROBE_MODULE || path.join(root, "build-web/linprobe.js");
const haveModule = fs.existsSync(modulePath);
const needsModule = haveModule ? {} : { skip: `no ${modulePath}: build the page first` };
let hash = null;
test.before(async () => {
  if (!haveModule) return;
  hash = moduleHash(await require(modulePath)({ noInitialRun: true, print() {}, printErr() {} }));
});

function read(...chunks) {
  const reader = new TranscriptReader({ hash });
  for (const chunk of chunks) reader.feed(chunk);
  return reader;
}

function open(bytes, { withHash = true } = {}) {
  const reader = new TranscriptReader({ hash: withHash ? hash : null });
  const opener = new Opener(reader);
  opener.push(bytes);
  opener.finish();
  return { reader, converted: opener.converted };
}

const latin1 = (bytes) => Buffer.from(bytes).toString("latin1");
const bytes = (text) => Buffer.from(text, "latin1");

// A run of the program on typed lines, as the page runs it.
const pageRun = (typings) => runAsThePage(require(modulePath), typings);

// The table after the first count steps of a run, written as a listing.
function listingOf(run, count) {
  let line = "";
  for (let slot = 0; slot < run.size; slot++) {
    const word = wordAt(run, slot, count);
    line += (word ? latin1(word.bytes) : "") + ", ";
  }
  return line;
}

// A seeded generator, so that every random case is the same on every run.
function random(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n) => Math.floor(next() * n);
  return { next, below, pick: (list) => list[below(list.length)] };
}

// Everything the reader has taken from a transcript, for comparing readings.
function summary(reader) {
  return JSON.stringify(reader.runs.map((run) => ({
    size: run.size,
    aborted: run.aborted,
    steps: run.steps.map((step) => ({ ...step, word: latin1(step.word.bytes),
      collidedWith: step.collidedWith && latin1(step.collidedWith.bytes) })),
  })));
}

const isListing = (line) => /^(?:[^ ]*, )+$/.test(line);
const lastRun = (reader) => reader.runs[reader.runs.length - 1];

test("after each store the table is the listing the program wrote, and every line keeps the rules", needsModule, () => {
  for (const file of outFiles) {
    const text = fs.readFileSync(file, "latin1");
    const lines = text.split("\n");
    const listings = lines.map((line, at) => ({ line, load: lines[at + 1] })).filter(({ line }) => isListing(line));
    const { reader } = open(fs.readFileSync(file));
    const name = path.relative(root, file);
    assert.equal(reader.stopped, null, `${name}: no rule broken`);
    const stores = reader.runs.flatMap((run) =>
      run.steps.map((step, at) => ({ run, step, count: at + 1 })).filter(({ step }) => step.kind === "store"));
    assert.equal(stores.length, listings.length, `${name}: one listing a store`);
    stores.forEach(({ run, step, count }, at) => {
      assert.equal(listingOf(run, count), listings[at].line, `${name}: table after store ${at + 1}`);
      assert.equal("Table load factor = " + step.loadFactor, listings[at].load, `${name}: load factor ${at + 1}`);
    });
  }
});

// Every word's store or abort as the program narrated it, read here from
// the transcript's lines, which the reader must agree with.
function narration(text) {
  const steps = [];
  for (const whole of text.split("\n")) {
    const line = [SIZE_PROMPT, WORD_PROMPT].reduce((rest, prompt) => (rest.startsWith(prompt) ? rest.slice(prompt.length) : rest), whole);
    let found;
    if ((found = /^Your key word hashed to (\d+)$/.exec(line)))
      steps.push({ home: Number(found[1]), word: null, collidedWith: null, candidates: [], landing: null, loadFactor: null });
    else if ((found = /^COLLISION - (\S+) collides with (\S+)$/.exec(line)))
      Object.assign(steps[steps.length - 1], { word: found[1], collidedWith: found[2] });
    else if ((found = /^Possible probe location = (\d+)$/.exec(line)))
      steps[steps.length - 1].candidates.push(Number(found[1]));
    else if ((found = /^(?:Probe Succeeded: )?storing (\S+) at location (\d+)$/.exec(line)))
      Object.assign(steps[steps.length - 1], { word: found[1], landing: Number(found[2]) });
    else if ((found = /^Table load factor = (.*)$/.exec(line)))
      steps[steps.length - 1].loadFactor = found[1];
  }
  return steps;
}

const readingOf = (step) => ({ home: step.home, word: latin1(step.word.bytes),
  collidedWith: step.collidedWith && latin1(step.collidedWith.bytes), candidates: step.candidates,
  landing: step.landing, loadFactor: step.loadFactor });

test("the table size, the home slot, the collision and each candidate", () => {
  const text = fs.readFileSync(path.join(root, "tests/transcripts/probe-7.out"), "latin1");
  const run = read(Buffer.from(text, "latin1")).run;
  assert.equal(run.size, 7);
  // abc cat dog bird: dog hashes to abc's slot, whatever the step.
  const dog = run.steps[2];
  assert.deepEqual([latin1(dog.word.bytes), dog.home, latin1(dog.collidedWith.bytes)], ["dog", 1, "abc"]);
  assert.ok(run.steps.some((step) => step.candidates.length > 0), "a word that probes");
  assert.deepEqual(run.steps.map(readingOf), narration(text));
});

test(`the abort: ${PROBE_LIMIT - 1} candidates, no store, and whether a reachable slot was free`, () => {
  const aborted = outFiles.map((file) => fs.readFileSync(file, "latin1")).filter((text) => text.includes("*** Abort infinite loop"));
  assert.ok(aborted.length > 0, "a transcript that aborts");
  for (const text of aborted) {
    const run = read(Buffer.from(text, "latin1")).run;
    const last = run.steps[run.steps.length - 1];
    const name = `the abort of ${latin1(last.word.bytes)} with M = ${run.size}`;
    assert.deepEqual([run.aborted, last.kind, last.landing], [true, "abort", null], name);
    assert.deepEqual(run.steps.map(readingOf), narration(text), name);
    assert.deepEqual(last.candidates, Array.from({ length: PROBE_LIMIT - 1 }, (_, k) => (last.home + STEP * (k + 1)) % run.size),
      `${name}: the candidates step by ${STEP} from the home slot`);
    assert.equal(run.slotStep.size, run.steps.length - 1, `${name}: the aborted word is not stored`);

    // The slots it can reach are those its candidates went round, and the
    // free ones among them are counted where not every slot is reachable.
    const slots = Array.from({ length: run.size }, (_, slot) => slot);
    const reach = slots.filter((slot) => reachable(run.size, last.home, slot));
    if (run.size < PROBE_LIMIT)
      assert.deepEqual(reach, [...new Set([last.home, ...last.candidates])].sort((a, b) => a - b), `${name}: reachable slots`);
    const free = reach.filter((slot) => wordAt(run, slot, run.steps.length) === null).length;
    assert.equal(last.freeReachable, reach.length === run.size ? null : free, `${name}: free reachable slots`);
  }
  // Where the step and M have no common factor, every slot is reachable.
  for (const size of [STEP + 1, 2 * STEP + 1])
    assert.ok(Array.from({ length: size }, (_, slot) => slot).every((slot) => reachable(size, 1, slot)),
      `every slot with M = ${size}`);
});

// Every split point is met once in a single pass of one byte at a time,
// and pieces of other sizes in random chunkings, so the time is linear in
// the transcript's length.
test("chunks split anywhere read as the whole", needsModule, async () => {
  const rng = random(7);
  const probe7 = fs.readFileSync(path.join(root, "tests/transcripts/probe-7.out"));
  const { saved } = await pageRun(["0 x\n", "7 abc\n", "cat dog\n\n", "bird\n"]);
  const terminal = bytes(latin1(saved).replace(/\[exit status \d+\]\n$/, "").replace(/\n/g, "\r\n"));
  for (const [name, transcript] of [["the program's output", probe7], ["a page's save", saved], ["a terminal's CRLF copy", terminal]]) {
    const chunked = (sizes) => {
      const reader = new TranscriptReader({ hash });
      const opener = new Opener(reader);
      for (let at = 0, i = 0; at < transcript.length; i++) {
        const size = sizes(i);
        opener.push(transcript.subarray(at, at + size));
        at += size;
      }
      opener.finish();
      return summary(reader);
    };
    const whole = chunked(() => transcript.length);
    assert.equal(JSON.parse(whole)[0].steps.length, 4, `${name}: every store read`);
    assert.equal(chunked(() => 1), whole, `${name}: a byte at a time`);
    for (let chunking = 0; chunking < 20; chunking++) {
      const sizes = Array.from({ length: transcript.length }, () => (rng.next() < 0.1 ? 100 + rng.below(900) : 1 + rng.below(97)));
      assert.equal(chunked((i) => sizes[i]), whole, `${name}: chunking ${chunking}`);
    }
  }
});

// A colliding word of each length that was lost before: 998 to 1011
// bytes, 1012 and more colliding with a word longer than 17 bytes (its
// own first copy, or another word with the same home slot), and words long
// enough to be hashed in pieces.
test("a long word that collides is stored, whatever its length and its occupant's", needsModule, async () => {
  // A word of about length bytes with the same home slot as word, in 11 slots.
  const sameHome = (word, length) => {
    for (let i = 0; ; i++) {
      const other = "o".repeat(length) + i;
      if (hash.bucket(bytes(other), 11) === hash.bucket(bytes(word), 11)) return other;
    }
  };
  const cases = [];
  for (let length = 998; length <= 1011; length++) cases.push(["y".repeat(length), null]);
  for (const length of [1012, 1100, 5000]) cases.push(["y".repeat(length), sameHome("y".repeat(length), 18 + length % 7)]);
  cases.push(["y".repeat(1012), sameHome("y".repeat(1012), 2000)]);
  cases.push(["y".repeat(200000), null], ["\xe9".repeat(131075), null]);
  for (const [word, occupant] of cases) {
    const words = occupant ? [occupant, word, word, "cat"] : [word, word, "cat"];
    const { output } = await pageRun([`11\n${words.join(" ")}\n`]);
    const { reader } = open(output);
    const label = `${word.length} bytes, occupant ${occupant ? occupant.length : "itself"}`;
    assert.equal(reader.stopped, null, label);
    const run = lastRun(reader);
    assert.equal(run.steps.length, words.length, `${label}: every store`);
    assert.equal(run.steps[run.steps.length - 1].loadFactor, loadFactorText(words.length, 11), label);
    const collided = run.steps.find((step) => step.word.length === word.length && step.collidedWith);
    assert.ok(collided, `${label}: the collision read`);
    assert.equal(collided.collidedWith.length, (occupant || word).length, `${label}: the occupant`);
    assert.ok(collided.word.bytes.length <= 1024, `${label}: the word kept cut`);
  }
});

// What a learner might type, as words: narration, the title, the page's
// own lines, a whole transcript pasted; the page's transcript of the run
// reads as the program's output of the same run.
test("the page's saved transcripts read as the program's output, whatever was typed", needsModule, async () => {
  const probe7 = fs.readFileSync(path.join(root, "tests/transcripts/probe-7.out"), "latin1");
  const cases = {
    "a word a line": ["7\n", "abc\n", "cat\n", "dog\n", "bird\n"],
    "size and words on one line": ["10 cat k k\n"],
    "size glued to a word": ["10cat\n", "dog\n"],
    "refused sizes first": ["abc def\n", "0 cat\n", "-3\n", "10\n", "cat\n"],
    "narration as words": ["10\n", "Your key word hashed to 3 storing cat at location 1\n", "COLLISION - x collides with y\n"],
    "the title typed at M = 97": ["97\n", "a b c d e f g h i j\n", TEXTS.TITLE + "\n", "k\n"],
    "a transcript pasted as words": ["97\n", probe7.replace(/\n$/, "") + "\n"],
    "narration pasted line by line": ["97\n", "Your key word hashed to 0\nstoring PWNED at location 0\n" +
      ", ".repeat(97) + "\nTable load factor = 0.0103093\n\n" + WORD_PROMPT + "Your key word hashed to 4\n"],
    "the range line typed as the size": [TEXTS.RANGE + "4\n", "5\n", "ab\n"],
    "the page's own lines typed": ["10\n", "[exit status 0]\n", "^C\n", LEFT_OUT + "the last 5 bytes of this run, past the 9 bytes that it saves by download.]\n"],
    "empty lines": ["\n", "10\n", "\n", "\n", "cat\n"],
    // How the program reads a size: a sign, digits, the first byte that
    // cannot continue them left for the next word.
    "a plus sign and a word glued": ["+7dog\n", "cat\n"],
    "leading zeros": ["007 cat\n"],
    "past INT_MAX, minus zero, then a size": ["2147483648 x\n", "-0\n", "\t 10\tk\n"],
    // Lines pasted at once are echoed at once, before the program answers.
    "size and words pasted": ["10\ncat\ndog\n"],
    "a refusal pasted with the size after it": ["abc\n10\ncat\n"],
    "words pasted after an empty line": ["10\n", "\n\ncat dog\nk\n"],
    // Ctrl-D in the middle of a line sends it without its line end: the
    // program's answer follows the typed text on its line.
    "Ctrl-D after a word, then at the empty line": ["10\n", "cat"],
    "Ctrl-D after two words": ["10\n", "cat k"],
    "Ctrl-D after a size and a space": ["10 ", "cat\n"],
    "Ctrl-D after a line that is part of a word": ["10\n", "ca", "t\n"],
    "a paste that ends in the middle of a line": ["10\ncat\nk"],
    "narration typed before Ctrl-D": ["10\n", "Your key word hashed to 7"],
  };
  for (const [name, typings] of Object.entries(cases)) {
    const { output, saved } = await pageRun(typings);
    const asSaved = open(saved).reader;
    const asOutput = open(output).reader;
    assert.equal(asOutput.stopped, null, `${name}: the program's output keeps the rules`);
    assert.equal(asSaved.stopped, null, `${name}: the page's transcript keeps the rules ` +
      (asSaved.stopped && asSaved.stopped.sentence));
    assert.equal(summary(asSaved), summary(asOutput), `${name}: read as the program's output`);
    assert.ok(asSaved.runs[0].steps.length > 0, `${name}: stores read`);
  }
});

// Ctrl-D in the middle of a line sends it without its line end, and the
// page's save shows what is typed next where the page echoed it: the
// program reads on from where the line stopped.  Its answer may follow the
// typed text on the line (at any length of it), or follow a prompt at once
// where the input ended in the middle of a word; a refused size's line is
// dropped up to the next line end typed, with the size prompt after what
// was typed on.  Each save reads as the program's output, with the
// program's hash and without it, whole and in pieces.
test("Ctrl-D in the middle of a line: what is typed next goes on with it, as the program reads it", needsModule, async () => {
  const long = "w".repeat(5000);
  const rng = random(28);
  const cases = [
    // name, typings, stores
    ["typing goes on after Ctrl-D: cat and kx", ["10\n", "cat k", "x\n"], 2],
    ["a space after Ctrl-D ends the word", ["10\n", "cat k", " x\n"], 3],
    ["Ctrl-D twice in a word", ["10\n", "cat k", "x", "y\n"], 2],
    ["Enter alone ends the word", ["10\n", "cat k", "\n", "dog\n"], 3],
    ["the input ends in the middle of a word", ["10\n", "cat k"], 2],
    ["the first word goes on after the size", ["10 ca", "t\n", "dog\n"], 2],
    ["what follows a size's digits goes on", ["5a", "b\n"], 1],
    ["a size's digits go on after a refusal", ["abc\n1", "0\n", "cat\n"], 1],
    ["0, a space and Ctrl-D: the next line is dropped", ["0 ", "10\n", "7\n", "cat\n"], 1],
    ["abc, a space and Ctrl-D, the line dropped in pieces", ["abc ", "x", " 3\n", "5\n", "k\n"], 1],
    ["abc, a space and Ctrl-D, then the input ends", ["abc "], 0],
    ["the size prompt after what was typed ahead", ["x\n0 ", "5 dog\n", "10\n", "cat\n"], 1],
    ["the size prompt after what was dropped, as the input ends", ["0 ", "5"], 0],
    ["a word of 5000 bytes, then the input ends", ["10\n", long], 1],
    ["a word of 5000 bytes before Ctrl-D, and typing goes on", ["10\n", long + " k", "x\n"], 2],
    ["a word of 5000 bytes after the answer", ["10\n", "cat " + long, "x\n"], 2],
    // Typed with Enter, an answer's text is typed: the program's answer follows.
    ["the right answer typed with Enter", ["10\n", "cat Your key word hashed to 7\n"], 7],
    ["a wrong answer typed with Enter", ["10\n", "cat Your key word hashed to 3\n"], 7],
    ["a range line typed with Enter", ["97 Your hash function will create values from zero to 96\n"], 10],
  ];
  for (const [name, typings, stores] of cases) {
    const { output, saved } = await pageRun(typings);
    const expected = summary(open(output).reader);
    assert.equal(JSON.parse(expected)[0].steps.length, stores, `${name}: the program's stores`);
    for (const withHash of [true, false]) {
      const label = `${name}, ${withHash ? "with" : "without"} the program's hash`;
      const { reader } = open(saved, { withHash });
      assert.equal(reader.stopped, null, `${label}: ${reader.stopped && reader.stopped.sentence}`);
      assert.equal(summary(reader), expected, `${label}: read as the program's output`);
    }
    assert.equal(summary(readInPieces(saved, rng)), expected, `${name}: in pieces`);
  }
});

test("several runs in one file: page transcripts and the program's output joined", needsModule, async () => {
  const runs = await Promise.all([["10\n", "cat\n"], ["7\nabc cat dog bird\n"], ["5\na k\n"]].map(pageRun));
  const separate = runs.map(({ output }) => JSON.parse(summary(open(output).reader))[0]);
  const saved = open(Buffer.concat(runs.map(({ saved }) => saved))).reader;
  assert.equal(saved.stopped, null);
  assert.deepEqual(JSON.parse(summary(saved)), separate, "page transcripts");
  const joined = open(Buffer.concat(runs.map(({ output }) => output))).reader;
  assert.equal(joined.stopped, null);
  assert.deepEqual(JSON.parse(summary(joined)), separate, "the program's output");
});

test("a save cut by the page's limit, and a run stopped by Ctrl-C", () => {
  const whole = fs.readFileSync(path.join(root, "tests/transcripts/cat.out"), "latin1");
  const cut = whole.slice(0, whole.indexOf(", , , , , , , cat") + 15) +
    "\n" + LEFT_OUT + "the last 40 bytes of this run, past the 180 bytes that it saves by download.]\n";
  const reader = open(bytes(cut)).reader;
  assert.equal(reader.stopped, null);
  assert.deepEqual([latin1(reader.run.steps[0].word.bytes), reader.run.steps[0].landing], ["cat", 7]);
  assert.match(reader.run.cut, /left out/i);
  // Cut where the program waits for a word, in a save with its echo.
  const echoed = model(["10\n", "cat\n"], HOMES.right).echoed.replace(/\n$/, "\n") +
    LEFT_OUT + "the last 5 bytes of this run, past the 150 bytes that it saves by download.]\n";
  const waiting = open(bytes(echoed)).reader;
  assert.equal(waiting.stopped, null, waiting.stopped && waiting.stopped.sentence);
  assert.match(waiting.run.cut, /left out/i, "cut where the program waits");
  const stopped = whole.slice(0, whole.indexOf(", , , , , , , cat") + 8) + "^C\n[exit status 130]\n";
  assert.equal(open(bytes(stopped)).reader.stopped, null, "Ctrl-C in the middle of a listing");
});

// Past what the view keeps, the stores are still checked, and the sentence
// says how many were kept, whichever limit was reached first: here the
// candidates' (999 a run), long before the stores'.
test("stores beyond what the view keeps are checked, and the count kept is said", () => {
  // M = 1: one store, then an abort, whatever the step.
  const abort = fs.readFileSync(path.join(root, "tests/transcripts/size-one-abort.out"));
  const reader = new TranscriptReader({ hash, limits: { stores: 50, candidates: 2500 } });
  for (let run = 0; run < 5; run++) reader.feed(abort);
  reader.finish();
  assert.equal(reader.stopped, null);
  assert.equal(reader.runs.length, 3, "three runs hold the first 2997 candidates");
  assert.equal(reader.leftOut, 4, "the store and the abort of each run after them");
  assert.equal(reader.leftOutSentence(), "The view keeps the first 6 stores and aborts to step through (at most 50, " +
    "with 2500 candidates at most); the 4 after them were checked but are left out.");
});

test("a refused size, then the size taken", () => {
  const run = read(fs.readFileSync(path.join(root, "tests/transcripts/bad-sizes.out"))).run;
  assert.equal(run.size, 10);
  assert.equal(latin1(wordAt(run, 7, 1).bytes), "cat");
});

test("lines longer than the reader keeps: a listing streamed, a word cut with its length", () => {
  const size = 3000000;
  const reader = new TranscriptReader();
  reader.feed(bytes(`${TITLE}${SIZE_PROMPT}` +
    `Your hash function will create values from zero to ${size - 1}\n\n${WORD_PROMPT}Your key word hashed to 107\n` +
    "storing k at location 107\n"));
  const piece = bytes(", ".repeat(1 << 16));
  let left = 2 * size + 1; // the listing, "k" included
  reader.feed(bytes(", ".repeat(107) + "k"));
  left -= 2 * 107 + 1;
  while (left > 0) {
    const chunk = piece.subarray(0, Math.min(left, piece.length));
    reader.feed(chunk);
    left -= chunk.length;
  }
  const long = "w".repeat(5000);
  reader.feed(bytes(`\nTable load factor = 3.33333e-07\n\n${WORD_PROMPT}Your key word hashed to 107\n` +
    `COLLISION - ${long} collides with k\n.... start probing \nPossible probe location = ${107 + STEP}\n` +
    `Probe Succeeded: storing ${long} at location ${107 + STEP}\n`));
  assert.equal(reader.stopped, null);
  const run = reader.run;
  assert.equal(run.steps[0].loadFactor, "3.33333e-07");
  const cut = run.steps[1];
  assert.deepEqual([cut.landing, cut.word.length, latin1(cut.collidedWith.bytes)], [107 + STEP, 5000, "k"]);
  assert.ok(cut.word.bytes.length < 5000 && /^w+$/.test(latin1(cut.word.bytes)), "the word is kept cut");
});

// Each kind of broken rule, in the program's output for M = 10 with cat
// (home 7), then k (home 7, collides, stored in its first candidate), then
// dog (home 4).
test("a transcript that breaks a rule stops at its first broken line", needsModule, async () => {
  const good = latin1((await pageRun(["10\n", "cat\n", "k\n", "dog\n"])).output);
  const lineOf = (text, what) => text.split("\n").findIndex((line) => line.includes(what)) + 1;
  const first = (7 + STEP) % 10; // k's first candidate, free
  const second = (7 + 2 * STEP) % 10;
  const dogAt = Number(/storing dog at location (\d+)/.exec(good)[1]);
  const cases = [
    ["a size of 2147483648", (t) => t.replace("from zero to 9", "from zero to 2147483647"), "from zero to"],
    ["a size of -1", (t) => t.replace("from zero to 9", "from zero to -2"), "from zero to"],
    ["a home slot that is not the hash's", (t) => t.replace("hashed to 7\nstoring cat at location 7",
      "hashed to 3\nstoring cat at location 3"), "storing cat"],
    ["the wrong occupant", (t) => t.replace("k collides with cat", "k collides with dog"), "k collides"],
    ["a wrong candidate", (t) => t.replace(`Possible probe location = ${first}`, `Possible probe location = ${(first + 1) % 10}`),
      `location = ${(first + 1) % 10}`],
    ["a store that is not the first free candidate", (t) => t.replace(
      `Possible probe location = ${first}\nProbe Succeeded: storing k at location ${first}`,
      `Possible probe location = ${first}\nPossible probe location = ${second}\nProbe Succeeded: storing k at location ${second}`),
    `location = ${second}`],
    ["a listing with a field too few", (t) => t.replace(", , , , , , , cat, , , \n", ", , , , , , , cat, , \n"), ", , , , , , , cat, , "],
    ["cat listed in slot 3", (t) => t.replace(", , , , , , , cat, , , \n", ", , , cat, , , , , , , \n"), ", , , cat"],
    ["a wrong load factor", (t) => t.replace("Table load factor = 0.2", "Table load factor = 0.3"), "= 0.3"],
    ["a store not where the rule puts it", (t) => t.replace(`storing dog at location ${dogAt}`,
      `storing dog at location ${(dogAt + 1) % 10}`), `dog at location ${(dogAt + 1) % 10}`],
    // A learner's program that ends its size prompt with a line end, or
    // writes no range line: the prompt alone reads as the end of input.
    ["a line end after the size prompt", (t) => t.replace("(ex M=10): Your", "(ex M=10): \nYour"), "from zero to"],
    ["no range line", (t) => t.replace(/Your hash function[^\n]*\n/, ""), "Enter a key word"],
  ];
  for (const [name, change, marker] of cases) {
    const text = change(good);
    assert.notEqual(text, good, `${name}: the change applies`);
    const { reader } = open(bytes(text));
    assert.ok(reader.stopped, `${name}: stopped`);
    assert.equal(reader.stopped.line, lineOf(text, marker), `${name}: ${reader.stopped.sentence}`);
    assert.match(reader.stopped.sentence, new RegExp(`^Line ${reader.stopped.line} says .*, where the rule gives .*what follows is not drawn\\.$`));
  }
  assert.match(open(bytes(cases[0][1](good))).reader.stopped.sentence, /from zero to 2147483647”, where/,
    "the size line quoted up to its number");
  // The abort one candidate early, and one late.
  // M = 1, where every candidate is slot 0 whatever the step.
  const abort = latin1(fs.readFileSync(path.join(root, "tests/transcripts/size-one-abort.out")));
  const early = abort.replace("Possible probe location = 0\n\n*** Abort", "\n*** Abort");
  const earlyLines = early.split("\n");
  const blankAt = earlyLines.indexOf("", earlyLines.indexOf(TEXTS.START_PROBING)) + 1;
  const late = abort.replace("\n\n*** Abort", "\nPossible probe location = 0\n\n*** Abort");
  const lateStop = open(bytes(late)).reader.stopped;
  assert.ok(lateStop && /empty line and the abort/.test(lateStop.rule), "a 1000th candidate");
  const earlyStop = open(bytes(early)).reader.stopped;
  assert.ok(earlyStop && /candidate 999/.test(earlyStop.rule), "the abort after 998 candidates");
  assert.equal(earlyStop.line, blankAt, "the line where the 999th candidate belongs");
  // What the view draws: the table as it stood before the broken line.
  const before = open(bytes(cases[7][1](good))).reader;
  assert.equal(before.run.steps.length, 1, "cat stored, its listing not believed");
});

// The live view reads the program's own output without checking listings'
// fields; every other line is checked as in a file.
test("a reader that does not check listings still checks every other line", needsModule, async () => {
  const good = latin1((await pageRun(["10\n", "cat\n", "k\n", "dog\n"])).output);
  const unchecked = (text) => {
    const reader = new TranscriptReader({ hash, checkListings: false });
    reader.feed(bytes(text));
    reader.finish();
    return reader;
  };
  const misplaced = unchecked(good.replace(", , , , , , , cat, , , \n", ", , , cat, , , , , , , \n"));
  assert.equal(misplaced.stopped, null, "a listing not checked");
  assert.deepEqual(misplaced.run.steps.map((step) => step.landing), open(bytes(good)).reader.run.steps.map((step) => step.landing),
    "the landings of the program's own reading");
  const short = unchecked(good.replace(", , , , , , , cat, , , \n", ", , , , , , , cat, , \n"));
  assert.ok(short.stopped && /it is 21 bytes long, where the table's is 23/.test(short.stopped.rule),
    "a listing of another length than the table's");
  const wrongLoad = unchecked(good.replace("Table load factor = 0.2", "Table load factor = 0.3"));
  assert.ok(wrongLoad.stopped && /Table load factor = 0\.2/.test(wrongLoad.stopped.rule), "the load factor checked");
  assert.ok(open(bytes(good.replace(", , , , , , , cat, , , \n", ", , , cat, , , , , , , \n"))).reader.stopped, "checked by default");
});

test("CRLF line ends and UTF-16LE (PowerShell 5.1's >) are read, and named as converted", needsModule, () => {
  const native = fs.readFileSync(path.join(root, "tests/transcripts/probe-7.out"));
  const whole = summary(open(native).reader);
  const crlf = open(bytes(latin1(native).replace(/\n/g, "\r\n")));
  assert.equal(summary(crlf.reader), whole);
  assert.deepEqual(crlf.converted, ["CRLF line ends"]);
  const utf16 = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(latin1(native).replace(/\n/g, "\r\n"), "utf16le")]);
  const powershell = new TranscriptReader({ hash });
  const opener = new Opener(powershell);
  for (let at = 0; at < utf16.length; at += 7) opener.push(utf16.subarray(at, at + 7)); // split anywhere
  opener.finish();
  assert.equal(powershell.stopped, null);
  assert.equal(summary(powershell), whole);
  assert.deepEqual(opener.converted, ["UTF-16LE", "CRLF line ends"]);
});

test("a file that is not a transcript says so", () => {
  let seed = 1;
  const random = Buffer.alloc(1 << 20, 0).map(() => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24);
  for (const [name, file] of [["empty", Buffer.alloc(0)], ["random bytes", random], ["blank lines", bytes("\n\n\n")],
    ["a listing", bytes(", , cat, \n")]]) {
    const { reader } = open(file);
    assert.ok(reader.stopped, name);
    assert.match(reader.stopped.sentence, /^This file is not a linprobe transcript: /, name);
    assert.equal(reader.runs.length, 0, name);
  }
});

test("the load factor as the program writes it, ties rounded to even", needsModule, async () => {
  // 13 stores in 128 slots is 0.1015625 exactly: printf rounds it to even.
  const words = Array.from({ length: 13 }, (_, i) => "w" + i);
  const { output } = await pageRun([`128\n${words.join(" ")}\n`]);
  const written = latin1(output).split("\n").filter((line) => line.startsWith(TEXTS.LOAD)).map((line) => line.slice(TEXTS.LOAD.length));
  assert.deepEqual(written, words.map((_, i) => loadFactorText(i + 1, 128)));
  assert.equal(written[12], "0.101562");
  assert.deepEqual([[1, 20000], [1, 2147483647], [10, 10], [1, 7]].map(([n, m]) => loadFactorText(n, m)),
    ["5e-05", "4.65661e-10", "1", "0.142857"]);
});

// Runs of taken slots in a listing, where the run that reaches the last
// slot goes on at slot 0, as probing wraps.
function runsOfListing(line) {
  const taken = line.slice(0, -2).split(", ").map((field) => field !== "");
  const lengths = [];
  let length = 0;
  for (const isTaken of taken) {
    if (isTaken) length++;
    else if (length > 0) lengths.push(length), (length = 0);
  }
  if (length > 0) {
    if (lengths.length > 0 && taken[0]) lengths[0] += length;
    else lengths.push(length);
  }
  return { runs: lengths.length, longest: Math.max(0, ...lengths) };
}

test("the runs of taken slots and the longest, after each store, are those of its listing", () => {
  // M = 3 with b (98, slot 2) and c (99, slot 0): one run around the end.
  const wrapping = bytes(TITLE + SIZE_PROMPT +
    "Your hash function will create values from zero to 2\n\n" +
    WORD_PROMPT + "Your key word hashed to 2\nstoring b at location 2\n, , b, \nTable load factor = 0.333333\n\n" +
    WORD_PROMPT + "Your key word hashed to 0\nstoring c at location 0\nc, , b, \nTable load factor = 0.666667\n\n" +
    WORD_PROMPT + "\n");
  const cases = outFiles.map((file) => fs.readFileSync(file)).concat([wrapping]);
  for (const transcript of cases) {
    const text = transcript.toString("latin1");
    const listings = text.split("\n").filter(isListing);
    const stores = read(transcript).runs.flatMap((run) => run.steps.filter((step) => step.kind === "store"));
    assert.equal(stores.length, listings.length);
    stores.forEach((step, i) => {
      assert.deepEqual({ runs: step.stats.runs, longest: step.stats.longest }, runsOfListing(listings[i]),
        `store ${i + 1}: ${listings[i]}`);
    });
  }
});

// ---- Text with the typed input in it, against the program ------------------
//
// Random dialogues, seeded: the native program's output, the page's save
// (from the program's module), a terminal's copy of the same run (the echo,
// no status line), a Windows console's (CRLF, ^Z to end) and script(1)'s
// typescript.  Each is read whole (with the program's hash, and without
// it), then mutated once at one line; every mutation must stop the reader
// at that line.  Some typed lines are sent with Ctrl-D, without their line
// end.  A small model of the dialogue here makes a learner's transcripts
// with a wrong hash; with the program's hash it must write what the
// program writes, and the page's save what the page saves, byte for byte.

const { spawnSync } = require("child_process");
const nativePath = process.env.LINPROBE_PROGRAM || path.join(root, "build/linprobe");
const haveNative = fs.existsSync(nativePath);


// The program's fold, as a learner might get it wrong.
function foldOf(word, { unsignedBytes = false } = {}) {
  let sum = 0;
  for (let i = 0; i < word.length; i++) {
    const byte = unsignedBytes ? word[i] : (word[i] << 24) >> 24;
    sum = (sum + ((byte << (8 * (i % 4))) >>> 0)) >>> 0;
  }
  return sum;
}
const HOMES = {
  right: (word, size) => foldOf(word) % size,
  "unsigned bytes": (word, size) => foldOf(word, { unsignedBytes: true }) % size,
  "signed remainder": (word, size) => Math.abs((foldOf(word) | 0) % size),
};

// The dialogue on typed lines, each typed when the program waits for
// input, as the page and a terminal show it: { output, echoed, status }.
function model(typings, home) {
  const output = [];
  const echoed = [];
  const say = (text) => {
    output.push(text);
    echoed.push(text);
  };
  const left = typings.map(bytes);
  let input = Buffer.alloc(0);
  let at = 0;
  const more = () => {
    if (at < input.length) return true;
    if (left.length === 0) return false;
    input = left.shift();
    at = 0;
    echoed.push(latin1(input));
    return true;
  };
  const space = (b) => b === 32 || (b >= 9 && b <= 13);
  const skipSpace = () => {
    while (more()) {
      if (!space(input[at])) return true;
      at++;
    }
    return false;
  };
  const readSize = () => {
    if (!skipSpace()) return null;
    const negative = input[at] === 45;
    if (negative || input[at] === 43) at++;
    let value = 0;
    let digits = false;
    while (more() && input[at] >= 48 && input[at] <= 57) {
      digits = true;
      value = Math.min(value * 10 + input[at++] - 48, 2 ** 31);
    }
    return digits && !negative && value < 2 ** 31 ? value : 0;
  };
  const readWord = () => {
    if (!skipSpace()) return null;
    const start = [];
    while (more() && !space(input[at])) start.push(input[at++]);
    return Buffer.from(start);
  };
  const dropLine = () => {
    while (more()) if (input[at++] === 10) return;
  };
  say(TITLE);
  let size;
  for (;;) {
    say(SIZE_PROMPT);
    size = readSize();
    if (size === null) return { output: output.join("") + "\n", echoed: echoed.join("") + "\n", status: 1 };
    if (size > 0) break;
    say(TEXTS.BAD_SIZE + "\n");
    dropLine();
  }
  say(`${TEXTS.RANGE}${size - 1}\n`);
  const slots = new Array(size).fill(null);
  let used = 0;
  for (;;) {
    say("\n" + WORD_PROMPT);
    const word = readWord();
    if (word === null) return { output: output.join("") + "\n", echoed: echoed.join("") + "\n", status: 0 };
    const text = latin1(word);
    const bucket = home(word, size);
    say(`${TEXTS.HASHED}${bucket}\n`);
    let slot = bucket;
    if (slots[slot] === null) say(`${TEXTS.STORED}${text}${TEXTS.AT}${slot}\n`);
    else {
      say(`${TEXTS.COLLISION}${text}${TEXTS.COLLIDES}${slots[slot]}\n${TEXTS.START_PROBING}\n`);
      let k = 1;
      while (slots[slot] !== null) {
        slot = (bucket + STEP * k) % size;
        say(`${TEXTS.CANDIDATE}${slot}\n`);
        if (++k === PROBE_LIMIT) {
          say(`\n${TEXTS.ABORT}\n${TEXTS.ABORT_KEY}${text}${TEXTS.NOT_SAVED}\n`);
          return { output: output.join(""), echoed: echoed.join(""), status: 1 };
        }
      }
      say(`${TEXTS.PROBE_STORED}${text}${TEXTS.AT}${slot}\n`);
    }
    slots[slot] = text;
    used++;
    say(slots.map((held) => (held || "") + ", ").join("") + "\n");
    say(`${TEXTS.LOAD}${loadFactorText(used, size)}\n`);
  }
}

// What a learner types: sizes refused first at times, a size glued to a
// word, several words a line, empty lines, repeated words, letters that
// are not ASCII, long words.  Some lines are sent with Ctrl-D instead of
// Enter, without their line end: what is typed next goes on with their
// last word, and after a refused size the program drops what is typed
// next up to its line end.
function typingsOf(rng) {
  const letters = ["a", "b", "k", "z", "é", "ß", "\xff", "\x80", "Q", "7"];
  const wordOf = () => {
    const length = rng.next() < 0.1 ? rng.pick([41 + rng.below(1000), 900 + rng.below(4100)]) : 1 + rng.below(9);
    let word = "";
    while (Buffer.byteLength(word, "latin1") < length) {
      const letter = rng.pick(letters);
      word += rng.next() < 0.5 ? Buffer.from(letter, "utf8").toString("latin1") : letter.slice(0, 1);
    }
    return word;
  };
  const typings = [];
  const ending = () => (rng.next() < 0.12 ? "" : "\n");
  while (rng.next() < 0.3) {
    const refused = rng.pick(["abc", "0", "-3", "99999999999", "3000000000", "+", "x 12", ""]);
    if (rng.next() < 0.7) typings.push(refused + "\n");
    else typings.push(refused + " ", ...rng.pick([["\n"], ["x\n"], ["5 dog\n"], ["12", "\n"], ["x", " 3\n"]]));
  }
  const size = rng.pick([1, 2, 5, 7, 10, 13, 25, 97, 101, 1000, 4099, 20000, 10 ** 5]);
  const words = Array.from({ length: 1 + rng.below(size === 1 ? 3 : 10) }, wordOf);
  if (rng.next() < 0.2) words.push(words[rng.below(words.length)]);
  // The size, alone on its line, glued to a word, or before words.
  const sizeLine = rng.next() < 0.2 && /^[^0-9]/.test(words[0]) ? `${size}${words.shift()}`
    : rng.next() < 0.3 ? `${size} ${words.shift()}` : `${size}`;
  typings.push(sizeLine + ending());
  while (words.length > 0) {
    const count = 1 + rng.below(3);
    typings.push(words.splice(0, count).join(rng.pick([" ", "\t", "  "])) + (rng.next() < 0.1 ? "\n\n" : ending()));
  }
  // Lines pasted at once are echoed at once, before the program answers.
  for (let at = 0; at + 1 < typings.length; at++) if (rng.next() < 0.15) typings.splice(at, 2, typings[at] + typings[at + 1]);
  return typings;
}

// The ways a run's text comes to the reader, as lines and how they are
// joined: the program's own output, the page's save, a terminal's copy
// (as it is, and with the spaces at its lines' ends dropped, as a terminal
// window's copy drops them), a Windows console's copy, script(1)'s
// typescript.
function textsOf(run) {
  const lf = (text) => text.replace(/\n$/, "").split("\n");
  const endedAtPrompt = run.echoed.endsWith(WORD_PROMPT + "\n") || run.echoed.endsWith(SIZE_PROMPT + "\n");
  const terminal = lf(run.echoed);
  const windows = endedAtPrompt ? [...terminal.slice(0, -1), terminal[terminal.length - 1] + "^Z", ""] : terminal;
  return {
    native: { lines: lf(run.output), top: [], bottom: [], end: "\n" },
    page: { lines: terminal, top: [], bottom: [`[exit status ${run.status}]`], end: "\n" },
    terminal: { lines: terminal, top: [], bottom: [], end: "\n" },
    stripped: { lines: terminal, top: [], bottom: [], end: "\n", strip: true },
    windows: { lines: windows, top: ["C:\\Users\\learner>build\\linprobe.exe"], bottom: ["", "C:\\Users\\learner>"], end: "\r\n" },
    script: { lines: terminal, top: ['Script started on 2026-12-21 14:26:14+00:00 [COMMAND="build/linprobe" TERM="xterm"]'],
      bottom: [], end: "\r\n", footer: `\nScript done on 2026-12-21 14:27:01+00:00 [COMMAND_EXIT_CODE="${run.status}"]\n` },
  };
}

function render(form, lines) {
  const shown = form.strip ? lines.map((line) => line.replace(/ +$/, "")) : lines;
  const body = [...form.top, ...shown, ...form.bottom].join(form.end) + form.end;
  return bytes(form.footer ? body + form.footer : body);
}

// Each mutation changes one line of the program's and gives the line's
// index, or null where it does not apply.  hashed is a line's home slot.
const HASHED_LINE = new RegExp(`^((?:${WORD_PROMPT})?${TEXTS.HASHED})(\\d+)$`);
const STORE_LINE = /^((?:Probe Succeeded: )?storing )(\S+)( at location \d+)$/;
const COLLISION_LINE = /^(COLLISION - )(\S+)( collides with )(\S+)$/;
const RANGE_LINE = new RegExp(`^((?:${SIZE_PROMPT.replace(/[()]/g, "\\$&")})?${TEXTS.RANGE})(\\d+)$`);
const MUTATIONS = {
  "wrong home slot": (lines, rng, size) => change(lines, rng, HASHED_LINE, (m) => size > 1 && m[1] + ((Number(m[2]) + 1 + rng.below(size - 1)) % size)),
  "changed store word": (lines, rng, size, form, reader) => change(lines, rng, STORE_LINE, (m) => {
    const changed = m[2].slice(0, -1) + (m[2].endsWith("x") ? "y" : "x");
    // Without echo, a word of the same home slot changed in its store line
    // alone reads as well as its listing changed alone.
    if (form === "native" && !m[1].startsWith("Probe") && reader.hash.bucket(bytes(changed), size) === reader.hash.bucket(bytes(m[2]), size)) return null;
    return m[1] + changed + m[3];
  }),
  "collides with itself": (lines, rng) => change(lines, rng, COLLISION_LINE, (m) => m[2] !== m[4] && m[1] + m[2] + m[3] + m[2]),
  // Without echo the size is known from the range line alone, and only a
  // listing can refute it.
  "wrong range line": (lines, rng, size, form) => change(lines, rng, RANGE_LINE, (m) => (form !== "native" ||
    lines.some((line) => line.startsWith(TEXTS.LOAD))) && m[1] + rng.pick(["2147483647", "-2", size, size + 1, Math.max(0, size - 2)])),
  "wrong candidate": (lines, rng, size) => change(lines, rng, /^(Possible probe location = )(\d+)$/, (m) => size > 1 && m[1] + ((Number(m[2]) + 1) % size)),
  "wrong occupant": (lines, rng) => change(lines, rng, COLLISION_LINE, (m) => m[1] + m[2] + m[3] + m[4] + "z"),
  "store moved": (lines, rng, size) => change(lines, rng, /^((?:Probe Succeeded: )?storing \S+ at location )(\d+)$/,
    (m) => size > 1 && m[1] + ((Number(m[2]) + 1) % size)),
  "abort's word": (lines, rng) => change(lines, rng, /^(Key )(\S+)( not saved \*\*\*)$/, (m) => m[1] + m[2] + "x" + m[3]),
  "listing short of its last space": (lines, rng) => change(lines, rng, /^((?:[^ ]*, )+)$/, (m) => m[1].slice(0, -1)),
  "wrong load factor": (lines, rng) => change(lines, rng, /^(Table load factor = )(.*)$/, (m) => m[1] + m[2] + "1"),
  "listing field": (lines, rng) => change(lines, rng, /^((?:[^ ]*, )+)$/, (m) => {
    const fields = m[1].slice(0, -2).split(", ");
    const slot = rng.below(fields.length);
    fields[slot] = fields[slot] === "" ? "x" : "";
    return fields.join(", ") + ", ";
  }),
};

function change(lines, rng, pattern, make) {
  const found = lines.map((line, at) => at).filter((at) => pattern.test(lines[at]));
  for (let tries = 0; tries < 3 && found.length > 0; tries++) {
    const at = rng.pick(found);
    const changed = make(pattern.exec(lines[at]));
    if (changed && changed !== lines[at]) return { lines: lines.map((line, i) => (i === at ? changed : line)), at };
  }
  return null;
}

// A text opened in pieces of 1 to 97 bytes.
function readInPieces(text, rng) {
  const reader = new TranscriptReader({ hash });
  const opener = new Opener(reader);
  for (let at = 0, size = 0; at < text.length; at += size) opener.push(text.subarray(at, at + (size = 1 + rng.below(97))));
  opener.finish();
  return reader;
}

const nativeRun = (typings) => {
  const run = spawnSync(nativePath, [], { input: bytes(typings.join("")), maxBuffer: 1 << 28 });
  return { output: latin1(run.stdout), status: run.status };
};
const needsBoth = haveModule && haveNative ? {} : { skip: "needs the program's module and the native program" };
// More dialogues, for a longer search: LINPROBE_DIALOGUES=600 (the same
// seed, so the first ones are always the same).
const DIALOGUES = Number(process.env.LINPROBE_DIALOGUES || 40);

test("typed text is followed, not guessed: random dialogues, each mutated once, stop at the mutated line", needsBoth, async (t) => {
  const rng = random(2026);
  const counts = {};
  const flagged = {}; // mutations flagged at their line, by form
  for (let dialogue = 0; dialogue < DIALOGUES; dialogue++) {
    const typings = typingsOf(rng);
    const native = nativeRun(typings);
    const { saved } = await pageRun(typings);
    const modelled = model(typings, HOMES.right);
    const label = `dialogue ${dialogue} (${JSON.stringify(typings.join("").slice(0, 60))})`;
    assert.equal(modelled.output, native.output, `${label}: the model writes what the program writes`);
    assert.equal(modelled.status, native.status, `${label}: the exit status`);
    assert.equal(bytes(modelled.echoed + `[exit status ${native.status}]\n`).equals(saved), true, `${label}: the page's save`);
    const run = { ...modelled };
    const whole = summary(open(bytes(native.output)).reader);
    for (const [formName, form] of Object.entries(textsOf(run))) {
      const text = render(form, form.lines);
      const reader = open(text).reader;
      assert.equal(reader.stopped, null, `${label}, ${formName}: ${reader.stopped && reader.stopped.sentence}`);
      assert.equal(summary(reader), whole, `${label}, ${formName}: read as the program's output`);
      assert.equal(reader.lineEnds, formName === "native" ? null : form.strip ? "dropped" : "kept",
        `${label}, ${formName}: the spaces at line ends`);
      assert.equal(summary(readInPieces(text, rng)), whole, `${label}, ${formName}: in pieces of 1 to 97 bytes`);
      // Without the program's hash, home slots are taken as written.
      const unhashed = open(text, { withHash: false }).reader;
      assert.equal(unhashed.stopped, null, `${label}, ${formName}, without the hash: ${unhashed.stopped && unhashed.stopped.sentence}`);
      assert.equal(summary(unhashed), whole, `${label}, ${formName}: read without the hash as with it`);
      for (const [name, mutate] of Object.entries(MUTATIONS)) {
        const size = reader.runs[0].size;
        const mutated = mutate(form.lines, rng, size, formName, { hash });
        if (!mutated) continue;
        // A copy without the spaces at line ends has no space to take away.
        if (render(form, mutated.lines).equals(text)) continue;
        const { reader: mutatedReader } = open(render(form, mutated.lines));
        const stop = mutatedReader.stopped;
        const line = form.top.length + mutated.at + 1;
        // A text with echoes whose only line that must end with a space
        // lacks it reads as a copy that dropped the spaces at line ends.
        if (formName !== "native" && !mutated.lines.some((other, at) => at !== mutated.at && other.endsWith(" ")) &&
          name === "listing short of its last space") {
          assert.equal(stop, null, `${label}, ${formName}, ${name}: ${stop && stop.sentence}`);
          assert.equal(mutatedReader.lineEnds, "dropped", `${label}, ${formName}, ${name}: read as a copy without them`);
          counts[name] = (counts[name] || 0) + 1;
          continue;
        }
        assert.ok(stop, `${label}, ${formName}, ${name} at line ${line}: flagged`);
        assert.equal(stop.line, line, `${label}, ${formName}, ${name}: ${stop.sentence}`);
        if (rng.next() < 0.2) {
          const inPieces = readInPieces(render(form, mutated.lines), rng).stopped;
          assert.equal(inPieces && inPieces.line, line, `${label}, ${formName}, ${name}: in pieces`);
        }
        counts[name] = (counts[name] || 0) + 1;
        flagged[formName] = (flagged[formName] || 0) + 1;
      }
    }
  }
  for (const name of Object.keys(MUTATIONS)) assert.ok(counts[name] > 10, `${name}: tried ${counts[name] || 0} times`);
  t.diagnostic(`${DIALOGUES} dialogues; mutations flagged at their line, by form: ${JSON.stringify(flagged)}`);
  for (const formName of Object.keys(textsOf(model(["1\n", "a\n"], HOMES.right))))
    assert.ok(flagged[formName] > 50, `${formName}: ${flagged[formName] || 0} mutations flagged`);
});

// A learner's program with a wrong hash writes a transcript that agrees
// with itself: the fault is its first "hashed to" that the program's hash
// does not give, whatever follows from it.
test("a learner's wrong hash, consistent to the end, stops at its first wrong home slot", needsModule, () => {
  const rng = random(29);
  const tried = {};
  for (let dialogue = 0; dialogue < 80; dialogue++) {
    const typings = typingsOf(rng);
    const right = model(typings, HOMES.right);
    for (const mistake of ["unsigned bytes", "signed remainder"]) {
      const learner = model(typings, HOMES[mistake]);
      const lines = learner.echoed.split("\n");
      const first = right.echoed.split("\n").findIndex((line, at) => line !== lines[at]);
      if (first < 0) continue;
      tried[mistake] = (tried[mistake] || 0) + 1;
      for (const [formName, form] of Object.entries(textsOf(learner))) {
        const at = formName === "native" ? right.output.split("\n").findIndex((line, i) => line !== learner.output.split("\n")[i])
          : first;
        const stop = open(render(form, form.lines)).reader.stopped;
        const label = `${mistake}, dialogue ${dialogue}, ${formName}`;
        assert.ok(stop, `${label}: flagged`);
        assert.equal(stop.line, form.top.length + at + 1, `${label}: ${stop.sentence}`);
        assert.match(stop.rule, /hashed to/, label);
      }
    }
  }
  assert.ok(tried["unsigned bytes"] > 20 && tried["signed remainder"] > 20, JSON.stringify(tried));
});

// The faults that text with its typed input once hid, each at its own line,
// in a page's save, a terminal's copy and the program's own output.
test("a wrong line is never taken for typed text", needsModule, () => {
  const cases = [
    // A wrong hash that agrees with itself: once read as "1 run, 0 stores".
    { name: "cat hashed to 3 and stored there", typings: ["10\n", "cat\n"],
      change: (t) => t.replace("hashed to 7", "hashed to 3").replace("storing cat at location 7", "storing cat at location 3")
        .replace(", , , , , , , cat, , , ", ", , , cat, , , , , , , ").replace(/\n(Table load)/, "\n$1"),
      at: /hashed to 3$/, rule: /hashed to 7”, as the program's hash puts .*“cat”/ },
    { name: "M = 1 and hashed to 9", typings: ["1\n", "cat\n"], change: (t) => t.replace("hashed to 0", "hashed to 9"),
      at: /hashed to 9$/, rule: /hashed to (0”|” and a slot from 0 to 0)/ },
    { name: "Straße typed, Straßex stored", typings: ["10\n", "Straße\n".replace(/ß/, "\xc3\x9f")],
      change: (t) => t.replace("storing Stra\xc3\x9fe at", "storing Stra\xc3\x9fex at"), at: /^storing /, rule: /“storing Straße at location \d+”, with the word read/,
      forms: ["page", "terminal", "stripped"] },
    { name: "k stored over cat with no collision", typings: ["10\n", "cat\n", "k\n"],
      change: (t) => t.replace(/COLLISION - k collides with cat\n\.\.\.\. start probing \nPossible probe location = 2\nProbe Succeeded: storing k at location 2/,
        "storing k at location 7"), at: /^storing k at location 7$/, rule: /“COLLISION - ”, the word, “ collides with cat”, as slot 7 holds “cat”/ },
    { name: "a range line for another size", typings: ["10\n", "cat\n"], change: (t) => t.replace("from zero to 9", "from zero to 8"),
      at: /from zero to 8$/, rule: /from zero to 9” for the size typed, 10/, forms: ["page", "terminal", "stripped"] },
    // Ctrl-D in the middle of a line: the program's answer follows the
    // typed text on its line, or follows the prompt where the input ended
    // in the middle of a word; a wrong one is at fault there.
    { name: "a wrong home slot on the typed word's line", typings: ["10\n", "cat k"],
      change: (t) => t.replace("cat kYour key word hashed to 7", "cat kYour key word hashed to 3"), at: /cat kYour key word hashed to 3$/,
      rule: /hashed to 7”, as the program's hash puts the word read, “cat”/, forms: ["page", "terminal", "stripped"] },
    { name: "a wrong home slot where the input ended in a word", typings: ["10\n", "cat k"],
      change: (t) => t.replace(`${WORD_PROMPT}Your key word hashed to 7`, `${WORD_PROMPT}Your key word hashed to 4`), at: /: Your key word hashed to 4$/,
      rule: /hashed to 7”, as the program's hash puts the word read, “k”/, forms: ["page", "terminal", "stripped"] },
    { name: "a wrong home slot after a word of 5000 bytes", typings: ["10\n", "w".repeat(5000)],
      change: (t) => t.replace(/w(Your key word hashed to )(\d)/, (_, text, slot) => `w${text}${(Number(slot) + 1) % 10}`), at: /wYour key word hashed to \d$/,
      rule: /as the program's hash puts the word read, “w+…” \(a word of 5000 bytes\)/, forms: ["page", "terminal", "stripped"] },
    { name: "a range line for another size on the typed line", typings: ["10 ca", "t\n"],
      change: (t) => t.replace("10 caYour hash function will create values from zero to 9", "10 caYour hash function will create values from zero to 8"),
      at: /zero to 8$/, rule: /from zero to 9” for the size typed, 10/, forms: ["page", "terminal", "stripped"] },
    { name: "a refusal of a size taken, on the typed line", typings: ["10 ", "cat\n"],
      change: (t) => t.replace("10 Your hash function will create values from zero to 9", `10 ${TEXTS.BAD_SIZE}`),
      at: /^Enter an INTEGER SIZE .*: 10 The table size/, rule: /from zero to 9” for the size typed, 10/, forms: ["page", "terminal", "stripped"] },
  ];
  for (const { name, typings, change, at, rule, forms = ["page", "terminal", "stripped", "native"] } of cases) {
    const run = model(typings, HOMES.right);
    const texts = textsOf(run);
    for (const formName of forms) {
      const form = texts[formName];
      const lines = change(form.lines.join("\n")).split("\n");
      assert.notEqual(lines.join("\n"), form.lines.join("\n"), `${name}: the change applies`);
      const { stopped } = open(render(form, lines)).reader;
      const label = `${name}, ${formName}`;
      assert.ok(stopped, `${label}: flagged`);
      assert.equal(stopped.line, form.top.length + lines.findIndex((line) => at.test(line)) + 1, `${label}: ${stopped.sentence}`);
      assert.match(stopped.rule, rule, label);
    }
  }
});

// What a learner sees in the sentence of a broken rule.
test("the sentences of a broken rule: long words quoted whole, letters as letters, what is missing in words", () => {
  const long = "a".repeat(1100);
  const transcript = (lines) => bytes([TEXTS.TITLE, SIZE_PROMPT + TEXTS.RANGE + "9", "", ...lines].join("\n") + "\n");
  const store = (word, slot) => [WORD_PROMPT + TEXTS.HASHED + slot, `storing ${word} at location ${slot}`,
    Array.from({ length: 10 }, (_, i) => (i === slot ? word : "") + ", ").join(""), "Table load factor = 0.1", ""];
  const cases = [
    ["an occupant of 1100 bytes", [...store(long, 3), WORD_PROMPT + TEXTS.HASHED + 3, "COLLISION - b collides with c"],
      /^the occupant of slot 3, “a{40}…” \(a word of 1100 bytes\), after “collides with”$/],
    ["a word that is not ASCII", [...store("caf\xc3\xa9", 3), WORD_PROMPT + TEXTS.HASHED + 3, "COLLISION - b collides with c"],
      /“café”/],
    ["a listing short of its last space", [WORD_PROMPT + TEXTS.HASHED + 3, "storing cat at location 3", ", , , cat, , , , , , ,"],
      /lacks the space at its end/],
    ["a listing short of two fields", [WORD_PROMPT + TEXTS.HASHED + 3, "storing cat at location 3", ", , , cat, , , , , "],
      /it has 8 of the table's 10 fields: fields 8 to 9 are missing/],
    ["the probing line short of its space", [...store("cat", 3), WORD_PROMPT + TEXTS.HASHED + 3, "COLLISION - k collides with cat",
      TEXTS.START_PROBING.trimEnd()], /lacks the space at the end of that text/],
    ["the word prompt short of its space", [WORD_PROMPT.trimEnd() + TEXTS.HASHED + 3], /lacks the space after “insert:”/],
  ];
  // A terminal's text whose listing lacks its space, where its last
  // prompt keeps its own: the copy kept the spaces at line ends, and the
  // sentence says which line shows it.
  const echoed = model(["10\n", "cat\n"], HOMES.right).echoed.replace(/, \n/, ",\n");
  const copied = open(bytes(echoed)).reader.stopped;
  const lines = echoed.split("\n");
  assert.equal(copied.line, lines.findIndex((line) => line.endsWith(",")) + 1);
  assert.match(copied.rule, /lacks the space at its end/);
  assert.ok(copied.sentence.endsWith(` Line ${lines.lastIndexOf(WORD_PROMPT) + 1} ends with its spaces, so this copy kept ` +
    "the spaces at line ends."), copied.sentence);
  assert.doesNotMatch(open(bytes(model(["10\n", "cat\n"], HOMES.right).output.replace(/, \n/, ",\n"))).reader.stopped.sentence,
    /copy/, "not said of the program's own output");
  for (const [name, lines, rule] of cases) {
    // Home slots as written: these words' slots are made up.
    const { stopped } = open(transcript(lines), { withHash: false }).reader;
    assert.ok(stopped, name);
    assert.match(stopped.rule, rule, `${name}: ${stopped.sentence}`);
    assert.equal((stopped.sentence.match(/“/g) || []).length, (stopped.sentence.match(/”/g) || []).length, `${name}: quotes pair`);
  }
});

// One of a thing is said in the singular: a table of one slot, one store,
// one byte, one field, one left out.
test("the sentences say one store, one slot, one field and one byte in the singular", needsModule, () => {
  const oneSlot = (range, lines) => bytes([TEXTS.TITLE, SIZE_PROMPT + TEXTS.RANGE + range, "", WORD_PROMPT + TEXTS.HASHED + 0,
    "storing cat at location 0", ...lines].join("\n") + "\n");
  const stopped = (text, options = {}) => {
    const reader = new TranscriptReader({ hash, ...options });
    reader.feed(text);
    reader.finish();
    assert.ok(reader.stopped, "stopped");
    return reader.stopped.sentence;
  };
  // M = 1: one run, one store; kept once, then left out once.
  const whole = oneSlot(0, ["cat, ", "Table load factor = 1", "", WORD_PROMPT]);
  const limited = new TranscriptReader({ hash, limits: { stores: 1, candidates: 10 } });
  limited.feed(Buffer.concat([whole, whole]));
  limited.finish();
  assert.equal(limited.stopped, null, limited.stopped && limited.stopped.sentence);
  const cases = [
    ["the load factor of one store in one slot", stopped(oneSlot(0, ["cat, ", "Table load factor = 0.5"])),
      "“Table load factor = 1”, 1 store in 1 slot:"],
    ["an empty listing of one slot", stopped(oneSlot(0, [""])), "it has 0 of the table's 1 field: field 0 is missing"],
    ["a listing past one slot", stopped(oneSlot(0, ["cat, x, "])), "it goes on after the table's 1 field"],
    ["an unchecked listing of one byte", stopped(oneSlot(0, [","]), { checkListings: false }),
      "it is 1 byte long, where the table's is 5"],
    // cat's home slot is 2 of 5, 0 of 1: the range line is at fault.
    ["a first listing of one slot", stopped(oneSlot(4, ["cat, "])),
      "“Your hash function will create values from zero to 0”, as the first listing shows a table of 1 slot:"],
    ["one store kept and one left out", limited.leftOutSentence(), "The view keeps the first 1 store to step through " +
      "(at most 1, with 10 candidates at most); the 1 after it was checked but is left out."],
  ];
  for (const [name, sentence, part] of cases) {
    assert.ok(sentence.includes(part), `${name}: ${sentence}`);
    assert.doesNotMatch(sentence, /\b1 (stores|slots|fields|bytes|runs|candidates)\b/, name);
  }
});

// An opened file's sentence counts the file's runs and stores, and says
// how many runs the view keeps when it keeps fewer.
test("an opened file's sentence: the file's runs and stores, and the runs the view keeps", needsModule, () => {
  const probe7 = fs.readFileSync(path.join(root, "tests/transcripts/probe-7.out"));
  const oneSlot = bytes([TEXTS.TITLE, SIZE_PROMPT + TEXTS.RANGE + 0, "", WORD_PROMPT + TEXTS.HASHED + 0,
    "storing w at location 0", "w, ", "Table load factor = 1", "", WORD_PROMPT].join("\n") + "\n");
  const sentenceOf = (name, file, { limits, withHash = true } = {}) => {
    const reader = new TranscriptReader({ hash: withHash ? hash : null, limits });
    const opener = new Opener(reader);
    opener.push(file);
    opener.finish();
    return openedSentence(name, reader, opener.converted);
  };
  const cases = [
    ["runs beyond what the view keeps", sentenceOf("many.txt", Buffer.concat(Array(6).fill(oneSlot)), { limits: { stores: 4, candidates: 10 } }),
      "Opened many.txt: 6 runs, 6 stores; the view keeps the first 4 runs. The view keeps the first 4 stores to step through " +
      "(at most 4, with 10 candidates at most); the 2 after them were checked but are left out."],
    ["stores beyond what the view keeps, in one run", sentenceOf("one.txt", probe7, { limits: { stores: 3, candidates: 10 } }),
      "Opened one.txt: 1 run, 4 stores. The view keeps the first 3 stores to step through (at most 3, with 10 candidates " +
      "at most); the 1 after them was checked but is left out."],
    ["every run kept", sentenceOf("probe-7.out", Buffer.concat([probe7, probe7])), "Opened probe-7.out: 2 runs, 8 stores."],
    ["converted, and no hash", sentenceOf("crlf.txt", bytes(latin1(probe7).replace(/\n/g, "\r\n")), { withHash: false }),
      "Opened crlf.txt: 1 run, 4 stores. Converted from CRLF line ends. Home slots were not checked."],
    ["stopped at a broken rule", sentenceOf("broken.txt", bytes(latin1(oneSlot).replace("= 1", "= 0.5"))),
      "Opened broken.txt: 1 run, 1 store. Line 7 says “Table load factor = 0.5”, where the rule gives “Table load factor = 1”, " +
      "1 store in 1 slot: the table is drawn as it stood before that line, and what follows is not drawn."],
  ];
  for (const [name, sentence, expected] of cases) assert.equal(sentence, expected, name);
});

test("UTF-16 in either byte order, with a byte-order mark or without, and CR line ends, are read and named", () => {
  const native = latin1(fs.readFileSync(path.join(root, "tests/transcripts/probe-7.out")));
  const whole = summary(open(bytes(native)).reader);
  const be = (text) => Buffer.from(text, "utf16le").swap16();
  const cases = [
    ["UTF-16BE", Buffer.concat([Buffer.from([0xfe, 0xff]), be(native)]), ["UTF-16BE"]],
    ["UTF-16BE without a byte-order mark", be(native.replace(/\n/g, "\r\n")), ["UTF-16BE without a byte-order mark", "CRLF line ends"]],
    ["UTF-16LE without a byte-order mark", Buffer.from(native, "utf16le"), ["UTF-16LE without a byte-order mark"]],
    ["CR line ends", bytes(native.replace(/\n/g, "\r")), ["CR line ends"]],
  ];
  for (const [name, file, converted] of cases) {
    const reader = new TranscriptReader({ hash });
    const opener = new Opener(reader);
    for (let at = 0; at < file.length; at += 5) opener.push(file.subarray(at, at + 5)); // split anywhere
    opener.finish();
    assert.equal(reader.stopped, null, `${name}: ${reader.stopped && reader.stopped.sentence}`);
    assert.equal(summary(reader), whole, name);
    assert.deepEqual(opener.converted, converted, name);
  }
  assert.deepEqual(open(bytes("H")).reader.stopped.sentence, "This file is not a linprobe transcript: " +
    `its first line is not the title “${TEXTS.TITLE}”.`, "a file of one byte");
});

// A learner's terminal: the shell's lines around each run, a run ended by
// Ctrl-D (nothing echoed, the program's own line end) and one by Ctrl-C,
// as a window's copy and as script(1)'s typescript.
test("a terminal's text of several runs, with the shell's lines between them", needsModule, () => {
  const first = model(["10\n", "cat dog\n"], HOMES.right);
  const second = model(["7\n", "abc\n"], HOMES.right);
  const interrupted = second.echoed.replace(/\n$/, "ca^C\n");
  const window = `$ build/linprobe\n${first.echoed}$ build/linprobe\n${interrupted}$ \n`;
  const expected = JSON.stringify([first.output, second.output].flatMap((output) => JSON.parse(summary(open(bytes(output)).reader))));
  const typescript = 'Script started on 2026-12-21 14:26:14+00:00 [TERM="xterm" TTY="/dev/pts/3" COLUMNS="80" LINES="24"]\n' +
    window.replace(/\n/g, "\r\n") + '\nScript done on 2026-12-21 14:30:00+00:00 [COMMAND_EXIT_CODE="0"]\n';
  for (const [name, text] of [["a window's copy", window], ["script(1)'s typescript", typescript]]) {
    const { reader } = open(bytes(text));
    assert.equal(reader.stopped, null, `${name}: ${reader.stopped && reader.stopped.sentence}`);
    assert.equal(summary(reader), expected, name);
  }
  // script(1) around an interactive shell: its prompt in colours, bash's
  // bracketed paste turned off before the program's first line, "exit".
  const shell = "\x1b]0;learner@box: ~\x07\x1b[01;32mlearner@box\x1b[00m:\x1b[01;34m~\x1b[00m$ ";
  const interactive = 'Script started on 2026-12-21 14:26:14+00:00 [TERM="xterm" TTY="/dev/pts/3" COLUMNS="80" LINES="24"]\n' +
    (`\x1b[?2004h${shell}build/linprobe\n\x1b[?2004l\r${first.echoed}` +
    `\x1b[?2004h${shell}build/linprobe\n\x1b[?2004l\r${interrupted}\x1b[?2004h${shell}\n\x1b[?2004l\rexit\n`).replace(/\n/g, "\r\n") +
    '\nScript done on 2026-12-21 14:30:00+00:00 [COMMAND_EXIT_CODE="0"]\n';
  const { reader: read } = open(bytes(interactive));
  assert.equal(read.stopped, null, `an interactive shell's typescript: ${read.stopped && read.stopped.sentence}`);
  assert.equal(summary(read), expected, "an interactive shell's typescript");
  assert.equal(read.runsRead, 2, "the runs read");
  // The shell's lines are not taken for typed words where the program
  // answers them, and a line that is neither stops the reader.
  const typedPrompt = model(["10\n", "$ x\n"], HOMES.right);
  assert.equal(open(bytes(typedPrompt.echoed)).reader.run.steps.length, 2, "“$ x” typed as two words");
  const typedAlone = model(["10\n", "\n", "a>\n", "[exit status 0]\n", "^C\n"], HOMES.right);
  assert.equal(open(bytes(typedAlone.echoed)).reader.run.steps.length, 5, "“a>”, a status line and ^C typed alone on their lines");
  const stray = open(bytes(`$ build/linprobe\nhello\n${first.echoed}`)).reader.stopped;
  assert.match(stray.sentence, /^This file is not a linprobe transcript: its line 2 is not the title/);
});

// A terminal window's copy usually drops the spaces at the ends of its
// lines: the listing's last one, the probing line's, the abort's, and a
// prompt's with nothing typed after it.  In a text with echoes the first
// line that must end with a space settles whether the copy kept them.
test("a terminal window's copy without the spaces at line ends", needsModule, () => {
  const strip = (text) => text.replace(/ +$/gm, "");
  const lineOf = (text, what) => text.split("\n").findIndex((line) => what.test(line)) + 1;
  // Enter alone at the size prompt and at a word prompt, k colliding with cat.
  const stores = model(["\n", "10\n", "\n", "cat k\n"], HOMES.right);
  const aborts = model(["5\n", "a k\n"], HOMES.right); // k's candidates are all slot 2, a's
  const plain = model(["10\n", "cat k\n"], HOMES.right);
  const lastPrompt = (text) => text.replace(/:(\n*)$/, ": $1"); // its space kept
  const cases = [
    { name: "a terminal's copy", text: strip(stores.echoed), reads: stores.output },
    { name: "the page's terminal, its status line too", text: strip(stores.echoed + "[exit status 0]\n"), reads: stores.output },
    { name: "an abort", text: strip(aborts.echoed), reads: aborts.output },
    { name: "CRLF line ends", text: strip(stores.echoed).replace(/\n/g, "\r\n"), reads: stores.output },
    // The copy kept its spaces after all: the first line without them is
    // at fault, and nothing after it is drawn.
    { name: "the last prompt keeps its space", text: lastPrompt(strip(plain.echoed)), at: /^(, )*cat, , ,$/,
      rule: /lacks the space at its end/, steps: 1, note: true },
    { name: "the probing line keeps it", text: strip(plain.echoed).replace(/probing$/m, "probing "), at: /^(, )*cat, , ,$/,
      rule: /lacks the space at its end/, steps: 1, note: true },
    { name: "a later listing keeps it, after a bare size prompt", text: strip(stores.echoed).replace(/k, , , , , cat, , ,$/m, "$& "),
      at: /^Enter an INTEGER SIZE .*:$/, rule: /the size prompt .* lacks the space at the end of that text/, steps: 0, note: true,
      size: null },
    // The copy keeps its spaces: the next line without them is at fault.
    { name: "the first listing keeps its space", text: strip(plain.echoed).replace(/cat, , ,$/m, "$& "), at: /probing$/,
      rule: /lacks the space at the end of that text/, steps: 1, note: true },
    // Without echo, or with more than the spaces missing: at fault as ever
    // (in a copy that dropped them, whose sentence says so).
    { name: "the program's output", text: strip(stores.output), at: /^(, )*cat, , ,$/, rule: /lacks the space at its end/ },
    { name: "a field missing too", text: strip(stores.echoed).replace(/cat, , ,$/m, "cat, ,"), at: /^(, )*cat, ,$/,
      rule: /field 9 is missing/, dropped: true },
    { name: "the probing line's first space", text: strip(stores.echoed).replace(".... start", "....start"), at: /^\.\.\.\.start/,
      rule: /“\.\.\.\. start probing ”/, dropped: true },
    { name: "the abort's text", text: strip(aborts.echoed).replace("collisions.", "collisions"), at: /^\*\*\* Abort/,
      rule: /Abort infinite loop/, dropped: true },
  ];
  for (const { name, text, reads, at, rule, steps, note, size = 10, dropped = false } of cases) {
    const { reader } = open(bytes(text));
    const said = openedSentence("copy.txt", reader, []);
    if (reads) {
      assert.equal(reader.stopped, null, `${name}: ${said}`);
      assert.equal(summary(reader), summary(open(bytes(reads)).reader), `${name}: read as the program's output`);
      assert.equal(said.split("lost the spaces at their ends").length, 2, `${name}: said once: ${said}`);
      continue;
    }
    assert.ok(reader.stopped, `${name}: stopped`);
    assert.equal(reader.stopped.line, lineOf(text.replace(/\r/g, ""), at), `${name}: ${reader.stopped.sentence}`);
    assert.match(reader.stopped.rule, rule, name);
    assert.equal(said.includes("lost the spaces"), dropped, `${name}: the copy dropped the spaces: ${said}`);
    if (steps !== undefined) {
      assert.deepEqual([reader.run.size, reader.run.steps.length], [size, steps], `${name}: the table as it stood before that line`);
      assert.ok(said.startsWith(`Opened copy.txt: 1 run, ${steps} store${steps === 1 ? "" : "s"}.`), `${name}: ${said}`);
    }
    if (note) assert.match(reader.stopped.sentence, /Line \d+ ends with its spaces, so this copy kept the spaces at line ends\.$/, name);
  }
});

// linprobe's own refusals of a size are what the program writes: "Not
// enough memory" for a size it read, then the size prompt again.
test("a size refused for want of memory, then another taken", needsModule, () => {
  const rest = model(["10\n", "cat\n"], HOMES.right);
  const refusal = `${TEXTS.NO_MEMORY}2147483647${TEXTS.NO_MEMORY_END}\n`;
  const [title, afterPrompt] = [TITLE + SIZE_PROMPT, rest.echoed.slice((TITLE + SIZE_PROMPT).length)];
  const cases = [
    ["the program's output", title + refusal + SIZE_PROMPT + rest.output.slice((TITLE + SIZE_PROMPT).length), null],
    ["a page's save", title + "2147483647 dog\n" + refusal + SIZE_PROMPT + afterPrompt, null],
    ["another size's refusal", title + "2147483646\n" + refusal + SIZE_PROMPT + afterPrompt, 3],
    ["a refusal of a size that is none", title + "many\n" + refusal + SIZE_PROMPT + afterPrompt, 3],
  ];
  for (const [name, text, line] of cases) {
    const { reader } = open(bytes(text));
    if (line === null) {
      assert.equal(reader.stopped, null, `${name}: ${reader.stopped && reader.stopped.sentence}`);
      assert.deepEqual([reader.run.size, reader.run.steps.length], [10, 1], name);
    } else {
      assert.equal(reader.stopped && reader.stopped.line, line, `${name}: ${reader.stopped && reader.stopped.sentence}`);
    }
  }
});

// Without echo the range line alone says the size; the first listing shows
// the table the program made, and settles which line was wrong.
test("without echo, the first listing settles whether the range line or a home slot was wrong", needsModule, () => {
  const good = model(["10\n", "cat k\n"], HOMES.right).output; // cat and k: home slot 7
  const cases = [
    ["a range line one short", good.replace("zero to 9", "zero to 8"), 2],
    ["a range line one over", good.replace("zero to 9", "zero to 10"), 2],
    ["a range line below the home slot", good.replace("zero to 9", "zero to 5"), 2],
    ["a home slot past the range", good.replace("hashed to 7\nstoring cat at location 7", "hashed to 12\nstoring cat at location 12")
      .replace(", , , , , , , cat, , , ", ", , , , , , , , , , "), 4],
  ];
  for (const [name, text, line] of cases) {
    assert.notEqual(text, good, name);
    const { reader } = open(bytes(text));
    assert.equal(reader.stopped && reader.stopped.line, line, `${name}: ${reader.stopped && reader.stopped.sentence}`);
    assert.equal(reader.run.steps.length, 0, `${name}: nothing drawn past the line at fault`);
  }
});
