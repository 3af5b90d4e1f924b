// SPDX-License-Identifier: MIT
// The arithmetic of bench/web's figures, apart from the browsers so that it
// can be checked by itself: a set of runs summed up as its median, quartiles
// and range; the ratios of two kinds of run taken round by round, so that
// a slow moment of the machine weighs on both sides of one ratio and not on
// one side of the medians; the order of the kinds in a round; and the
// lines that print them.
"use strict";

// The q-quantile of sorted values, between the two nearest ranks (as R's
// and NumPy's default): the median of an even count is the mean of the two
// middle values.
function quantile(sorted, q) {
  const at = (sorted.length - 1) * q;
  const below = Math.floor(at);
  const above = Math.min(below + 1, sorted.length - 1);
  return sorted[below] + (sorted[above] - sorted[below]) * (at - below);
}

function summary(values) {
  if (values.length === 0) throw new Error("no runs to sum up");
  if (!values.every(Number.isFinite)) throw new Error(`a run without a figure: ${values.join(", ")}`);
  const sorted = [...values].sort((a, b) => a - b);
  return {
    runs: sorted.length,
    median: quantile(sorted, 0.5),
    q1: quantile(sorted, 0.25),
    q3: quantile(sorted, 0.75),
    min: sorted[0],
    max: sorted[sorted.length - 1],
  };
}

// The ratio of each round's two figures, round by round.
function perRound(numerators, denominators) {
  if (numerators.length !== denominators.length)
    throw new Error(`${numerators.length} runs against ${denominators.length}: not the same rounds`);
  return numerators.map((value, round) => {
    if (!(denominators[round] > 0)) throw new Error(`round ${round + 1} has a time of ${denominators[round]} to divide by`);
    return value / denominators[round];
  });
}

// The kinds of run in round (from 0), each first in every other round, so
// that neither always runs on a browser just warmed by the other.
function inRound(kinds, round) {
  const shift = round % kinds.length;
  return [...kinds.slice(shift), ...kinds.slice(0, shift)];
}

// Times in milliseconds to a tenth, ratios to a hundredth.
const ms = (value) => value.toFixed(1);
const times = (value) => value.toFixed(2);

// One row of a table of figures: what, the median, the quartiles, the
// range and the number of runs, in columns; then a note.
function row(label, s, format, note = "") {
  const cells = [
    label.padEnd(38),
    format(s.median).padStart(8),
    `${format(s.q1)}–${format(s.q3)}`.padStart(16),
    `${format(s.min)}–${format(s.max)}`.padStart(16),
    String(s.runs).padStart(4),
  ];
  return (cells.join("  ") + (note ? "  " + note : "")).trimEnd();
}

function header(title) {
  return [title.padEnd(38), "median".padStart(8), "quartiles".padStart(16), "range".padStart(16), "runs".padStart(4)]
    .join("  ");
}

// What a target of at most most says of a set of ratios: met by their
// median, or else whether the bound is still within their lower quartile,
// where a page no faster than its baseline puts it half the time.
function verdict(s, most) {
  const said = s.median <= most ? "met" : s.q1 <= most ? "not met by the median, within the quartiles" : "not met";
  return `target at most ${most}: ${said}`;
}

module.exports = { quantile, summary, perRound, inRound, row, header, verdict, ms, times };
