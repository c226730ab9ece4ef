// The page's transport to the application. In the window, the application injects
// window.vireline_pont before the page loads (calls through the web view's message
// handler). In a browser, the page talks to the local server that served it: operations
// are POSTed to api/NAME, page callbacks arrive as server-sent events. The token is the
// first segment of the page's path, so relative addresses carry it.
(function () {
  "use strict";
  if (window.vireline_pont) return;
  var base = location.pathname.replace(/[^/]*$/, "");

  window.vireline_pont = {
    mode: "navigateur",
    appeler: function (nom, args) {
      return fetch(base + "api/" + encodeURIComponent(nom), {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(args || {})
      }).then(function (reponse) {
        return reponse.json().then(function (valeur) {
          if (!reponse.ok) throw new Error((valeur && valeur.message) || "Erreur " + reponse.status);
          return valeur;
        });
      });
    },
    // Called once the page's callbacks exist.
    ecouter: function () {
      var source = new EventSource(base + "evenements");
      source.onmessage = function (e) {
        var m = JSON.parse(e.data);
        var f = window[m.fonction];
        if (typeof f === "function") {
          try { f.apply(null, m.arguments || []); } catch (err) { console.error(err); }
        }
      };
    }
  };
})();
