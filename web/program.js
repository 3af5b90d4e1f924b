// SPDX-License-Identifier: MIT
// The program's instances, on the page's thread and in each run's Worker,
// made from one WebAssembly module that the page compiles once: the page
// carries its bytes in base64, beside the program's JavaScript, which has
// none of its own.
//
// Takes nothing of other modules.  Gives page.js and worker.js
// wasmFromBase64 and instantiate.
"use strict";

// The bytes of base64 text (whitespace around it is left out).
function wasmFromBase64(text) {
  const binary = atob(text.trim());
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// An instance of the program from factory (createLinprobe) with options,
// its WebAssembly instantiated from wasm: a WebAssembly.Module, or bytes,
// which are compiled for this instance alone.  A failure to instantiate
// rejects the promise, as a failure of the program's own start does.
function instantiate(factory, wasm, options) {
  return new Promise((resolve, reject) => {
    factory({
      ...options,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasm, imports).then((made) => {
          if (made instanceof WebAssembly.Instance) receive(made, wasm);
          else receive(made.instance, made.module);
        }).catch(reject);
        return {}; // the exports come with receive, later
      },
    }).then(resolve, reject);
  });
}

Object.assign(exports, { wasmFromBase64, instantiate });
