#include "save_page.hpp"

namespace demo {

std::string render_save_page() {
    return R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Corvessa demo backend: saving files</title>
</head>
<body>
<p id="state">Waiting for a download to start&hellip;</p>
<script>
  const report = (line) => fetch("/api/page-calls", { method: "POST", body: line });
  let repeating = null;
  async function start(order) {
    // Said first: a navigation that turns into a download may abort the page's requests.
    await report("starting " + order);
    const [way, address, name] = order.split(" ");
    if (way === "go") {
      location.href = address;
    } else if (way === "link") {
      const link = document.createElement("a");
      link.href = address;
      link.download = name || "";
      document.body.appendChild(link);
      link.click();
      link.remove();
    } else if (way === "repeat") {
      clearInterval(repeating);
      repeating = setInterval(() => start("link " + address + " " + address.slice(1)), Number(name));
    } else if (way === "stop") {
      clearInterval(repeating);
    } else if (way === "frame") {
      const frame = document.createElement("iframe");
      frame.src = address;
      document.body.appendChild(frame);
    }
  }
  async function poll() {
    try {
      const order = (await (await fetch("/api/next-download")).text()).trim();
      if (order.length > 0) {
        await start(order);
      }
    } catch (error) {
      // The backend is busy or restarting: ask again.
    }
    setTimeout(poll, 200);
  }
  report("page loaded");
  poll();
</script>
</body>
</html>
)";
}

}  // namespace demo
