#include "demo_page.hpp"

#include <string>

namespace demo {

std::string render_home_page(const PageFacts& facts) {
    const std::string uptime = std::to_string(facts.uptime.count());
    std::string page = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Corvessa demo backend</title>
<style>
  body { font-family: system-ui, sans-serif; background: #f4f5f7; color: #1d2330; margin: 0; }
  main { max-width: 40rem; margin: 4rem auto; background: #fff; border-radius: 12px;
         padding: 2rem 2.5rem; box-shadow: 0 2px 12px rgba(0, 0, 0, 0.08); }
  h1 { margin-top: 0; font-size: 1.6rem; }
  dl { display: grid; grid-template-columns: max-content 1fr; gap: 0.4rem 1.5rem; }
  dt { color: #5b6478; }
  dd { margin: 0; font-variant-numeric: tabular-nums; }
  button { font-size: 1rem; padding: 0.6rem 1.2rem; border: 0; border-radius: 8px;
           background: #c0392b; color: #fff; cursor: pointer; }
  button:disabled { background: #9aa0ac; cursor: default; }
  #notice { margin-top: 1rem; color: #5b6478; min-height: 1.5em; }
</style>
</head>
<body>
<main>
  <h1>Corvessa demo backend</h1>
  <p>This page is served by the demo backend that the shell started and watches.</p>
  <dl>
    <dt>Uptime</dt><dd><span id="uptime">)" +
                       uptime + R"(</span> s</dd>
    <dt>Process id</dt><dd id="pid">)" +
                       std::to_string(facts.pid) + R"(</dd>
    <dt>Requests served</dt><dd id="requests">)" +
                       std::to_string(facts.requests) + R"(</dd>
    <dt>Health answer</dt><dd id="health">)" +
                       std::to_string(facts.health_status) + R"(</dd>
  </dl>
  <p>
    <button id="hang" type="button">Stop answering</button>
  </p>
  <p id="notice"></p>
</main>
<script>
  const shownAt = Date.now();
  const uptimeAtLoad = )" +
                       uptime + R"(;
  setInterval(() => {
    document.getElementById("uptime").textContent =
        uptimeAtLoad + Math.floor((Date.now() - shownAt) / 1000);
  }, 1000);
  document.getElementById("hang").addEventListener("click", async (event) => {
    event.target.disabled = true;
    const notice = document.getElementById("notice");
    try {
      await fetch("/api/hang", { method: "POST" });
      notice.textContent = "The backend no longer answers any request. " +
          "The shell should notice within about 25 seconds and restart it.";
    } catch (error) {
      notice.textContent = "The request failed: " + error;
    }
  });
</script>
</body>
</html>
)";
    return page;
}

std::string render_page_calls_page() {
    return R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Corvessa demo backend: page calls</title>
</head>
<body>
<p id="state">Calling the shell&hellip;</p>
<script>
  const CALLS = [
    ["window.inner_size", {}],
    ["window.scale_factor", {}],
    ["window.title", {}],
    ["app.name", {}],
    ["path.join", { paths: ["a", "b"] }],
    ["window.set_title", { title: "Changed by the backend's page" }],
    ["log.write", { level: 1, message: "written by the backend's page" }],
    ["frobnicate", {}],
  ];
  const oneLine = (text) => String(text).replace(/[\r\n]+/g, " ");

  async function callTheShell() {
    const lines = [];
    const channel = window.webkit && window.webkit.messageHandlers &&
        window.webkit.messageHandlers.corvessa;
    if (!channel) {
      lines.push("no channel");
    } else {
      for (const [index, [cmd, args]] of CALLS.entries()) {
        try {
          const value = await channel.postMessage({ cmd, args, id: index + 1 });
          lines.push(cmd + " resolved " + oneLine(JSON.stringify(value)));
        } catch (error) {
          lines.push(cmd + " rejected " + oneLine(error instanceof Error ? error.message : error));
        }
      }
    }
    const shellLike = Object.getOwnPropertyNames(window).filter((name) => /corvessa|^__/i.test(name));
    lines.push("globals " + JSON.stringify(shellLike));
    lines.push("done");
    await fetch("/api/page-calls", { method: "POST", body: lines.join("\n") });
    document.getElementById("state").textContent = lines.join(" | ");
  }
  callTheShell();
</script>
</body>
</html>
)";
}

}  // namespace demo
