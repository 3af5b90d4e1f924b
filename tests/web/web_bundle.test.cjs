// SPDX-License-Identifier: MIT
// The page's bundle: the page's script and the modules it requires, found
// beside it, in one script that runs each module once, shares what it
// exports, and can never be ended early by a "</script" in a module; and
// a require that names no module beside the page's script is refused.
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
const made = [];
test.after(() => made.forEach((dir) => fs.rmSync(dir, { recursive: true, force: true })));

// A folder with a template, a style, a program and xterm.js's files (each
// a line that says it ran), and the page's modules as given.
function folderWith(modules) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "linprobe-bundle-"));
  made.push(dir);
  const put = (name, text) => {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), text);
  };
  put("index.html", "<style>/* styles */</style>\n<!-- scripts -->\n");
  put("style.css", "");
  put("program.js", 'ran.push("program");');
  put("node_modules/@xterm/xterm/css/xterm.css", "");
  put("node_modules/@xterm/xterm/lib/xterm.js", 'ran.push("xterm");');
  put("node_modules/@xterm/addon-fit/lib/addon-fit.js", 'ran.push("fit");');
  for (const [name, source] of Object.entries(modules)) put(path.join("web", name), source);
  return dir;
}

// The page's script is web/page.js, and the Worker's web/worker.js, which
// is a line that says it ran unless the test gives one.
function bundle(dir) {
  const out = path.join(dir, "page.html");
  const worker = path.join(dir, "web", "worker.js");
  if (!fs.existsSync(worker)) fs.writeFileSync(worker, 'ran.push("worker");\n');
  const result = spawnSync(process.execPath, [BUNDLE, path.join(dir, "index.html"), path.join(dir, "style.css"),
    path.join(dir, "program.js"), path.join(dir, "web", "page.js"), worker, path.join(dir, "node_modules"), out],
  { encoding: "utf8" });
  return { ...result, page: fs.existsSync(out) ? fs.readFileSync(out, "utf8") : null };
}

// Runs the page's scripts in order, each ending where the browser ends
// it: at its first "</script".
function runScripts(page) {
  const scripts = Array.from(page.matchAll(/<script>([\s\S]*?)<\/script/gi), (match) => match[1]);
  const context = vm.createContext({ ran: [] });
  for (const source of scripts) vm.runInContext(source, context);
  return { scripts, ran: context.ran, context };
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
  const { scripts, ran } = runScripts(result.page);
  assert.equal(scripts.length, 4);
  // The page's own instance of the program comes after the page's script,
  // which starts the first run's Worker before it.
  assert.deepEqual(ran, ["xterm", "fit", "transcript", "view", "page", true, 1, "program"]);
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
  assert.deepEqual(ran, ["xterm", "fit", "</script><p>", "program"]);
});

// The Worker's script, as the page carries it: the text of its element,
// which the browser never runs as a script.
function workerScript(page) {
  const found = Array.from(page.matchAll(/<script type="text\/plain" id="linprobe-worker">\n([\s\S]*?)\n<\/script/gi));
  return found.map((match) => match[1]);
}

test("the Worker's script is carried as text: the program, then the Worker's modules, each run once", () => {
  const dir = folderWith({
    "page.js": '"use strict";\nran.push("page");\n',
    "worker.js": '"use strict";\nconst t = require("./transcript.js");\nconst l = require("./lines.js");\n' +
      'ran.push("worker", l.t === t);\n',
    "lines.js": '"use strict";\nmodule.exports = { t: require("./transcript.js") };\nran.push("lines");\n',
    "transcript.js": '"use strict";\nran.push("transcript", "</script>");\n',
  });
  const result = bundle(dir);
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(runScripts(result.page).ran, ["xterm", "fit", "page", "program"]);
  const texts = workerScript(result.page);
  assert.equal(texts.length, 1);
  const context = vm.createContext({ ran: [] });
  vm.runInContext(texts[0], context);
  assert.deepEqual(context.ran, ["program", "transcript", "</script>", "lines", "worker", true]);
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
