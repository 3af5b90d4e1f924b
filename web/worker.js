// SPDX-License-Identifier: MIT
// The page's Worker: one run of the program, off the page's own thread, so
// that a flood of output never stands between the learner's keys and the
// screen.  Here the program's writes become what the terminal shows (lines,
// the fold, control codes made visible), and the run's one reader of the
// output reads it: it knows where each store's narration starts, for
// Predict's hold, and what the table view draws, which the page keeps a
// mirror of.  The page gets by message what it draws, the changes to its
// mirror and the output's length, never the output itself; it sends the
// learner's input, what its terminal has drawn, and how many stores of the
// run may be on screen.
//
// Takes from transcript.js its reader, changesSince, newMirrorMark,
// moduleHash and TEXTS, from lines.js ScreenLines and takeInput, from
// hold.js NarrationHold, from program.js wasmFromBase64 and instantiate,
// and two globals of the Worker's script: the program's factory
// createLinprobe, and linprobeWasm, the program's WebAssembly in base64
// (the first run's Worker) or null (a Worker that is posted it).  Gives
// nothing to other modules: it is the script the Worker runs.
//
// The page's messages: { kind: "program", wasm } or { kind: "program",
// failed } (first of all, when linprobeWasm is null), { kind: "run",
// columns, allowed }, { kind: "input",
// bytes } (null for the end of input), { kind: "drawn", count },
// { kind: "columns", columns }, { kind: "allowed", stores },
// { kind: "release" } (show everything held: the run is about to stop),
// and, from the tests' hooks alone, { kind: "copy" } (post the output's
// last bytes too) and { kind: "show", bytes } (bytes shown as if written).
// The Worker's: { kind: "out", screen, written, lastByte, tail, change,
// holding, noMemory, memory }, { kind: "onScreen", stores },
// { kind: "reading" }, { kind: "error", text }, { kind: "exit", status },
// { kind: "failed", message }, { kind: "shown" } and { kind: "released" }.
"use strict";
(function () {
  // The program first: it is made from the WebAssembly that this script
  // carries, which is compiled here, or else as soon as the page sends it
  // ({ kind: "program", wasm }, a compiled module or the bytes to compile
  // here; or { kind: "program", failed } when the page could not compile
  // it).  What it calls is set up below, before it runs.
  const { wasmFromBase64, instantiate } = require("./program.js");
  const carried = linprobeWasm !== null && Promise.resolve(linprobeWasm).then(wasmFromBase64);
  const wasmCame = carried || new Promise((resolve, reject) => {
    self.addEventListener("message", function given(event) {
      if (event.data.kind !== "program") return;
      self.removeEventListener("message", given);
      if (event.data.failed !== undefined) reject(new Error(event.data.failed));
      else resolve(event.data.wasm);
    });
  });
  // Compiled once here when this Worker has the bytes (carried or sent):
  // the hash's instance, below, is made from the same module.
  const compiled = wasmCame.then((wasm) => (wasm instanceof WebAssembly.Module ? wasm : WebAssembly.compile(wasm)));
  const made = compiled.then((wasm) => instantiate(createLinprobe, wasm, {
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

  const { TranscriptReader, changesSince, newMirrorMark, moduleHash, TEXTS } = require("./transcript.js");
  const { ScreenLines, joinBytes, takeInput } = require("./lines.js");
  const { NarrationHold } = require("./hold.js");
  // Bytes posted for the terminal and not yet drawn: above HIGH_WATER the
  // program waits until no more than LOW_WATER are left.
  const HIGH_WATER = 1 << 18;
  const LOW_WATER = 1 << 16;
  // The output's last bytes that the tests' hooks are posted, when they ask.
  const TAIL = 4096;
  // With Predict off, the reader may read a burst after its screen has
  // gone out (see below), from copies of at most UNREAD_MOST bytes of
  // writes of at most UNREAD_WRITE each; a backlog of no more than
  // UNREAD_SMALL is read before the program is said to wait, so that a
  // short run's view is never behind its screen.
  const UNREAD_MOST = 8 << 20;
  const UNREAD_WRITE = 1 << 15;
  const UNREAD_SMALL = 1 << 16;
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
  let written = 0;      // the output's bytes not yet counted to the page
  let lastByte = 10;
  let copying = false;  // the tests' hooks want the output's last bytes
  let tail = [];        // copies of them, since the last post
  let tailLength = 0;
  let noMemory = false;
  let input = [];
  let reading = null;   // the program's read, while it waits for input
  let waiting = null;   // the program's wait, while it waits for the terminal or an answer
  let busySince = null;
  let ended = false;
  let unread = [];      // copies of the output the reader has yet to read, in order
  let unreadLength = 0;
  // The run's one reader: the view draws from a mirror of it on the page's
  // thread, and Predict's hold asks it where each narration starts.  Its
  // listings are the program's own, so they are counted, not checked.
  const reader = new TranscriptReader({ checkListings: false });
  const mark = newMirrorMark(); // what the page's mirror has of it
  const hold = new NarrationHold(reader, Infinity);
  const lines = new ScreenLines((bytes) => {
    screen.push(bytes);
    unacked += bytes.length;
  });

  // The page counts the output's bytes for its transcript; it keeps none
  // of them (Save transcript makes them again).  What the program writes is
  // copied only for the tests, and only its last bytes.
  function count(bytes) {
    written += bytes.length;
    lastByte = bytes[bytes.length - 1];
    if (!copying) return;
    const kept = bytes.slice(Math.max(0, bytes.length - TAIL)); // the program's bytes are its own memory
    tail.push(kept);
    tailLength += kept.length;
    while (tailLength - tail[0].length >= TAIL) tailLength -= tail.shift().length;
  }

  // What the page has not had yet: the screen's bytes, the output's count,
  // and what changed in the reader since the last post, which is a few
  // numbers and the steps put on since (never a listing's bytes).
  function post() {
    lines.handOver();
    const change = changesSince(reader, mark);
    if (screen.length === 0 && written === 0 && change === null) return;
    const message = { kind: "out", screen, written, lastByte, tail: copying ? joinBytes(tail) : null, change,
      holding: hold.holding, unread: unreadLength, noMemory, memory: program ? program.HEAPU8.buffer.byteLength : 0 };
    self.postMessage(message, screen.map((bytes) => bytes.buffer));
    screen = [];
    written = 0;
    tail = [];
    tailLength = 0;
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

  // Predict turned on in the middle of a burst asks from the first store
  // the page has not had (it knows only what was posted), but the program
  // has gone on since: the first store from stores on whose narration has
  // not begun to go out.  A narration that starts just where the output
  // shown so far ends has not.
  function firstUnshown(stores) {
    if (stores === Infinity) return stores;
    const shownUpTo = hold.holding ? hold.pieces[0].at : reader.bytes;
    const starts = reader.narrationStarts;
    let first = stores;
    while (first < starts.length && starts[first] < shownUpTo) first++;
    return first;
  }

  function allow(stores) {
    readUp();
    const first = firstUnshown(stores);
    show(hold.allow(first));
    if (first !== stores) self.postMessage({ kind: "onScreen", stores: first });
  }

  // ---- The reader behind the screen ----------------------------------------
  //
  // A pasted list into a small table is a burst of short lines, and the
  // reader's work on each is about half of the Worker's: read as they come,
  // they keep the page's terminal waiting for the burst's last rows until
  // all of it is read.  With Predict off nothing on screen waits for the
  // reader, so the burst goes out first and is read from copies once the
  // program waits for input, while the page draws it.  Predict's hold needs
  // the reader up to date, and so does a view that is to match the screen:
  // the backlog is read before Predict asks, before the run's end is said,
  // and at Ctrl-C (the page's "release"); past UNREAD_MOST its oldest
  // copies are read as more come.  A longer write is a large table's
  // listing, which the reader, having measured it, passes over at next to
  // no cost: copying it would cost more than reading it as it comes.

  const mayLag = () => hold.stores === Infinity && !hold.holding;

  function readUp(most = 0) {
    while (unreadLength > most) {
      const bytes = unread.shift();
      unreadLength -= bytes.length;
      reader.feed(bytes);
    }
  }

  // ---- The program's own hash ----------------------------------------------
  //
  // The reader checks each home slot, and keeps each long word's fold for
  // the view's arithmetic, with the program's own hash.  It is called on an
  // instance of the program of its own, which never runs main.  On the
  // running instance it would be sound as far as Asyncify goes (a write is
  // a plain call from the program, never made while it is suspended in a
  // read or a wait, so a call back into it runs as a nested call), but the
  // hash makes a string of the word in the program's heap: were the heap
  // to grow then, the view of the program's bytes that the write is being
  // read from would be left empty halfway through.  The hash instance is
  // made once the program first waits for input, out of the way of the
  // page's start; stores read before it comes have their home slots taken
  // as written.
  let hashing = null;
  function makeHash() {
    if (hashing) return;
    hashing = compiled.then((wasm) => instantiate(createLinprobe, wasm,
      { noInitialRun: true, print: () => {}, printErr: () => {} })).then((instance) => {
      reader.hash = moduleHash(instance);
    }, () => {}); // without it the home slots are taken as written, and the view says it has no fold
  }

  // ---- The program's streams -----------------------------------------------

  const startsWith = (bytes, start) => bytes.length >= start.length && start.every((byte, i) => bytes[i] === byte);

  function wrote(bytes) {
    if (ended) return 1;
    if (busySince === null) busySince = performance.now();
    count(bytes);
    if (startsWith(bytes, NO_MEMORY)) noMemory = true;
    if (mayLag() && bytes.length <= UNREAD_WRITE) {
      readUp(UNREAD_MOST - bytes.length);
      unread.push(bytes.slice()); // the program's bytes are its own memory
      unreadLength += bytes.length;
      lines.write(bytes);
    } else {
      readUp();
      // What the reader skips of a listing, which it has measured, holds
      // no line end: the screen's lines need not look for one there either.
      const known = reader.line ? Math.min(reader.line.knownAhead(), bytes.length) : 0;
      reader.feed(bytes);
      const shown = hold.write(bytes);
      if (shown.length === 1 && shown[0] === bytes) lines.write(bytes, known);
      else show(shown);
    }
    if (screen.length > 0) post();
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
    // Every prompt goes out whole before the program waits for input; what
    // the reader has yet to read of a burst, it reads while the page draws.
    lines.showLine();
    if (unreadLength <= UNREAD_SMALL) readUp();
    post();
    busySince = null;
    self.postMessage({ kind: "reading" });
    if (unreadLength > 0) {
      readUp();
      post();
    }
    makeHash();
    if (input.length > 0) return Promise.resolve(takeInput(input, size));
    return new Promise((resume) => {
      reading = () => resume(takeInput(input, size));
    });
  }

  function exited(status) {
    if (ended) return;
    show(hold.release(Infinity));
    ended = true;
    readUp();
    post();
    self.postMessage({ kind: "exit", status });
  }

  function failed(error) {
    if (ended || (error && error.name === "ExitStatus")) return;
    ended = true;
    readUp();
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
        allow(message.allowed);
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
        allow(message.stores);
        post();
        break;
      case "copy":
        copying = true;
        break;
      case "show":
        lines.write(message.bytes);
        post();
        self.postMessage({ kind: "shown" });
        break;
      case "release":
        readUp();
        show(hold.allow(Infinity));
        post();
        self.postMessage({ kind: "released" });
        break;
    }
  };
})();
