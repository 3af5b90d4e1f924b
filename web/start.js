// SPDX-License-Identifier: MIT
// What the page runs first, before xterm.js and its own modules are even
// parsed: the start of the first run's Worker, whose program then gets
// ready while the rest of the page loads, and the one compiling of the
// program's WebAssembly for the page's own instances and later runs'
// Workers.  The first Worker compiles the bytes for itself: it need not
// wait for the page's thread, which is busy with the page meanwhile.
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
const bytes = wasmFromBase64(text("linprobe-wasm"));
// A run's Worker: the program's script, then the Worker's modules.
const workerUrl = URL.createObjectURL(new Blob([text("linprobe-program") + "\n" + text("linprobe-worker")],
  { type: "text/javascript" }));

// What each Worker said before its run listened: only that it failed (it
// says nothing else until it runs), which its run must still hear.
const said = new Map();

// A Worker, handed the program's WebAssembly first of all: the bytes when
// given, else the compiled module once there is one.
function startWorker(wasm) {
  const worker = new Worker(workerUrl);
  const events = [];
  said.set(worker, events);
  worker.onmessage = (event) => events.push(new MessageEvent("message", { data: event.data }));
  worker.onerror = (event) => {
    event.preventDefault();
    events.push(new ErrorEvent("error", { message: event.message, cancelable: true }));
  };
  if (wasm) worker.postMessage({ kind: "program", wasm });
  else compiled.then((module) => worker.postMessage({ kind: "program", wasm: module }),
    (error) => worker.postMessage({ kind: "program", failed: String((error && error.message) || error) }));
  return worker;
}

const first = startWorker(bytes);
const compiled = WebAssembly.compile(bytes);
compiled.catch(() => {}); // each instance says why it could not be made
// The events a Worker sent before its run listened, once: its run's
// handlers take the Worker's onmessage and onerror from then on.
function heard(worker) {
  const events = said.get(worker) || [];
  said.delete(worker);
  return events;
}

window.linprobeStart = { first, compiled, startWorker: () => startWorker(null), heard };
