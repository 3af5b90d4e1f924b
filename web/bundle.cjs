// Makes the one self-contained page: the template with the styles, then
// the program and what starts its first run, xterm.js and its fit add-on
// as the scripts they are, then the page's own files in one script of
// CommonJS modules.  The page's script is the one run; the modules it
// requires with require("./name.js"), and those they require, are found
// beside it.  Each module is a function of (module, exports, require), run
// once, when it is first required; so the page needs no loader, no
// network and no eval, from disk or from any static host.
//
// The program is carried once.  Its WebAssembly, which Emscripten inlines
// into its JavaScript, is taken out into an element of its own (base64,
// never run), which the page compiles once and hands to every instance,
// its own and each run's Worker's.  The JavaScript is a page script (the
// factory createLinprobe, for Save's replay and the hash) whose text,
// followed by the Worker's modules (carried as text, made as the page's
// are), is the script of each run's Worker, started from a blob: URL.
// The start script (made as the page's, from START_SCRIPT) starts the
// first run's Worker before xterm.js and the page's modules are parsed.
// The page's script runs its modules in a task of its own, once the page
// is parsed: the Worker's start waits for a turn of the page's thread,
// which it gets then, before the terminal is set up, rather than after.
// usage: node bundle.cjs TEMPLATE STYLE PROGRAM START_SCRIPT PAGE_SCRIPT WORKER_SCRIPT NODE_MODULES OUT
"use strict";
const fs = require("fs");
const path = require("path");

const [template, style, program, startScript, pageScript, workerScript, modules, out] = process.argv.slice(2);
if (!out) {
  console.error("usage: node bundle.cjs TEMPLATE STYLE PROGRAM START_SCRIPT PAGE_SCRIPT WORKER_SCRIPT NODE_MODULES OUT");
  process.exit(2);
}
const read = (file) => fs.readFileSync(file, "utf8");
const xterm = path.join(modules, "@xterm", "xterm");
const fitAddon = path.join(modules, "@xterm", "addon-fit");

// Inside a script element only "</script" could end it early.
const guarded = (text) => text.replace(/<\/script/gi, "<\\/script");
const script = (text, id) => (id ? `<script id="${id}">\n` : "<script>\n") + guarded(text) + "\n</script>";
const scriptText = (id, text) => `<script type="text/plain" id="${id}">\n` + guarded(text) + "\n</script>";

function refuse(message) {
  console.error(`bundle.cjs: ${message}`);
  process.exit(1);
}

// The page's modules by name, the page's script first: a module names
// another of its folder as "./name.js", the one name it has everywhere.
function gather(entry) {
  const folder = path.dirname(entry);
  const found = new Map([["./" + path.basename(entry), read(entry)]]);
  for (const [name, source] of found) {
    for (const [, wanted] of source.matchAll(/\brequire\("([^"]*)"\)/g)) {
      if (found.has(wanted)) continue;
      if (!/^\.\/[\w-]+\.js$/.test(wanted))
        refuse(`${name} requires "${wanted}"; a module of the page is named "./name.js", beside it`);
      const file = path.join(folder, wanted);
      if (!fs.existsSync(file)) refuse(`${name} requires "${wanted}", and there is no ${file}`);
      found.set(wanted, read(file));
    }
  }
  return found;
}

// The modules, each as a function, and a require that runs one the first
// time it is asked for, keeping what it exports, as Node.js does.  The
// entry runs at once, or, when later, in a task of its own.
function moduleScript(entry, later = false) {
  const found = gather(entry);
  const table = Array.from(found, ([name, source]) =>
    `${JSON.stringify(name)}: function (module, exports, require) {\n${source}\n}`).join(",\n");
  const run = `require(${JSON.stringify(found.keys().next().value)});`;
  return `(function (sources) {
  var made = {};
  function require(name) {
    if (!Object.prototype.hasOwnProperty.call(sources, name)) throw new Error("the page has no module " + name);
    if (!made[name]) {
      var module = made[name] = { exports: {} };
      sources[name].call(module.exports, module, module.exports, require);
    }
    return made[name].exports;
  }
  ${later ? `setTimeout(function () { ${run} }, 0);` : run}
})({
${table}
});`;
}

// The program's JavaScript with its inlined WebAssembly taken out, and
// that WebAssembly in base64: the one data: URL of the bytes that
// Emscripten's -sSINGLE_FILE=1 writes.  What stays of the URL holds no
// bytes, so an instance that was not handed the compiled module fails
// plainly rather than compiling its own.
const INLINED = /data:application\/octet-stream;base64,([A-Za-z0-9+/]+=*)/g;
function takeWasm(source) {
  const found = Array.from(source.matchAll(INLINED));
  if (found.length !== 1)
    refuse(`${program} has ${found.length} inlined WebAssembly modules, not one: it is linked with -sSINGLE_FILE=1`);
  const [{ index, 0: whole, 1: base64 }] = found;
  const url = whole.slice(0, whole.length - base64.length);
  return { javascript: source.slice(0, index) + url + source.slice(index + whole.length), base64 };
}
const { javascript, base64 } = takeWasm(read(program));

const page = read(template)
  .replace("/* styles */", () => read(path.join(xterm, "css", "xterm.css")) + "\n" + read(style))
  .replace("<!-- scripts -->", () =>
    [
      scriptText("linprobe-wasm", base64),
      script(javascript, "linprobe-program"),
      scriptText("linprobe-worker", moduleScript(workerScript)),
      script(moduleScript(startScript)),
      script(read(path.join(xterm, "lib", "xterm.js"))),
      script(read(path.join(fitAddon, "lib", "addon-fit.js"))),
      script(moduleScript(pageScript, true)),
    ].join("\n"));
fs.writeFileSync(out, page);
