// SPDX-License-Identifier: MIT
// Predict without a page: the fold's arithmetic against the program on
// every store of every transcript of the project, where each word's
// narration starts in the program's output, the judging of answers, with
// the sentences that explain a wrong one and the score, and how many of the
// live run's stores may be shown.
//   LINPROBE_MODULE=build-web/linprobe.js node --test tests/web/predict.test.cjs
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { TranscriptReader, moduleHash, foldArithmetic, STEP, TEXTS } = require("../../web/transcript.js");
const { Predictor, NOWHERE } = require("../../web/predict.js");
const { runAsThePage } = require("../lib/page_run.cjs");

const root = path.join(__dirname, "..", "..");
const outFiles = ["examples", "tests/transcripts"].flatMap((dir) =>
  fs.readdirSync(path.join(root, dir)).filter((name) => name.endsWith(".out")).map((name) => path.join(root, dir, name)));
const modulePath = process.env.LINPROBE_MODULE || path.join(root, "build-web/linprobe.js");
const needsModule = fs.existsSync(modulePath) ? {} : { skip: `no ${modulePath}: build the page first` };
let hash = null;
test.before(async () => {
  if (needsModule.skip) return;
  hash = moduleHash(await require(modulePath)({ noInitialRun: true, print() {}, printErr() {} }));
});

const read = (output) => {
  const reader = new TranscriptReader({ hash });
  reader.feed(output);
  reader.finish();
  return reader;
};
const output = async (...typings) => (await runAsThePage(require(modulePath), typings)).output;
const steps = (reader) => reader.runs.flatMap((run) => run.steps.map((step) => ({ run, step })));

// What the groups shown add up to, modulo 2^32.
const groupSum = (shown) => shown.groups.reduce((sum, group) => (sum + group.value) >>> 0, 0);

test("the fold's arithmetic gives the program's home slot on every store of every transcript", needsModule, () => {
  let stores = 0;
  for (const file of outFiles) {
    const reader = read(fs.readFileSync(file));
    assert.equal(reader.stopped, null, `${file}: ${reader.stopped && reader.stopped.sentence}`);
    for (const { run, step } of steps(reader)) {
      const shown = foldArithmetic(step.word, run.size, hash, Infinity);
      assert.equal(shown.home, step.home, `${path.basename(file)}: ${Buffer.from(step.word.bytes).toString("latin1")}`);
      assert.equal(groupSum(shown), shown.sum, `${path.basename(file)}: the groups add up to the sum`);
      assert.equal(shown.sum % run.size, step.home);
      stores++;
    }
  }
  assert.ok(stores > 50, `${stores} stores read`);
});

test("the fold's groups: bytes from 0x80 up count as negative, and a sum past 2^31 stays unsigned", needsModule, async () => {
  // café in UTF-8 and hashtable, as the dialogue's hash gives them.
  const reader = read(await output("10\n", "caf\u00c3\u00a9 hashtable\n"));
  const [cafe, hashtable] = steps(reader).map(({ run, step }) => foldArithmetic(step.word, run.size, hash));
  assert.deepEqual(cafe.groups.map((group) => group.value), [0xc3666163, 0xffffffa9]);
  assert.deepEqual([cafe.sum, cafe.home, cafe.leftOut], [3278266636, 6, 0]);
  assert.deepEqual(hashtable.groups.map((group) => group.bytes.length), [4, 4, 1]);
  assert.deepEqual([hashtable.sum, hashtable.home], [3570778945, 5]);
});

test("a long word shows its first groups and how many it left out, with the sum of all of it", needsModule, async () => {
  for (const length of [1023, 1025, 70000]) {
    const word = Array.from({ length }, (_, i) => String.fromCharCode(0x21 + ((i * 7) % 200))).join("");
    const reader = read(await output("1000003\n", word + "\n"));
    const [{ run, step }] = steps(reader);
    const shown = foldArithmetic(step.word, run.size, hash);
    assert.equal(shown.sum, hash.fold(Buffer.from(word, "latin1")), `${length} bytes`);
    assert.deepEqual([shown.home, shown.groups.length, shown.leftOut], [step.home, 4, Math.ceil(length / 4) - 4]);
  }
  // A long word read without the hash has no sum to show.
  const reader = new TranscriptReader();
  reader.feed(await output("10\n", "y".repeat(2000) + "\n"));
  assert.equal(foldArithmetic(steps(reader)[0].step.word, 10, hash), null);
});

test("the narration of each store starts right after its word prompt, in the program's output", needsModule, async () => {
  const bytes = await output("10\n", "cat dog\n", "k\n");
  const text = bytes.toString("latin1");
  const expected = [];
  for (let at = text.indexOf(TEXTS.WORD_PROMPT); at >= 0; at = text.indexOf(TEXTS.WORD_PROMPT, at + 1))
    expected.push(at + TEXTS.WORD_PROMPT.length);
  assert.equal(expected.length, 4); // three stores, then the end of input
  // Fed a byte at a time, each start is known once the prompt's last byte is in.
  const reader = new TranscriptReader();
  const known = [];
  for (let at = 0; at < bytes.length; at++) {
    reader.feed(bytes.subarray(at, at + 1));
    if (reader.narrationStarts.length > known.length) known.push(at + 1);
  }
  assert.deepEqual(reader.narrationStarts, expected);
  assert.deepEqual(known, expected);
});

// Answers to the stores of M = 2 x STEP: a and b at free home slots, then
// k at a's home slot (it lands one step on), then u there too, which no
// free slot can take (the only two it reaches are taken): the abort.
test("answers judged, a wrong one explained by the rule, and the score", needsModule, async () => {
  const size = 2 * STEP;
  const [a, b, k, u] = ["a", "b", String.fromCharCode(97 + 2 * STEP), String.fromCharCode(97 + 4 * STEP)];
  const reader = read(await output(`${size}\n`, `${a} ${b} ${k} ${u}\n`));
  const home = 97 % size;
  const landing = (home + STEP) % size;
  const free = (home + 1) % size === 98 % size ? (home + 3) % size : (home + 1) % size;
  assert.notEqual(free, 98 % size);
  const predictor = new Predictor();
  const cases = [
    // [store, answers, what is said of the last one, done]
    [0, [home], [`Right: ${a} hashes to ${home}.`], true],
    [1, [0 === 98 % size ? 1 : 0], [`Wrong: the home slot is the fold of the bytes of ${b} modulo ${size}, which is ${98 % size}, not ${0 === 98 % size ? 1 : 0}.`], true],
    [2, [home], [`Right: ${k} hashes to ${home}. Slot ${home} holds ${a}.`], false],
    [2, [home, home], [`Slot ${home} is the home slot, which is taken: name the first candidate.`], false],
    [2, [home, free], [`Right: ${k} hashes to ${home}. Wrong: ${free} is home + ${(free - home + size) % size}; ` +
      `candidates step by ${STEP} from the home slot: ${home}, then ${landing}.`], true],
    [2, [home, NOWHERE], [`Right: ${k} hashes to ${home}. Wrong: candidates step by ${STEP} from the home slot: ` +
      `${home}, then ${landing}, and slot ${landing} is free.`], true],
    // b's slot is taken but no candidate of k: the walk named is wrong.
    [2, [home, 98 % size], [`Right: ${k} hashes to ${home}. Wrong: ${98 % size} is home + ${(98 - 97 + size) % size}; ` +
      `candidates step by ${STEP} from the home slot: ${home}, then ${landing}.`], true],
    [2, [home, landing], [`Right: ${k} hashes to ${home}. Right: ${k} is stored in slot ${landing} after 1 candidate.`], true],
    [3, [home, landing], [`Slot ${landing} holds ${k}: candidate 1 named. Where next?`], false],
    [3, [home, landing, home], [`Slot ${home} holds ${a}: candidate 2 named; the walk is back at a slot it has tried. Where next?`], false],
    [3, [home, landing, NOWHERE], [`Right: ${u} hashes to ${home}. Right: no candidate is free before the program aborts.`], true],
  ];
  const sentence = (said) => said.map((part) => (typeof part === "string" ? part : Buffer.from(part.word.bytes).toString("latin1"))).join("");
  for (const [index, answers, said, done] of cases) {
    predictor.ask(reader, 0, index, false);
    let result;
    for (const answer of answers) result = predictor.answer(answer);
    assert.deepEqual([sentence(result.said), result.done], [said.join(""), done], `store ${index}, ${answers}`);
    if (!done) predictor.question = null;
  }
  assert.equal(predictor.scoreText(reader, 0), "Score: home slots 10 of 11 right, landings 2 of 5 right.");
  // The walk of an abort is cut: its first slots, then the last and the count.
  predictor.ask(reader, 0, 3, false);
  predictor.answer(home);
  const wrong = sentence(predictor.answer(free).said);
  assert.match(wrong, new RegExp(`from the home slot: ${home}, then ${landing}, then ${home}, \u2026, then \\d+ \\(999 candidates\\), ` +
    "and none was free before the program aborted\\.$"));
  // Another run, another score.
  const other = read(await output("3\n", "a\n"));
  predictor.ask(other, 0, 0, false);
  assert.equal(predictor.scoreText(other, 0), null);
  assert.match(predictor.scoreText(reader, 0), /^Score: home slots 11 of 12 right, landings 2 of 6 right\.$/);
});

test("a store answered is not asked again, and keeps its verdict; each run its own score", needsModule, async () => {
  const reader = read(await output("10\n", "cat dog\n"));
  const predictor = new Predictor();
  predictor.ask(reader, 0, 0, false);
  predictor.answer(reader.runs[0].steps[0].home);
  predictor.ask(reader, 0, 1, false);
  predictor.answer((reader.runs[0].steps[1].home + 1) % 10);
  assert.deepEqual([0, 1].map((index) => predictor.answeredBefore(reader, 0, index)), [true, true]);
  assert.deepEqual([1, 2].map((count) => predictor.verdictOf(reader, 0, count).homeRight), [true, false]);
  assert.equal(predictor.verdictOf(reader, 0, 0), null);
  assert.equal(predictor.scoreText(reader, 0), "Score: home slots 1 of 2 right.");
  const again = read(await output("10\n", "cat\n"));
  assert.deepEqual([predictor.answeredBefore(again, 0, 0), predictor.scoreText(again, 0)], [false, null]);
});

test("where every candidate is the home slot, it is named as one, and the abort answered nowhere", needsModule, async () => {
  // STEP divides the size: f's candidates are all a's slot.
  const size = STEP;
  const second = String.fromCharCode(97 + STEP);
  const reader = read(await output(`${size}\n`, `a ${second}\n`));
  const home = 97 % size;
  const predictor = new Predictor();
  const sentence = (said) => said.map((part) => (typeof part === "string" ? part : Buffer.from(part.word.bytes).toString("latin1"))).join("");
  predictor.ask(reader, 0, 1, false);
  predictor.answer(home);
  assert.equal(sentence(predictor.answer(home).said),
    `Slot ${home} holds a: candidate 1 named; the walk is back at a slot it has tried. Where next?`);
  assert.equal(sentence(predictor.answer(NOWHERE).said),
    `Right: ${second} hashes to ${home}. Right: no candidate is free before the program aborts.`);
});

test("the live run: the stores shown are those answered while it is followed, all of them otherwise", needsModule,
  async () => {
    const bytes = await output("10\n", "cat dog\n");
    const reader = new TranscriptReader();
    const predictor = new Predictor();
    assert.equal(predictor.storesShown(reader), Infinity);
    predictor.turnOn(reader);
    assert.equal(predictor.storesShown(reader), 0);
    reader.feed(bytes);
    assert.equal(predictor.storesShown(reader), 0);
    predictor.ask(reader, 0, 0, true);
    predictor.answer(7);
    assert.deepEqual([predictor.answered, predictor.storesShown(reader)], [1, 1]);
    predictor.ask(reader, 0, 1, true);
    predictor.answer(4);
    assert.deepEqual([predictor.answered, predictor.storesShown(reader)], [2, 2]);
    predictor.turnOff();
    assert.equal(predictor.storesShown(reader), Infinity);
    // Past the stores the view keeps, nothing is asked and nothing held.
    const kept = new TranscriptReader({ limits: { stores: 1, candidates: 100 } });
    predictor.turnOn(kept);
    assert.equal(predictor.storesShown(kept), 0);
    kept.feed(bytes);
    assert.deepEqual([kept.leftOut, predictor.storesShown(kept)], [1, Infinity]);
    // Nor in output that breaks the rules.
    const broken = new TranscriptReader();
    predictor.turnOn(broken);
    broken.feed(Buffer.from(bytes.toString("latin1").replace("storing cat at", "storing cap at"), "latin1"));
    assert.notEqual(broken.stopped, null);
    assert.equal(predictor.storesShown(broken), Infinity);
    // Turned on while a store's narration is on its way, it asks from the next.
    const firstStart = bytes.indexOf(TEXTS.WORD_PROMPT) + TEXTS.WORD_PROMPT.length;
    const late = new TranscriptReader();
    late.feed(bytes.subarray(0, firstStart + 3));
    predictor.turnOn(late);
    assert.deepEqual([predictor.answered, predictor.storesShown(late)], [1, 1]);
    // The run's Worker says later that more were on their way: it asks
    // from there, a store asked before is no question any more, and a
    // smaller number, or one while Predict is off, changes nothing.
    late.feed(bytes.subarray(firstStart + 3));
    predictor.ask(late, 0, 1, true);
    const cases = [[1, false, 1, true], [3, true, 3, false], [2, false, 3, false]];
    for (const [stores, changed, answered, asking] of cases) {
      assert.equal(predictor.onScreen(stores), changed, `on screen ${stores}`);
      assert.deepEqual([predictor.answered, predictor.question !== null], [answered, asking], `on screen ${stores}`);
    }
    predictor.turnOff();
    assert.equal(predictor.onScreen(5), false);
  });
