// The workday app: a top bar, a side bar and one view at a time (a table of many rows rebuilt
// on every visit, a report computed by the generated code, a gallery of images, notes), and a
// driver that asks the backend what to do next after every step. The backend fills in ROWS and
// IMAGES when it serves this file.
(function () {
  "use strict";
  var ROWS = __ROWS__;
  var IMAGES = __IMAGES__;
  var CITIES = ["Lyon", "Porto", "Graz", "Turku", "Gent", "Brno", "Cork", "Bari", "Split", "Lund"];
  var STATES = ["open", "paid", "late", "held", "void"];
  var COLUMNS = ["id", "name", "city", "amount", "date", "state"];

  // A small seeded generator, so that every program builds the same rows.
  function generator(seed) {
    var a = seed >>> 0;
    return function () {
      a = (a + 0x6d2b79f5) >>> 0;
      var t = a;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  function makeRows() {
    var next = generator(5000);
    var rows = [];
    for (var i = 0; i < ROWS; i++) {
      rows.push({
        id: i + 1,
        name: WORDS[Math.floor(next() * WORDS.length)] + " " +
          WORDS[Math.floor(next() * WORDS.length)],
        city: CITIES[Math.floor(next() * CITIES.length)],
        amount: Math.round(next() * 1e6) / 100,
        date: "2026-" + String(1 + Math.floor(next() * 12)).padStart(2, "0") + "-" +
          String(1 + Math.floor(next() * 28)).padStart(2, "0"),
        state: STATES[Math.floor(next() * STATES.length)]
      });
    }
    return rows;
  }

  var rows = makeRows();
  var view;

  function element(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function layout() {
    document.body.appendChild(element("div", "top", "Workday"));
    var side = element("nav", "side");
    ["table", "report", "gallery", "notes"].forEach(function (route) {
      var link = element("a", null, route);
      link.href = "/app/" + route;
      side.appendChild(link);
    });
    document.body.appendChild(side);
    view = element("main");
    document.body.appendChild(view);
  }

  function showTable(step) {
    var key = COLUMNS[step % COLUMNS.length];
    var sorted = rows.slice().sort(function (a, b) {
      return a[key] < b[key] ? -1 : a[key] > b[key] ? 1 : a.id - b.id;
    });
    var table = element("table");
    var head = element("tr");
    COLUMNS.forEach(function (name) { head.appendChild(element("th", null, name)); });
    table.appendChild(element("thead")).appendChild(head);
    var body = element("tbody");
    for (var i = 0; i < sorted.length; i++) {
      var tr = element("tr");
      for (var c = 0; c < COLUMNS.length; c++) {
        tr.appendChild(element("td", null, String(sorted[i][COLUMNS[c]])));
      }
      body.appendChild(tr);
    }
    table.appendChild(body);
    view.replaceChildren(element("h1", null, "Table by " + key), table);
    return Promise.resolve();
  }

  function showReport(step) {
    var totals = {};
    var list = element("ul", "report");
    for (var i = 0; i < 3000; i++) {
      var result = MODULES[(step * 7919 + i * 31) % MODULES.length](i, step);
      totals[result.label] = (totals[result.label] || 0) + result.value;
      if (i < 300) {
        list.appendChild(element("li", null, result.id + " " + result.label + " " + result.value));
      }
    }
    var title = "Report: " + Object.keys(totals).length + " labels";
    view.replaceChildren(element("h1", null, title), list);
    return Promise.resolve();
  }

  function showGallery() {
    var box = element("div", "gallery");
    var loads = [];
    for (var i = 0; i < IMAGES; i++) {
      var image = element("img");
      image.src = "/img/" + i + ".png";
      image.width = 128 + (i % 3) * 64;
      box.appendChild(image);
      loads.push(image.decode().catch(function () {}));
    }
    view.replaceChildren(element("h1", null, "Gallery"), box);
    return Promise.all(loads);
  }

  function showNotes(step) {
    var next = generator(step);
    var parts = [element("h1", null, "Notes")];
    for (var p = 0; p < 40; p++) {
      var words = [];
      for (var w = 0; w < 60; w++) words.push(WORDS[Math.floor(next() * WORDS.length)]);
      parts.push(element("p", null, words.join(" ")));
    }
    view.replaceChildren.apply(view, parts);
    return Promise.resolve();
  }

  var VIEWS = { table: showTable, report: showReport, gallery: showGallery, notes: showNotes };

  function routeOf(path) {
    var match = /^\/app\/(\w+)/.exec(path);
    return match && VIEWS[match[1]] ? match[1] : "table";
  }

  // Calls back once what was just built has been painted.
  function afterPaint(callback) {
    requestAnimationFrame(function () { setTimeout(callback, 0); });
  }

  function act(order) {
    var address = "/app/" + order.route;
    if (order.kind === "navigate") {
      location.href = address + "?step=" + order.step;
    } else if (order.kind === "reload") {
      location.reload();
    } else {
      history.pushState({ step: order.step }, "", address);
      VIEWS[order.route](order.step).then(function () { afterPaint(next); });
    }
  }

  // Tells the backend that the last step is done and carries out the one it answers with.
  function next() {
    fetch("/api/next", { method: "POST", cache: "no-store" })
      .then(function (response) { return response.json(); })
      .then(function (order) {
        if (order.kind === "done") return;
        setTimeout(function () { act(order); }, order.delay_ms);
      })
      .catch(function () { setTimeout(next, 1000); });
  }

  layout();
  VIEWS[routeOf(location.pathname)](0).then(function () { afterPaint(next); });
})();
