// SPDX-License-Identifier: MIT
// The page's transcript reader against every transcript of the project:
// after each store, the table it has read must be the listing line the
// program wrote for that store. The listing is parsed here only; the reader
// never reads it. Then the same transcripts split into chunks anywhere,
// with typed input echoed after each prompt, joined into one file, and
// with lines far longer than the reader keeps.
//   node --test tests/transcript_reader.test.cjs
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { TranscriptReader, wordAt, reachable, STEP, PROBE_LIMIT } = require("../web/transcript.js");

const root = path.join(__dirname, "..");
const outFiles = ["examples", "tests/transcripts"].flatMap((dir) =>
  fs.readdirSync(path.join(root, dir)).filter((name) => name.endsWith(".out")).map((name) => path.join(root, dir, name)));
const { TITLE, SIZE_PROMPT, WORD_PROMPT } = require("./dialogue.cjs");

function read(...chunks) {
  const reader = new TranscriptReader();
  for (const chunk of chunks) reader.feed(chunk);
  return reader;
}

const latin1 = (bytes) => Buffer.from(bytes).toString("latin1");

// The table after the first count steps of a run, written as a listing.
function listingOf(run, count) {
  let line = "";
  for (let slot = 0; slot < run.size; slot++) {
    const word = wordAt(run, slot, count);
    line += (word ? latin1(word.bytes) : "") + ", ";
  }
  return line;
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

// A listing line: fields of no spaces, each followed by ", ".
const isListing = (line) => /^(?:[^ ]*, )+$/.test(line);

test("after each store the table is the listing the program wrote", () => {
  for (const file of outFiles) {
    const text = fs.readFileSync(file, "latin1");
    const lines = text.split("\n");
    const listings = lines.map((line, at) => ({ line, load: lines[at + 1] })).filter(({ line }) => isListing(line));
    const storeLines = lines.filter((line) => /^(Probe Succeeded: )?storing [^ ]+ at location [0-9]+$/.test(line));
    const reader = read(fs.readFileSync(file));
    const stores = reader.runs.flatMap((run) =>
      run.steps.map((step, at) => ({ run, step, count: at + 1 })).filter(({ step }) => step.kind === "store"));
    const name = path.relative(root, file);
    assert.equal(stores.length, storeLines.length, `${name}: stores read`);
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
});

test("chunks split at every boundary read as the whole", () => {
  const bytes = fs.readFileSync(path.join(root, "tests/transcripts/probe-7.out"));
  const whole = summary(read(bytes));
  for (let at = 0; at <= bytes.length; at++)
    assert.equal(summary(read(bytes.subarray(0, at), bytes.subarray(at))), whole, `split at ${at}`);
  const oneByOne = read(...Array.from({ length: bytes.length }, (_, at) => bytes.subarray(at, at + 1)));
  assert.equal(summary(oneByOne), whole, "a byte at a time");
});

// What a terminal shows: each typed line echoed after its prompt.
function withEcho(text, typedLines) {
  let out = "";
  for (const typed of typedLines) {
    const found = [SIZE_PROMPT, WORD_PROMPT].map((prompt) => [text.indexOf(prompt), prompt]).filter(([at]) => at >= 0);
    if (found.length === 0) break;
    const [at, prompt] = found.reduce((a, b) => (a[0] < b[0] ? a : b));
    out += text.slice(0, at + prompt.length) + typed + "\n";
    text = text.slice(at + prompt.length);
  }
  return Buffer.from(out + text, "latin1");
}

test("a transcript saved from the page, typed input echoed, reads as the program's output", () => {
  for (const name of ["cat", "probe-7", "probe-10", "repeat-home", "five-abort", "hash-values"]) {
    const dir = path.join(root, "tests/transcripts");
    const input = fs.existsSync(path.join(dir, name + ".in")) ? fs.readFileSync(path.join(dir, name + ".in"), "latin1") : null;
    const output = fs.readFileSync(path.join(dir, name + ".out"), "latin1");
    const words = input === null
      ? ["10", "abc", "dog", "hashtable", "caf\xc3\xa9"] // hash-values.printf
      : input.split(/[ \t\n\v\f\r]+/).filter((word) => word !== "");
    const piped = summary(read(Buffer.from(output, "latin1")));
    assert.equal(summary(read(withEcho(output, words))), piped, `${name}: echo of each word`);
    // Typed lines that look like the narration are echo all the same.
    const decoys = words.map((word, at) => (at === 0 ? word : `Your key word hashed to 3 storing ${word} at location 1`));
    assert.equal(summary(read(withEcho(output, decoys))), piped, `${name}: echo that looks like narration`);
  }
});

test("several runs in one file, as saved from the page and as files joined", () => {
  const dir = path.join(root, "tests/transcripts");
  const files = ["cat", "probe-7", "five-abort"].map((name) => fs.readFileSync(path.join(dir, name + ".out")));
  const separate = files.map((bytes) => JSON.parse(summary(read(bytes)))[0]);
  const page = Buffer.concat([files[0], Buffer.from("\n[exit status 0]\n"), files[1], Buffer.from("^D\n[exit status 0]\n"),
    files[2], Buffer.from("[exit status 1]\n")]);
  assert.deepEqual(JSON.parse(summary(read(page))), separate, "saved from the page");
  assert.deepEqual(JSON.parse(summary(read(Buffer.concat(files)))), separate, "joined: a title glued to a prompt");
});

test("a note of the page's own between a listing and its load factor", () => {
  const text = fs.readFileSync(path.join(root, "tests/transcripts/cat.out"), "latin1")
    .replace(", , , , , , , cat, , , \n", ", , , , , , , cat, \n[6 bytes more in the saved transcript]\n");
  const step = read(Buffer.from(text, "latin1")).run.steps[0];
  assert.deepEqual([latin1(step.word.bytes), step.landing, step.loadFactor], ["cat", 7, "0.1"]);
});

test("a refused size, then the size taken", () => {
  const run = read(fs.readFileSync(path.join(root, "tests/transcripts/bad-sizes.out"))).run;
  assert.equal(run.size, 10);
  assert.equal(latin1(wordAt(run, 7, 1).bytes), "cat");
});

test("lines longer than the reader keeps: a listing streamed, a word cut with its length", () => {
  const size = 3000000;
  const reader = new TranscriptReader();
  const text = (s) => Buffer.from(s, "latin1");
  reader.feed(text(`${TITLE}${SIZE_PROMPT}` +
    `Your hash function will create values from zero to ${size - 1}\n\n${WORD_PROMPT}Your key word hashed to 107\n` +
    "storing k at location 107\n"));
  const piece = text(", ".repeat(1 << 16));
  let left = 2 * size - 2 + 1; // the listing, "k" included
  reader.feed(text(", ".repeat(107) + "k"));
  left -= 2 * 107 + 1;
  while (left > 0) {
    const bytes = piece.subarray(0, Math.min(left, piece.length));
    reader.feed(bytes);
    left -= bytes.length;
  }
  const long = "w".repeat(5000);
  reader.feed(text(`\nTable load factor = 3.33333e-07\n\n${WORD_PROMPT}Your key word hashed to 107\n` +
    `COLLISION - ${long} collides with k\n.... start probing \nPossible probe location = 112\n` +
    `Probe Succeeded: storing ${long} at location 112\n`));
  const run = reader.run;
  assert.equal(run.steps[0].loadFactor, "3.33333e-07");
  const cut = run.steps[1];
  assert.deepEqual([cut.landing, cut.word.length, latin1(cut.collidedWith.bytes)], [112, 5000, "k"]);
  assert.ok(cut.word.bytes.length < 5000 && /^w+$/.test(latin1(cut.word.bytes)), "the word is kept cut");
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
  const wrapping = Buffer.from(TITLE + SIZE_PROMPT +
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
