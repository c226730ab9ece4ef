// The panel's button: choose the layers file, read it, hand it to ExtendScript.
(function () {
    "use strict";
    var etat = document.getElementById("etat");

    function montrer(texte) { etat.textContent = texte; }

    document.getElementById("choisir").addEventListener("click", function () {
        var choix = window.cep.fs.showOpenDialogEx(false, false, "Fichier de calques de Vireline", "", ["json"]);
        if (!choix || choix.err || !choix.data || !choix.data.length) return;
        var lu = window.cep.fs.readFile(choix.data[0]);
        if (lu.err) { montrer("Lecture impossible : " + choix.data[0]); return; }
        var calques = window.ViLecture.lireCalques(lu.data);
        if (calques instanceof Error) { montrer(calques.message); return; }
        montrer("Pose en cours…");
        window.__adobe_cep__.evalScript(window.ViLecture.appelPoser(calques), function (reponse) {
            var morceaux = String(reponse).split("|");
            montrer(morceaux.length > 1 ? morceaux.slice(1).join("|") : String(reponse));
        });
    });
})();
