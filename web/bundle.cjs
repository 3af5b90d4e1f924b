// Makes the one self-contained page: the template with the styles, then
// xterm.js, its fit add-on and the program (WebAssembly inlined) as the
// scripts they are, then the page's own files in one script of CommonJS
// modules.  The page's script is the one run; the modules it requires
// with require("./name.js"), and those they require, are found beside it.
// Each module is a function of (module, exports, require), run once, when
// it is first required; so the page needs no loader, no network and no
// eval, from disk or from any static host.  The runs' Worker gets a script
// of its own, the program and the Worker's modules made the same way,
// which the page carries as text (a script element of type text/plain,
// never run there) and starts from a blob: URL.
// usage: node bundle.cjs TEMPLATE STYLE PROGRAM PAGE_SCRIPT WORKER_SCRIPT NODE_MODULES OUT
"use strict";
const fs = require("fs");
const path = require("path");

const [template, style, program, pageScript, workerScript, modules, out] = process.argv.slice(2);
if (!out) {
  console.error("usage: node bundle.cjs TEMPLATE STYLE PROGRAM PAGE_SCRIPT WORKER_SCRIPT NODE_MODULES OUT");
  process.exit(2);
}
const read = (file) => fs.readFileSync(file, "utf8");
const xterm = path.join(modules, "@xterm", "xterm");
const fitAddon = path.join(modules, "@xterm", "addon-fit");

// Inside a script element only "</script" could end it early.
const guarded = (text) => text.replace(/<\/script/gi, "<\\/script");
const script = (text) => "<script>\n" + guarded(text) + "\n</script>";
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
// time it is asked for, keeping what it exports, as Node.js does.
function moduleScript(entry) {
  const found = gather(entry);
  const table = Array.from(found, ([name, source]) =>
    `${JSON.stringify(name)}: function (module, exports, require) {\n${source}\n}`).join(",\n");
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
  require(${JSON.stringify(found.keys().next().value)});
})({
${table}
});`;
}

const page = read(template)
  .replace("/* styles */", () => read(path.join(xterm, "css", "xterm.css")) + "\n" + read(style))
  .replace("<!-- scripts -->", () =>
    [
      script(read(path.join(xterm, "lib", "xterm.js"))),
      script(read(path.join(fitAddon, "lib", "addon-fit.js"))),
      scriptText("linprobe-worker", read(program) + "\n" + moduleScript(workerScript)),
      script(moduleScript(pageScript)),
      // The page's own instance (Save's replay, the hash) is wanted only
      // once the page is up: parsed after the page's script, it does not
      // hold up the start of the first run's Worker.
      script(read(program)),
    ].join("\n"));
fs.writeFileSync(out, page);
