// SPDX-License-Identifier: MIT
// The page's bundle: the page's script and the modules it requires, found
// beside it, in one script that runs each module once, shares what it
// exports, and can never be ended early by a "</script" in a module; and
// a require that names no module beside the page's script is refused.
// The program is carried once: its JavaScript as a page script whose text
// begins the Worker's, its WebAssembly taken out into base64 of its own;
// and program.js makes instances from that one module, compiled or not.
// The first run's Worker's script carries the WebAssembly; later ones are
// posted the module the page compiled.
//   node --test tests/web/web_bundle.test.cjs
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { spawnSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const vm = require("vm");

const BUNDLE = path.join(__dirname, "..", "..", "web", "bundle.cjs");
const { wasmFromBase64, instantiate } = require("../../web/program.js");
const made = [];
test.after(() => made.forEach((dir) => fs.rmSync(dir, { recursive: true, force: true })));

// The smallest WebAssembly module (no imports, no exports), in base64 as
// Emscripten inlines it, and one that exports the number 7 as "seven".
const EMPTY_WASM = Buffer.from("0061736d01000000", "hex");
const SEVEN_WASM = Buffer.from("0061736d01000000" + "010501600001" + "7f" + "03020100" +
  "07090105" + Buffer.from("seven").toString("hex") + "0000" + "0a06010400" + "41070b", "hex");
const inlined = (bytes) => "data:application/octet-stream;base64," + bytes.toString("base64");
// A program as Emscripten writes it: a data: URL prefix it tests for, and
// the one data: URL of its WebAssembly.
const PROGRAM = 'var prefix = "data:application/octet-stream;base64,"; ran.push("program");\n' +
  `var wasmFile = "${inlined(EMPTY_WASM)}";\n`;

// A folder with a template, a style, a program and xterm.js's files (each
// a line that says it ran), and the page's modules as given.
function folderWith(modules, program = PROGRAM) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "linprobe-bundle-"));
  made.push(dir);
  const put = (name, text) => {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), text);
  };
  put("index.html", "<style>/* styles */</style>\n<!-- scripts -->\n");
  put("style.css", "");
  put("program.js", program);
  put("node_modules/@xterm/xterm/css/xterm.css", "");
  put("node_modules/@xterm/xterm/lib/xterm.js", 'ran.push("xterm");');
  put("node_modules/@xterm/addon-fit/lib/addon-fit.js", 'ran.push("fit");');
  for (const [name, source] of Object.entries(modules)) put(path.join("web", name), source);
  return dir;
}

// The page's script is web/page.js, the start script web/start.js and the
// Worker's web/worker.js, each a line that says it ran unless the test
// gives one.
function bundle(dir) {
  const out = path.join(dir, "page.html");
  const [start, worker] = ["start", "worker"].map((name) => {
    const file = path.join(dir, "web", `${name}.js`);
    if (!fs.existsSync(file)) fs.writeFileSync(file, `ran.push("${name}");\n`);
    return file;
  });
  const result = spawnSync(process.execPath, [BUNDLE, path.join(dir, "index.html"), path.join(dir, "style.css"),
    path.join(dir, "program.js"), start, path.join(dir, "web", "page.js"), worker, path.join(dir, "node_modules"), out],
  { encoding: "utf8" });
  return { ...result, page: fs.existsSync(out) ? fs.readFileSync(out, "utf8") : null };
}

// Runs the page's scripts in order, each ending where the browser ends
// it: at its first "</script"; a script of another type is never run.
// Then, as the browser does once the page is parsed, the tasks they set
// (with setTimeout); parsed is what had run before them.
function runScripts(page) {
  const scripts = Array.from(page.matchAll(/<script(?: id="[\w-]+")?>([\s\S]*?)<\/script/gi), (match) => match[1]);
  const tasks = [];
  const context = vm.createContext({ ran: [], setTimeout: (task, ms) => tasks.push([task, ms]) });
  for (const source of scripts) vm.runInContext(source, context);
  const parsed = [...context.ran];
  for (const [task] of tasks) task();
  return { scripts, ran: context.ran, parsed, tasks, context };
}

test("the page's script runs, and each module it requires runs once, first where first required", () => {
  // page.js requires view.js, which requires transcript.js; page.js
  // requires transcript.js too, and must get the same exports.
  const dir = folderWith({
    "page.js": '"use strict";\nconst view = require("./view.js");\nconst t = require("./transcript.js");\n' +
      'ran.push("page", view.seen === t, t.count);\n',
    "view.js": '"use strict";\nconst t = require("./transcript.js");\nmodule.exports = { seen: t };\nran.push("view");\n',
    "transcript.js": '"use strict";\nexports.count = (exports.count || 0) + 1;\nran.push("transcript");\n',
    "unused.js": 'ran.push("unused");\n',
  });
  const result = bundle(dir);
  assert.equal(result.status, 0, result.stderr);
  const { scripts, ran, parsed, tasks } = runScripts(result.page);
  assert.equal(scripts.length, 5);
  // The program and the start script, which starts the first run's Worker
  // from its text, come before xterm.js and the page's script; the page's
  // modules run in a task of their own, once the page is parsed.
  assert.deepEqual(parsed, ["program", "start", "xterm", "fit"]);
  assert.deepEqual(tasks.map(([, ms]) => ms), [0]);
  assert.deepEqual(ran, ["program", "start", "xterm", "fit", "transcript", "view", "page", true, 1]);
});

test("what the modules define stays theirs: the page's globals are only what a module puts there", () => {
  const dir = folderWith({
    "page.js": '"use strict";\nconst kept = require("./view.js").kept;\nglobalThis.shown = kept;\n',
    "view.js": '"use strict";\nconst kept = 7;\nmodule.exports = { kept };\n',
  });
  const result = bundle(dir);
  assert.equal(result.status, 0, result.stderr);
  const { context } = runScripts(result.page);
  assert.equal(context.shown, 7);
  for (const name of ["require", "module", "exports", "kept"]) assert.equal(name in context, false, name);
});

test("a module's </script is written so that it cannot end the page's script", () => {
  const dir = folderWith({
    "page.js": '"use strict";\nran.push(require("./view.js"));\n',
    "view.js": 'module.exports = "</script><p>";\n',
  });
  const result = bundle(dir);
  assert.equal(result.status, 0, result.stderr);
  const { ran } = runScripts(result.page);
  assert.deepEqual(ran, ["program", "start", "xterm", "fit", "</script><p>"]);
});

// The text of each element <script ATTRIBUTES> of the page, as the
// browser reads it (textContent), the newlines of the bundle's around it
// left out.
function texts(page, attributes) {
  const found = Array.from(page.matchAll(new RegExp(`<script ${attributes}>\\n([\\s\\S]*?)\\n</script`, "gi")));
  return found.map((match) => match[1]);
}

// The Worker's script as the page makes it: the program's script, then
// the Worker's modules.
const workerScript = (page) => texts(page, 'id="linprobe-program"')[0] + "\n" +
  texts(page, 'type="text/plain" id="linprobe-worker"')[0];

test("the Worker's script is the program's, then the Worker's modules, carried as text and each run once", () => {
  const dir = folderWith({
    "page.js": '"use strict";\nran.push("page");\n',
    "worker.js": '"use strict";\nconst t = require("./transcript.js");\nconst l = require("./lines.js");\n' +
      'ran.push("worker", l.t === t);\n',
    "lines.js": '"use strict";\nmodule.exports = { t: require("./transcript.js") };\nran.push("lines");\n',
    "transcript.js": '"use strict";\nran.push("transcript", "</script>");\n',
  });
  const result = bundle(dir);
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(runScripts(result.page).ran, ["program", "start", "xterm", "fit", "page"]);
  assert.equal(texts(result.page, 'type="text/plain" id="linprobe-worker"').length, 1);
  const context = vm.createContext({ ran: [] });
  vm.runInContext(workerScript(result.page), context);
  assert.deepEqual(context.ran, ["program", "transcript", "</script>", "lines", "worker", true]);
});

// The page's start script (web/start.js, as bundled) run in a context
// with the page's elements and stand-ins for the browser's Blob, URL and
// Worker that keep what they were given.
async function startedPage(program = PROGRAM) {
  const real = (name) => fs.readFileSync(path.join(__dirname, "..", "..", "web", name), "utf8");
  const dir = folderWith({ "page.js": '"use strict";\n', "start.js": real("start.js"), "program.js": real("program.js") },
    program);
  const result = bundle(dir);
  assert.equal(result.status, 0, result.stderr);
  const elements = Object.fromEntries(["linprobe-wasm", "linprobe-program", "linprobe-worker"].map((id) =>
    [id, { textContent: texts(result.page, `(?:type="text/plain" )?id="${id}"`)[0] }]));
  const urls = new Map();
  const workers = [];
  const context = vm.createContext({
    ran: [], atob, WebAssembly, setTimeout: () => {},
    document: { getElementById: (id) => elements[id] },
    Blob: class { constructor(parts) { this.text = parts.join(""); } },
    URL: { createObjectURL: (blob) => { const url = `blob:${urls.size}`; urls.set(url, blob.text); return url; } },
    Worker: class { constructor(url) { this.script = urls.get(url); this.posted = []; workers.push(this); }
      postMessage(message) { this.posted.push(message); } },
  });
  context.window = context;
  vm.runInContext(texts(result.page, 'id="linprobe-program"')[0], context);
  vm.runInContext(Array.from(result.page.matchAll(/<script>\n([\s\S]*?)\n<\/script/g))[0][1], context);
  await context.linprobeStart.compiled.catch(() => {});
  return { page: result.page, context, workers };
}

test("the first run's Worker's script carries the WebAssembly, and later ones are posted the compiled module", async () => {
  const { page, context, workers } = await startedPage();
  const start = context.linprobeStart;
  assert.equal(workers.length, 1);
  assert.equal(start.first, workers[0]);
  const base64 = EMPTY_WASM.toString("base64");
  // In front of the program's first line, so that its lines stay the elements' own.
  assert.equal(workers[0].script, `var linprobeWasm = "${base64}"; ` + workerScript(page));
  assert.deepEqual(workers[0].posted, [], "the first Worker needs no message of the page's");
  const ran = vm.createContext({ ran: [] });
  vm.runInContext(workers[0].script, ran);
  assert.equal(ran.linprobeWasm, base64);
  assert.deepEqual(ran.ran, ["program", "worker"]);

  const later = start.startWorker();
  assert.equal(later.script, "var linprobeWasm = null; " + workerScript(page));
  await new Promise((done) => setImmediate(done));
  assert.equal(later.posted.length, 1);
  assert.equal(later.posted[0].kind, "program");
  assert.ok(later.posted[0].wasm instanceof WebAssembly.Module, "the module the page compiled");
  assert.equal(later.posted[0].wasm, await start.compiled);
});

test("when the page cannot compile the program, a later Worker is posted why; the first compiles its own", async () => {
  const broken = PROGRAM.replace(inlined(EMPTY_WASM), inlined(Buffer.from("not a program")));
  const { context, workers } = await startedPage(broken);
  assert.match(workers[0].script, /^var linprobeWasm = "bm90IGEgcHJvZ3JhbQ=="; /);
  assert.deepEqual(workers[0].posted, []);
  const later = context.linprobeStart.startWorker();
  await new Promise((done) => setImmediate(done));
  assert.equal(later.posted.length, 1);
  assert.equal(later.posted[0].kind, "program");
  assert.equal(later.posted[0].wasm, undefined);
  assert.match(later.posted[0].failed, /magic/i);
});

test("the program is carried once, and its WebAssembly in base64 of its own, out of its JavaScript", () => {
  const dir = folderWith({ "page.js": '"use strict";\nran.push("page");\n' });
  const result = bundle(dir);
  assert.equal(result.status, 0, result.stderr);
  const wasm = texts(result.page, 'type="text/plain" id="linprobe-wasm"');
  assert.equal(wasm.length, 1);
  assert.deepEqual(Buffer.from(wasmFromBase64(wasm[0])), EMPTY_WASM);
  const base64 = EMPTY_WASM.toString("base64");
  assert.equal(result.page.split(base64).length - 1, 1, "the bytes are in the page once");
  assert.equal(result.page.split('ran.push("program")').length - 1, 1, "and so is the program's JavaScript");
  // What stays of the data: URL holds no bytes; the rest is the program's own.
  assert.equal(texts(result.page, 'id="linprobe-program"')[0],
    PROGRAM.replace(inlined(EMPTY_WASM), inlined(Buffer.alloc(0))));
});

test("a program without exactly one inlined WebAssembly is refused, and says how many it has", () => {
  for (const [program, count] of [
    ['var prefix = "data:application/octet-stream;base64,"; ran.push("program");\n', 0],
    [PROGRAM + `var again = "${inlined(EMPTY_WASM)}";\n`, 2],
  ]) {
    const dir = folderWith({ "page.js": '"use strict";\n' }, program);
    const result = bundle(dir);
    assert.equal(result.status, 1, String(count));
    assert.match(result.stderr, new RegExp(`^bundle\\.cjs: .*program\\.js has ${count} inlined WebAssembly modules, not one: ` +
      "it is linked with -sSINGLE_FILE=1"));
    assert.equal(result.page, null, `${count}: no page is written`);
  }
});

// A stand-in for Emscripten's factory: it asks instantiateWasm for the
// exports with its imports, as createLinprobe does, and gives an instance
// of what receive was handed.
function factory(options) {
  return new Promise((resolve, reject) => {
    const made = options.instantiateWasm({}, (instance, module) => resolve({ options, instance, module }));
    if (!(made && typeof made === "object")) reject(new Error("instantiateWasm gave no exports"));
  });
}

test("an instance is made from the compiled module, or from bytes compiled for it alone, with its options", async () => {
  const compiled = await WebAssembly.compile(SEVEN_WASM);
  for (const [given, wasm] of [["the module", compiled], ["the bytes", new Uint8Array(SEVEN_WASM)]]) {
    const made = await instantiate(factory, wasm, { noInitialRun: true });
    assert.equal(made.instance.exports.seven(), 7, given);
    assert.ok(made.module instanceof WebAssembly.Module, given);
    if (wasm === compiled) assert.equal(made.module, compiled, "the module itself, not compiled again");
    assert.equal(made.options.noInitialRun, true, given);
  }
});

test("an instance that cannot be made rejects with the reason", async () => {
  await assert.rejects(instantiate(factory, new Uint8Array([0, 97, 115, 109, 9, 0, 0, 0]), {}), WebAssembly.CompileError);
  // The module asks for an import that the imports do not have.
  const needs = Buffer.from("0061736d01000000" + "010401600000" + "020701016101660000", "hex");
  await assert.rejects(instantiate(factory, needs, {}), TypeError);
  await assert.rejects(instantiate(() => Promise.reject(new Error("no start")), EMPTY_WASM, {}), /no start/);
});

test("a require of anything but a module beside the page's script is refused, and names it", () => {
  for (const [wanted, said] of [
    ["../elsewhere.js", /requires "\.\.\/elsewhere\.js"; a module of the page is named "\.\/name\.js"/],
    ["fs", /requires "fs"/],
    ["./missing.js", /requires "\.\/missing\.js", and there is no .*missing\.js/],
  ]) {
    const dir = folderWith({
      "page.js": '"use strict";\nrequire("./view.js");\n',
      "view.js": `"use strict";\nrequire(${JSON.stringify(wanted)});\n`,
    });
    const result = bundle(dir);
    assert.equal(result.status, 1, wanted);
    assert.match(result.stderr, /^bundle\.cjs: \.\/view\.js /, wanted);
    assert.match(result.stderr, said);
    assert.equal(result.page, null, `${wanted}: no page is written`);
  }
});
