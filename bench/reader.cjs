// SPDX-License-Identifier: MIT
// The transcript reader's speed in Node.js, as an opened file is read: in
// slices of 32 KiB through an Opener, with the program's hash.  For each
// text, the median over the rounds of the whole reading and of its longest
// slice.  The texts: 232,211 one-store runs of the program's own output
// (the crafted file of the page's view test), 200,000 of them as the
// page's saves (each prompt's echo and the status line), M = 1000 with 900
// words, and M = 10^6 with 20 words.  It reports figures; nothing fails.
//
// usage: node bench/reader.cjs [ROUNDS]
// The program is $LINPROBE_PROGRAM (build/linprobe unless given), its
// module $LINPROBE_MODULE (build-web/linprobe.js unless given).
"use strict";
const path = require("path");
const { spawnSync } = require("child_process");
const { TranscriptReader, Opener, moduleHash, TEXTS } = require("../web/transcript.js");

const root = path.join(__dirname, "..");
const program = process.env.LINPROBE_PROGRAM || path.join(root, "build/linprobe");
const modulePath = path.resolve(process.env.LINPROBE_MODULE || path.join(root, "build-web/linprobe.js"));
const rounds = Number(process.argv[2] || 3);
const SLICE = 1 << 15;

function output(input) {
  const run = spawnSync(program, [], { input, maxBuffer: 1 << 30 });
  if (run.error) throw run.error;
  return run.stdout;
}

function texts() {
  const oneStore = output("1 w\n");
  const saved = Buffer.from(oneStore.toString("latin1").replace(TEXTS.SIZE_PROMPT, `${TEXTS.SIZE_PROMPT}1\n`)
    .replace(TEXTS.WORD_PROMPT, `${TEXTS.WORD_PROMPT}w\n`) + "[exit status 0]\n", "latin1");
  const words = (count, prefix) => Array.from({ length: count }, (_, i) => prefix + i * 7919).join(" ");
  return [
    ["232211 one-store runs, the program's output", Buffer.concat(Array(232211).fill(oneStore))],
    ["200000 one-store runs, the page's saves", Buffer.concat(Array(200000).fill(saved))],
    ["M = 1000, 900 words", output(`1000 ${words(900, "w")}\n`)],
    ["M = 10^6, 20 words", output(`1000000 ${words(20, "k")}\n`)],
  ];
}

// One reading: its time and its longest slice, in milliseconds.
function reading(text, hash) {
  const reader = new TranscriptReader({ hash });
  const opener = new Opener(reader);
  const start = process.hrtime.bigint();
  let longest = 0;
  for (let at = 0; at < text.length; at += SLICE) {
    const before = process.hrtime.bigint();
    opener.push(text.subarray(at, at + SLICE));
    longest = Math.max(longest, Number(process.hrtime.bigint() - before) / 1e6);
  }
  opener.finish();
  if (reader.stopped) throw new Error(`the reader stopped: ${reader.stopped.sentence}`);
  return { total: Number(process.hrtime.bigint() - start) / 1e6, longest };
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

(async () => {
  const hash = moduleHash(await require(modulePath)({ noInitialRun: true, print() {}, printErr() {} }));
  for (const [name, text] of texts()) {
    const readings = Array.from({ length: rounds }, () => reading(text, hash));
    const total = median(readings.map((r) => r.total));
    console.log(`${name}: ${(text.length / 1e6).toFixed(1)} MB in ${total.toFixed(0)} ms ` +
      `(${(text.length / 1e3 / total).toFixed(1)} MB/s), longest slice ${median(readings.map((r) => r.longest)).toFixed(1)} ms`);
  }
})();
