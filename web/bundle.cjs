// Makes the one self-contained page: the template with the styles, xterm.js,
// its fit add-on, the program (WebAssembly inlined), the table's view (its
// transcript reader and drawing, found beside this file) and the page's
// script written into it.
// usage: node bundle.cjs TEMPLATE STYLE PROGRAM PAGE_SCRIPT NODE_MODULES OUT
"use strict";
const fs = require("fs");
const path = require("path");

const [template, style, program, pageScript, modules, out] = process.argv.slice(2);
if (!out) {
  console.error("usage: node bundle.cjs TEMPLATE STYLE PROGRAM PAGE_SCRIPT NODE_MODULES OUT");
  process.exit(2);
}
const read = (file) => fs.readFileSync(file, "utf8");
const xterm = path.join(modules, "@xterm", "xterm");
const fitAddon = path.join(modules, "@xterm", "addon-fit");

// Inside a script element only "</script" could end it early.
const script = (file) => "<script>\n" + read(file).replace(/<\/script/gi, "<\\/script") + "\n</script>";

const page = read(template)
  .replace("/* styles */", () => read(path.join(xterm, "css", "xterm.css")) + "\n" + read(style))
  .replace("<!-- scripts -->", () =>
    [
      script(path.join(xterm, "lib", "xterm.js")),
      script(path.join(fitAddon, "lib", "addon-fit.js")),
      script(program),
      script(path.join(__dirname, "transcript.js")),
      script(path.join(__dirname, "view.js")),
      script(pageScript),
    ].join("\n"));
fs.writeFileSync(out, page);
