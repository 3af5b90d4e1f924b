// SPDX-License-Identifier: MIT
// The page's Worker: one run of the program, off the page's own thread, so
// that a flood of output never stands between the learner's keys and the
// screen.  Here the program's writes become what the terminal shows (lines,
// the fold, control codes made visible), and a reader of the output knows
// where each store's narration starts, for Predict's hold.  The page gets
// by message what it draws and what the table view reads, and sends the
// learner's input, what its terminal has drawn, and how many stores of the
// run may be on screen.
//
// Takes from transcript.js its reader and TEXTS, from lines.js ScreenLines,
// from hold.js NarrationHold, from program.js instantiate, and the
// program's factory createLinprobe, a global of the Worker's script.
// Gives nothing to other modules: it is the script the Worker runs.
//
// The page's messages: { kind: "program", wasm } or { kind: "program",
// failed } (first of all), { kind: "run", columns, allowed }, { kind: "input",
// bytes } (null for the end of input), { kind: "drawn", count },
// { kind: "columns", columns }, { kind: "allowed", stores },
// { kind: "show", bytes } (bytes shown as if written, for the tests) and
// { kind: "release" } (show everything held: the run is about to stop).
// The Worker's: { kind: "out", screen, output, holding, noMemory, memory },
// { kind: "reading" }, { kind: "error", text }, { kind: "exit", status },
// { kind: "failed", message }, { kind: "shown" } and { kind: "released" }.
"use strict";
(function () {
  // The program first: it is made as soon as the page sends its
  // WebAssembly ({ kind: "program", wasm }, a compiled module or the bytes
  // to compile here; or { kind: "program", failed } when the page could
  // not compile it).  What it calls is set up below, before it runs.
  const { instantiate } = require("./program.js");
  const wasmCame = new Promise((resolve, reject) => {
    self.addEventListener("message", function given(event) {
      if (event.data.kind !== "program") return;
      self.removeEventListener("message", given);
      if (event.data.failed !== undefined) reject(new Error(event.data.failed));
      else resolve(event.data.wasm);
    });
  });
  const made = wasmCame.then((wasm) => instantiate(createLinprobe, wasm, {
    noInitialRun: true,
    print: () => {},
    readInput,
    writeOutput: wrote,
    catchUp,
    printErr: (text) => {
      if (ended) return;
      lines.breakLine();
      post();
      self.postMessage({ kind: "error", text });
    },
    quit: (status, toThrow) => {
      exited(status);
      throw toThrow;
    },
  })).then((instance) => (program = instance), failed);

  const { TranscriptReader, TEXTS } = require("./transcript.js");
  const { ScreenLines } = require("./lines.js");
  const { NarrationHold } = require("./hold.js");
  // Bytes posted for the terminal and not yet drawn: above HIGH_WATER the
  // program waits until no more than LOW_WATER are left.
  const HIGH_WATER = 1 << 18;
  const LOW_WATER = 1 << 16;
  // The program's own bytes, copied for the page's transcript and table
  // view into parts of OUTPUT_MOST bytes, are posted once a part is full,
  // or with the screen's.
  const OUTPUT_MOST = 1 << 20;
  // After BUSY_MS of writing the program waits for one turn of the
  // Worker's event loop, so that the page's messages (an answer, the
  // terminal's progress) are taken in while a folded listing of gigabytes
  // goes out.
  const BUSY_MS = 50;
  const encoder = new TextEncoder();
  const NO_MEMORY = encoder.encode(TEXTS.NO_MEMORY);

  let program = null;
  let started = false;
  let unacked = 0;
  let screen = [];      // the terminal's bytes not yet posted
  let output = [];      // full parts of the program's output not yet posted
  let part = new Uint8Array(OUTPUT_MOST); // the part being filled
  let partLength = 0;
  let noMemory = false;
  let input = [];
  let reading = null;   // the program's read, while it waits for input
  let waiting = null;   // the program's wait, while it waits for the terminal or an answer
  let busySince = null;
  let ended = false;
  // Its listings are the program's own, so they are counted, not checked.
  const reader = new TranscriptReader({ checkListings: false });
  const hold = new NarrationHold(reader, Infinity);
  const lines = new ScreenLines((bytes) => {
    screen.push(bytes);
    unacked += bytes.length;
  });

  // A copy of a write of the program's, whose bytes are its own memory.
  function keep(bytes) {
    if (partLength + bytes.length > part.length) endPart();
    if (bytes.length > part.length) {
      output.push(bytes.slice());
      return;
    }
    part.set(bytes, partLength);
    partLength += bytes.length;
  }

  function endPart() {
    if (partLength === 0) return;
    output.push(part.subarray(0, partLength));
    part = new Uint8Array(OUTPUT_MOST);
    partLength = 0;
  }

  function post() {
    lines.handOver();
    endPart();
    if (screen.length === 0 && output.length === 0) return;
    const message = { kind: "out", screen, output, holding: hold.holding, noMemory,
      memory: program ? program.HEAPU8.buffer.byteLength : 0 };
    self.postMessage(message, [...screen, ...output].map((bytes) => bytes.buffer));
    screen = [];
    output = [];
    noMemory = false;
  }

  const behind = () => unacked + lines.gatheredLength > HIGH_WATER;

  // ---- Predict's hold ------------------------------------------------------
  //
  // The narration of the first store past the allowed ones waits, from its
  // first byte, just after its word prompt, until the page allows it; the
  // program goes on until that store is narrated, and then waits, so what
  // is held is a store's narration and a write at the most.

  const holdsStore = () => !ended && hold.waits;

  // Shows parts of the output that the hold gives back, and lets a waiting
  // program go on.
  function show(parts) {
    for (const piece of parts) lines.write(piece);
    wake();
  }

  // ---- The program's streams -----------------------------------------------

  function takeInput(size) {
    const first = input[0];
    if (first === null) return new Uint8Array(0);
    if (first.length <= size) {
      input.shift();
      return first;
    }
    input[0] = first.subarray(size);
    return first.subarray(0, size);
  }

  const startsWith = (bytes, start) => bytes.length >= start.length && start.every((byte, i) => bytes[i] === byte);

  function wrote(bytes) {
    if (ended) return 1;
    if (busySince === null) busySince = performance.now();
    // What the reader skips of a listing, which it has measured, holds no
    // line end: the screen's lines need not look for one there either.
    const known = reader.line ? Math.min(reader.line.knownAhead(), bytes.length) : 0;
    reader.feed(bytes);
    keep(bytes);
    if (startsWith(bytes, NO_MEMORY)) noMemory = true;
    const shown = hold.write(bytes);
    if (shown.length === 1 && shown[0] === bytes) lines.write(bytes, known);
    else show(shown);
    if (output.length > 0 || screen.length > 0) post();
    return behind() || holdsStore() || performance.now() - busySince > BUSY_MS ? 1 : 0;
  }

  // A wait of the program's for the terminal, or for an answer, ends once
  // neither holds it back.
  function wake() {
    if (waiting && unacked <= LOW_WATER && !holdsStore()) {
      const resume = waiting;
      waiting = null;
      resume();
    }
  }

  const nextTurn = () => new Promise((resume) => setTimeout(resume, 0));

  function catchUp() {
    if (ended) return new Promise(() => {});
    post();
    return new Promise((resume) => {
      waiting = resume;
      wake();
    }).then(nextTurn).then(() => {
      busySince = performance.now();
    });
  }

  function readInput(size) {
    // Every prompt goes out whole before the program waits for input.
    lines.showLine();
    post();
    busySince = null;
    self.postMessage({ kind: "reading" });
    if (input.length > 0) return Promise.resolve(takeInput(size));
    return new Promise((resume) => {
      reading = () => resume(takeInput(size));
    });
  }

  function exited(status) {
    if (ended) return;
    show(hold.release(Infinity));
    ended = true;
    post();
    self.postMessage({ kind: "exit", status });
  }

  function failed(error) {
    if (ended || (error && error.name === "ExitStatus")) return;
    ended = true;
    post();
    self.postMessage({ kind: "failed", message: String(error && error.message !== undefined ? error.message : error) });
  }


  function start() {
    if (started) return;
    started = true;
    made.then((instance) => {
      if (instance) instance.ccall("main", "number", [], [], { async: true }).then(exited, failed);
    });
  }

  self.onmessage = (event) => {
    const message = event.data;
    switch (message.kind) {
      case "run":
        lines.columns = message.columns;
        show(hold.allow(message.allowed));
        start();
        break;
      case "input":
        // The page echoed what was typed: the program's next bytes start
        // a line of the screen's.
        lines.breakLine();
        input.push(message.bytes);
        if (reading) {
          const resume = reading;
          reading = null;
          resume();
        }
        break;
      case "drawn":
        unacked -= message.count;
        wake();
        break;
      case "columns":
        lines.columns = message.columns;
        break;
      case "allowed":
        show(hold.allow(message.stores));
        post();
        break;
      case "show":
        lines.write(message.bytes);
        post();
        self.postMessage({ kind: "shown" });
        break;
      case "release":
        show(hold.allow(Infinity));
        post();
        self.postMessage({ kind: "released" });
        break;
    }
  };
})();
