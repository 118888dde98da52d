#include "hostile_pages.hpp"

namespace demo {

std::string render_downloads_page() {
    return R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Corvessa demo backend: downloads</title>
</head>
<body>
<p id="state">Trying to save files&hellip;</p>
<script>
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  async function tryDownloads() {
    location.href = "/dl";
    await pause(500);
    const frame = document.createElement("iframe");
    frame.src = "/dl-binary";
    document.body.appendChild(frame);
    await pause(500);
    const link = document.createElement("a");
    link.href = "/";
    link.download = "notes.txt";
    document.body.appendChild(link);
    link.click();
    await pause(2000);
    await fetch("/api/page-calls", { method: "POST", body: "downloads tried\ndone" });
    document.getElementById("state").textContent = "done";
  }
  tryDownloads();
</script>
</body>
</html>
)";
}

std::string render_frames_page() {
    return R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Corvessa demo backend: frames</title>
</head>
<body>
<iframe id="srcdoc" srcdoc="<script>parent.postMessage('srcdoc ' + origin, '*')</script>"></iframe>
<iframe id="data" src="data:text/html,<script>parent.postMessage('data ' + origin, '*')</script>"></iframe>
<iframe id="other" src="http://localhost:8000/frame"></iframe>
<script>
  const seen = new Set();
  const report = (lines) => fetch("/api/page-calls", { method: "POST", body: lines.join("\n") });
  addEventListener("message", (event) => {
    const text = String(event.data);
    if (text.startsWith("call ")) {
      report(["frame " + text, "done"]);
      return;
    }
    seen.add(text.split(" ")[0]);
    report(["frame " + text]);
    if (seen.has("srcdoc") && seen.has("data") && seen.has("other")) {
      document.getElementById("other").contentWindow.postMessage("call", "*");
    }
  });
</script>
</body>
</html>
)";
}

std::string render_frame_page() {
    return R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Corvessa demo backend: a frame of another host</title>
</head>
<body>
<script>
  addEventListener("message", async () => {
    const channel = window.webkit && window.webkit.messageHandlers &&
        window.webkit.messageHandlers.corvessa;
    let outcome = "no channel";
    if (channel) {
      try {
        outcome = "resolved " + JSON.stringify(
            await channel.postMessage({ cmd: "window.inner_size", args: {}, id: 1 }));
      } catch (error) {
        outcome = "rejected " + (error instanceof Error ? error.message : error);
      }
    }
    parent.postMessage("call " + outcome, "*");
  });
  parent.postMessage("other " + origin, "*");
</script>
</body>
</html>
)";
}

}  // namespace demo
