// SPDX-License-Identifier: MIT
// What the page runs first, before xterm.js and its own modules are even
// parsed: the start of the first run's Worker, whose program then gets
// ready while the rest of the page loads, and the one compiling of the
// program's WebAssembly for the page's own instances and later runs'
// Workers.
//
// A Worker's start, and a message posted to it before it runs, wait for
// turns of the page's thread, which is busy with xterm.js and the page's
// modules until the page is set up.  So the first Worker needs no message
// from this thread: its script carries the program's WebAssembly, which it
// compiles for itself; and the page's modules run in a task of their own
// (bundle.cjs), which gives the Worker's start its turn before the
// terminal is set up.  Later Workers, started while the learner types, are
// posted the module compiled here.
//
// Takes from program.js wasmFromBase64, and the page's elements
// #linprobe-wasm (the program's WebAssembly, base64), #linprobe-program
// (its JavaScript) and #linprobe-worker (the Worker's modules), which come
// before this script.  Gives page.js, as the global linprobeStart,
// { first, compiled, startWorker, heard }: the first run's Worker, a
// promise of the compiled module, a function that starts a Worker for a
// later run, and what a Worker said before its run listened.
"use strict";
const { wasmFromBase64 } = require("./program.js");

const text = (id) => document.getElementById(id).textContent;
const base64 = text("linprobe-wasm").trim();
// A run's Worker: the program's script, then the Worker's modules, with
// linprobeWasm first (on the program's first line, so that the lines of
// the rest are the elements' own): the WebAssembly in base64, or null for
// a Worker that is posted the compiled module.
const workerText = text("linprobe-program") + "\n" + text("linprobe-worker");
const workerUrl = (wasm) => URL.createObjectURL(new Blob([`var linprobeWasm = ${JSON.stringify(wasm)}; `, workerText],
  { type: "text/javascript" }));

// What each Worker said before its run listened: only that it failed (it
// says nothing else until it runs), which its run must still hear.
const said = new Map();

function listenedTo(worker) {
  const events = [];
  said.set(worker, events);
  worker.onmessage = (event) => events.push(new MessageEvent("message", { data: event.data }));
  worker.onerror = (event) => {
    event.preventDefault();
    events.push(new ErrorEvent("error", { message: event.message, cancelable: true }));
  };
  return worker;
}

const first = listenedTo(new Worker(workerUrl(base64)));
const compiled = WebAssembly.compile(wasmFromBase64(base64));
compiled.catch(() => {}); // each instance says why it could not be made
const laterUrl = workerUrl(null);

// A later run's Worker, posted the compiled module once there is one.
function startWorker() {
  const worker = listenedTo(new Worker(laterUrl));
  compiled.then((module) => worker.postMessage({ kind: "program", wasm: module }),
    (error) => worker.postMessage({ kind: "program", failed: String((error && error.message) || error) }));
  return worker;
}

// The events a Worker sent before its run listened, once: its run's
// handlers take the Worker's onmessage and onerror from then on.
function heard(worker) {
  const events = said.get(worker) || [];
  said.delete(worker);
  return events;
}

window.linprobeStart = { first, compiled, startWorker, heard };
