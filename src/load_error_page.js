// Tries the address of the "Erneut versuchen" link again: at once when the system reports the
// network back, otherwise after a pause that doubles from 2 to 60 seconds. A try asks the
// server first (an opaque request, which fails while the name, the connection or the
// certificate fails) and loads the address only when it answers, so that this page stays,
// with its pause, while the server is away. The button loads the address at once.
(function () {
  "use strict";
  var link = document.getElementById("retry");
  var status = document.getElementById("status");
  var target = link.getAttribute("href");
  var firstPause = 2000;
  var longestPause = 60000;
  var pause = firstPause;
  var timer = 0;
  var trying = false;

  function load() {
    location.replace(target);
  }

  function later() {
    clearTimeout(timer);
    status.textContent = "Neuer Versuch in " + Math.round(pause / 1000) + " s \u2026";
    timer = setTimeout(attempt, pause);
    pause = Math.min(pause * 2, longestPause);
  }

  function attempt() {
    if (trying) return;
    trying = true;
    status.textContent = "Verbindung wird gepr\u00fcft \u2026";
    fetch(target, {mode: "no-cors", cache: "no-store", credentials: "omit"})
      .then(load, function () {
        trying = false;
        later();
      });
  }

  link.addEventListener("click", function (event) {
    event.preventDefault();
    load();
  });
  window.addEventListener("online", function () {
    pause = firstPause;
    attempt();
  });
  later();
})();
