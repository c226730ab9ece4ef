// Reading the layers file in the panel (Chromium side), and the call handed to ExtendScript.
// Also loaded by node for the tests.
(function (racine) {
    "use strict";

    // The parsed layers file, or an Error with a French message.
    function lireCalques(texte) {
        var calques;
        try {
            calques = JSON.parse(texte);
        } catch (e) {
            return new Error("Ce fichier n'est pas un fichier de calques de Vireline (JSON illisible).");
        }
        if (!calques || typeof calques !== "object" || !Array.isArray(calques.segments)) {
            return new Error("Ce fichier n'est pas un fichier de calques de Vireline.");
        }
        return calques;
    }

    // The ExtendScript call: the object goes over as a JSON literal, which ExtendScript reads as
    // an object literal (strings are escaped by JSON.stringify, so no text can break out).
    function appelPoser(calques) {
        return "viPoserDepuisPanneau(" + JSON.stringify(calques).replace(/\u2028/g, "\\u2028").replace(/\u2029/g, "\\u2029") + ")";
    }

    var exporte = { lireCalques: lireCalques, appelPoser: appelPoser };
    if (typeof module !== "undefined" && module.exports) module.exports = exporte;
    else racine.ViLecture = exporte;
})(this);
