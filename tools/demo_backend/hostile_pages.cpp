#include "hostile_pages.hpp"

namespace demo {

namespace {

// `text` as a JavaScript string literal that is safe inside a script element.
std::string script_string(const std::string& text) {
    std::string literal = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '<' || c == '>' || byte < 0x20 || byte >= 0x7f) {
            static constexpr char HEX[] = "0123456789abcdef";
            literal += "\\u00";
            literal += HEX[byte >> 4];
            literal += HEX[byte & 0xf];
        } else {
            literal += c;
        }
    }
    literal += '"';
    return literal;
}

}  // namespace

std::string render_leave_page(const std::string& tries) {
    return R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Corvessa demo backend: leaving</title>
</head>
<body>
<p id="state">Trying to leave&hellip;</p>
<iframe sandbox srcdoc="<p>a sandboxed frame of the page</p>"></iframe>
<script>
  const tries = )" +
           script_string(tries) +
           R"(.split(" ").filter((entry) => entry.length > 0);
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const report = (line) => fetch("/api/page-calls", { method: "POST", body: line });
  function leave(way, target) {
    if (target === "blob") {
      target = URL.createObjectURL(new Blob(["<p>blob</p>"], { type: "text/html" }));
    }
    if (way === "script") {
      location.href = target;
    } else if (way === "link") {
      const link = document.createElement("a");
      link.href = target;
      document.body.appendChild(link);
      link.click();
    } else if (way === "form") {
      const form = document.createElement("form");
      form.action = target;
      form.method = "post";
      document.body.appendChild(form);
      form.submit();
    } else if (way === "history") {
      if (target === "back") {
        history.back();
      } else {
        history.go(-1);
      }
    }
  }
  async function tryToLeave() {
    await report("page loaded");
    for (const entry of tries) {
      const colon = entry.indexOf(":");
      leave(entry.slice(0, colon), entry.slice(colon + 1));
      await pause(1000);
      await report("still here after " + entry + " at " + location.href);
    }
    await report("done");
    document.getElementById("state").textContent = "done";
  }
  tryToLeave();
</script>
</body>
</html>
)";
}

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
