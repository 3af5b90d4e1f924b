// Headless Chromium for the page's tests, benchmark and screenshot: the
// browser installed on the machine ($CHROMIUM, or chromium on PATH), never
// one downloaded, started so that it reaches for no network of its own.
// NODE_PATH names the node_modules folder with playwright-core.
"use strict";
const { execFileSync } = require("child_process");
const { chromium } = require("playwright-core");

function browserPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  const found = execFileSync("sh", ["-c",
    "command -v chromium || command -v chromium-browser || command -v google-chrome || true"]).toString().trim();
  if (!found) throw new Error("no Chromium found: set CHROMIUM");
  return found;
}

function launch() {
  return chromium.launch({
    executablePath: browserPath(),
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
}

// Pastes text into the page's terminal as the browser does for Ctrl-V.
function paste(page, text) {
  return page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData("text/plain", pasted);
    document.querySelector(".xterm-helper-textarea")
      .dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

// The checks of a browser test: each printed as it is made, a summary at
// the end, and exit status 1 when any failed.
function checker() {
  let passed = 0;
  let failed = 0;
  return {
    check(name, condition, detail) {
      if (condition) passed++;
      else failed++;
      console.log(`${condition ? "ok  " : "FAIL"} ${name}${condition || detail === undefined ? "" : ": " + detail}`);
    },
    finish() {
      console.log(`${passed} passed, ${failed} failed`);
      process.exit(failed === 0 ? 0 : 1);
    },
  };
}

module.exports = { launch, paste, checker };
