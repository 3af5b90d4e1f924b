// SPDX-License-Identifier: MIT
// The arithmetic of bench/web's figures (bench/figures.cjs): medians and
// quartiles, the ratios of runs taken round by round, the order of the
// kinds of run in a round, and the rows that print them.  Nothing here is
// timed.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { quantile, summary, perRound, inRound, row, header, verdict, ms, times } = require("../../bench/figures.cjs");

test("a summary gives the median, the quartiles between ranks, the range and the count", () => {
  const cases = [
    { values: [7], median: 7, q1: 7, q3: 7, min: 7, max: 7 },
    { values: [5, 1, 3], median: 3, q1: 2, q3: 4, min: 1, max: 5 },
    { values: [4, 1, 3, 2], median: 2.5, q1: 1.75, q3: 3.25, min: 1, max: 4 },
    { values: [10, 10, 10, 1000, 10], median: 10, q1: 10, q3: 10, min: 10, max: 1000 },
    { values: [9, 2, 6, 4, 8, 1, 3, 7, 5], median: 5, q1: 3, q3: 7, min: 1, max: 9 },
  ];
  for (const { values, ...expected } of cases) {
    const before = [...values];
    assert.deepEqual(summary(values), { runs: values.length, ...expected }, `of ${before}`);
    assert.deepEqual(values, before, "the runs are left in their order");
  }
});

test("a quantile lies between the two nearest ranks", () => {
  assert.equal(quantile([10, 20], 0.5), 15);
  assert.equal(quantile([10, 20, 40], 0.75), 30);
  assert.equal(quantile([10, 20, 40], 1), 40);
  assert.equal(quantile([10, 20, 40], 0), 10);
});

test("a summary of no runs, or of a run without a figure, is refused", () => {
  assert.throws(() => summary([]), /no runs/);
  assert.throws(() => summary([1, NaN, 3]), /without a figure/);
  assert.throws(() => summary([1, undefined]), /without a figure/);
});

test("ratios are taken round by round, so a slow round weighs on both sides", () => {
  // The third round ran while the machine was busy for the page's run
  // only; the second while it was busy for both.
  const page = [100, 300, 120];
  const native = [10, 30, 40];
  assert.deepEqual(perRound(page, native), [10, 10, 3]);
  assert.equal(summary(perRound(page, native)).median, 10);
  // The ratio of the medians would be 120 / 30.
  assert.equal(summary(page).median / summary(native).median, 4);
});

test("ratios need the same rounds and something to divide by", () => {
  assert.throws(() => perRound([1, 2, 3], [1, 2]), /3 runs against 2/);
  assert.throws(() => perRound([1, 2], [1, 0]), /round 2 has a time of 0/);
  assert.throws(() => perRound([1], [NaN]), /round 1/);
});

test("every kind of run comes first in its share of the rounds, and every round runs each once", () => {
  for (const kinds of [["page", "baseline"], ["a", "b", "c"]]) {
    const firsts = new Map(kinds.map((kind) => [kind, 0]));
    const rounds = kinds.length * 4;
    for (let round = 0; round < rounds; round++) {
      const order = inRound(kinds, round);
      assert.deepEqual([...order].sort(), [...kinds].sort(), `round ${round}`);
      firsts.set(order[0], firsts.get(order[0]) + 1);
    }
    for (const [kind, count] of firsts) assert.equal(count, 4, `${kind} first`);
  }
  assert.deepEqual(inRound(["page", "baseline"], 0), ["page", "baseline"]);
  assert.deepEqual(inRound(["page", "baseline"], 1), ["baseline", "page"]);
});

test("a target is met by the median at its bound, and short of it said to be within the quartiles or not", () => {
  const cases = [
    { ratios: [0.5, 0.6, 0.7], most: 0.6, said: "met" },
    { ratios: [0.58, 0.61, 0.64], most: 0.6, said: "not met by the median, within the quartiles" },
    { ratios: [0.9, 1.0, 1.2], most: 1, said: "met" },
    { ratios: [0.95, 1.01, 1.1], most: 1, said: "not met by the median, within the quartiles" },
    { ratios: [2.1, 2.5, 3], most: 2, said: "not met" },
  ];
  for (const { ratios, most, said } of cases)
    assert.equal(verdict(summary(ratios), most), `target at most ${most}: ${said}`, `${ratios}`);
});

test("a row puts each figure under its heading, with its note after", () => {
  const head = header("M = 1000, 900 words (ms; ratios)");
  const line = row("page", summary([900, 950, 1000, 880]), ms, "a note");
  const cells = line.split(/ {2,}/);
  assert.deepEqual(cells, ["page", "925.0", "895.0–962.5", "880.0–1000.0", "4", "a note"]);
  // Each figure ends where its heading ends.
  for (const heading of ["median", "quartiles", "range", "runs"]) {
    const end = head.indexOf(heading) + heading.length;
    assert.match(line.slice(0, end), /\S$/, `${heading}'s column`);
    assert.match(line.slice(end, end + 1), /^ ?$/, `${heading}'s column ends`);
  }
  assert.equal(row("page / native", summary([2, 3, 4]), times), row("page / native", summary([4, 3, 2]), times));
  assert.match(row("page / native", summary([2, 3, 4]), times), /3\.00 +2\.50–3\.50 +2\.00–4\.00 +3$/);
});
