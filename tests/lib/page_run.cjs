// SPDX-License-Identifier: MIT
// The program's own WebAssembly module run as the page runs it, for the
// tests that read its transcripts in Node.js.
"use strict";

const bytes = (text) => Buffer.from(text, "latin1");

// A run of the program on typed lines, as the page runs it: output(), the
// program's output alone, and saved(), the page's transcript, where each
// typing (one or more lines, as typed or pasted) is echoed when the program
// waits for input.  After the last typing input ends (Ctrl-D), and the page
// adds the exit status.
async function runAsThePage(createLinprobe, typings) {
  const output = [];
  const saved = [];
  const queue = [];
  const left = typings.slice();
  let status = 0;
  const program = await createLinprobe({
    noInitialRun: true,
    readInput: (size) => {
      if (queue.length === 0 && left.length > 0) {
        const typed = bytes(left.shift());
        saved.push(typed);
        queue.push(typed);
      }
      if (queue.length === 0) return Promise.resolve(new Uint8Array(0));
      const first = queue[0];
      if (first.length <= size) queue.shift();
      else queue[0] = first.subarray(size);
      return Promise.resolve(first.subarray(0, size));
    },
    writeOutput: (chunk) => {
      output.push(Buffer.from(chunk));
      saved.push(Buffer.from(chunk));
      return 0;
    },
    catchUp: () => Promise.resolve(),
    print() {},
    printErr() {},
    quit: (code, toThrow) => {
      status = code;
      throw toThrow;
    },
  });
  await program.ccall("main", "number", [], [], { async: true }).then((code) => (status = code), () => {});
  const all = Buffer.concat(saved);
  const end = all.length > 0 && all[all.length - 1] !== 10 ? "\n" : "";
  return { output: Buffer.concat(output), saved: Buffer.concat([all, bytes(`${end}[exit status ${status}]\n`)]) };
}

module.exports = { runAsThePage };
