// Vireline — lays the look layer of an exported edit in Premiere Pro.
// ExtendScript (ECMAScript 3): no let/const, no arrow functions, no JSON object.
//
// The layers file written beside the XML gives the sequence, its rate, the combined LUT and the
// stretches [start, end] (seconds) to cover on one video track. The look itself lives on the
// project's adjustment layer named NOM_CALQUE (Lumetri Color with the LUT as a master-clip
// effect, so every piece laid here carries it); this script lays one piece of that layer per
// stretch, never over anything already on the track.

var NOM_CALQUE = "Vireline look";
var TICKS_PAR_SECONDE = 254016000000;

function viErreur(message) {
    return { ok: false, message: message };
}

// Checks the content of a layers file; gives an error text or "" when it is usable.
function viVerifierCalques(c) {
    if (!c || typeof c !== "object") return "Fichier de calques illisible.";
    if (typeof c.sequence !== "string" || c.sequence === "") return "Le fichier de calques ne nomme pas de séquence.";
    if (typeof c.fps !== "number" || !(c.fps > 0)) return "Cadence invalide dans le fichier de calques.";
    if (typeof c.piste !== "number" || c.piste < 1 || Math.floor(c.piste) !== c.piste) return "Piste invalide dans le fichier de calques.";
    if (!(c.segments instanceof Array)) return "Le fichier de calques ne liste aucun segment.";
    for (var i = 0; i < c.segments.length; i++) {
        var s = c.segments[i];
        if (!(s instanceof Array) || s.length !== 2 || typeof s[0] !== "number" || typeof s[1] !== "number" || !(s[0] >= 0) || !(s[1] > s[0])) {
            return "Segment " + (i + 1) + " invalide dans le fichier de calques.";
        }
    }
    return "";
}

function viTrouverSequence(projet, nom) {
    for (var i = 0; i < projet.sequences.numSequences; i++) {
        if (projet.sequences[i].name === nom) return projet.sequences[i];
    }
    return null;
}

// Depth-first search of the project's bins for the item named `nom`.
function viTrouverElement(element, nom) {
    if (!element || !element.children) return null;
    for (var i = 0; i < element.children.numItems; i++) {
        var enfant = element.children[i];
        if (enfant.name === nom && enfant.type !== 2 /* bin */) return enfant;
        var trouve = viTrouverElement(enfant, nom);
        if (trouve) return trouve;
    }
    return null;
}

function viSecondes(temps) {
    if (temps && typeof temps.seconds === "number") return temps.seconds;
    if (temps && temps.ticks !== undefined) return Number(temps.ticks) / TICKS_PAR_SECONDE;
    return 0;
}

// Rounds seconds to the sequence's frames, so pieces butt exactly against frame boundaries.
function viSurImage(secondes, fps) {
    return Math.round(secondes * fps) / fps;
}

// Lays the layer. `app` is Premiere's application object, `FabriqueTemps` its Time constructor.
// Gives { ok, message, poses } — never throws.
function viPoserCalques(calques, app, FabriqueTemps) {
    var probleme = viVerifierCalques(calques);
    if (probleme) return viErreur(probleme);
    if (!app || !app.project) return viErreur("Aucun projet ouvert dans Premiere.");
    var sequence = viTrouverSequence(app.project, calques.sequence);
    if (!sequence) return viErreur("Séquence « " + calques.sequence + " » introuvable : importe d'abord le fichier XML de Vireline.");
    if (sequence.videoTracks.numTracks < calques.piste) {
        return viErreur("La séquence n'a que " + sequence.videoTracks.numTracks + " pistes vidéo ; il en faut " + calques.piste + ".");
    }
    var fpsSequence = TICKS_PAR_SECONDE / Number(sequence.timebase);
    if (Math.abs(fpsSequence - calques.fps) > 0.01) {
        return viErreur("La séquence tourne à " + Math.round(fpsSequence * 1000) / 1000 + " i/s et le fichier de calques à " + calques.fps + " i/s.");
    }
    var calque = viTrouverElement(app.project.rootItem, NOM_CALQUE);
    if (!calque) {
        return viErreur("Aucun calque d'effets « " + NOM_CALQUE + " » dans le projet : crée-le (Fichier > Nouveau > Calque d'effets), " +
                        "donne-lui ce nom et la LUT dans Lumetri, puis relance.");
    }
    var piste = sequence.videoTracks[calques.piste - 1];
    // Nothing already on the track is ever overwritten: refuse when a stretch meets a clip.
    for (var i = 0; i < calques.segments.length; i++) {
        var debut = viSurImage(calques.segments[i][0], calques.fps), fin = viSurImage(calques.segments[i][1], calques.fps);
        for (var j = 0; j < piste.clips.numItems; j++) {
            var c = piste.clips[j];
            if (viSecondes(c.start) < fin - 1e-6 && viSecondes(c.end) > debut + 1e-6) {
                return viErreur("La piste V" + calques.piste + " contient déjà « " + c.name + " » à " +
                                Math.round(viSecondes(c.start) * 100) / 100 + " s : vide-la avant de poser les calques.");
            }
        }
    }
    var poses = 0;
    for (var k = 0; k < calques.segments.length; k++) {
        var a = viSurImage(calques.segments[k][0], calques.fps), b = viSurImage(calques.segments[k][1], calques.fps);
        if (!(b > a)) continue;
        piste.overwriteClip(calque, a);
        var pose = null;
        for (var m = 0; m < piste.clips.numItems; m++) {
            if (Math.abs(viSecondes(piste.clips[m].start) - a) < 0.5 / calques.fps) pose = piste.clips[m];
        }
        if (!pose) return viErreur("Premiere n'a pas posé le calque à " + a + " s (" + poses + " posés).");
        var finTemps = new FabriqueTemps();
        finTemps.seconds = b;
        pose.end = finTemps;
        poses++;
    }
    return { ok: true, message: poses + " calques posés sur V" + calques.piste + ".", poses: poses };
}

// Entry point for the panel: the layers file's text already parsed by the panel (Chromium has
// JSON, ExtendScript does not), handed over as a literal.
function viPoserDepuisPanneau(calques) {
    var r = viPoserCalques(calques, app, Time);
    return (r.ok ? "OK|" : "ERREUR|") + r.message;
}
