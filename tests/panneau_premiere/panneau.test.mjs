// The Premiere panel's logic, run under node against a small fake of Premiere's scripting
// objects (project, bins, sequences, tracks, track items, Time).
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import vm from "node:vm";

const require = createRequire(import.meta.url);
const racine = new URL("../../data/premiere/", import.meta.url);
const lecture = require(new URL("js/lecture.js", racine).pathname);
const TICKS = 254016000000;

class Time {
    constructor() { this.seconds = 0; }
}

// A track whose overwriteClip places an item of the project item's natural length.
function fausePiste(clips = []) {
    const piste = {
        items: clips.map((c) => ({ name: c.name, start: { seconds: c.start }, end: { seconds: c.end } })),
        appels: [],
        overwriteClip(element, secondes) {
            this.appels.push(secondes);
            if (element.refuse) return false;
            this.items.push({ name: element.name, start: { seconds: secondes }, end: { seconds: secondes + 5 } });
            this.items.sort((a, b) => a.start.seconds - b.start.seconds);
            return true;
        },
    };
    Object.defineProperty(piste, "clips", {
        get() {
            const liste = { numItems: piste.items.length };
            piste.items.forEach((item, i) => { liste[i] = item; });
            return liste;
        },
    });
    return piste;
}

function fauxProjet({ nom = "Mariage — montage", fps = 25, pistes = 5, calque = true, clipsV4 = [] } = {}) {
    const videoTracks = { numTracks: pistes };
    for (let i = 0; i < pistes; i++) videoTracks[i] = fausePiste(i === 3 ? clipsV4 : []);
    const sequence = { name: nom, timebase: String(TICKS / fps), videoTracks };
    const elementCalque = { name: "Vireline look", type: 1 };
    const chutier = { name: "Effets", type: 2, children: { numItems: calque ? 1 : 0, 0: elementCalque } };
    const app = {
        project: {
            sequences: { numSequences: 1, 0: sequence },
            rootItem: { children: { numItems: 1, 0: chutier } },
        },
    };
    return { app, sequence, v4: videoTracks[3], elementCalque };
}

function charger() {
    const contexte = { Math, Number, Array, String };
    vm.createContext(contexte);
    vm.runInContext(readFileSync(new URL("jsx/calques.jsx", racine), "utf8"), contexte);
    return contexte;
}

const calquesTypes = () => ({ sequence: "Mariage — montage", fps: 25, lut: "/x/Vireline look.cube", piste: 4,
                              segments: [[0, 12.49], [20.04, 31]] });

test("lays one piece of the layer per segment, on frame boundaries, on V4", () => {
    const jsx = charger();
    const { app, v4 } = fauxProjet();
    const r = jsx.viPoserCalques(calquesTypes(), app, Time);
    assert.equal(r.ok, true, r.message);
    assert.equal(r.poses, 2);
    assert.deepEqual(v4.appels, [0, 20.04]);
    const morceaux = v4.items.map((c) => [c.start.seconds, c.end.seconds]);
    assert.deepEqual(morceaux, [[0, 12.48], [20.04, 31]]);  // 12.49 s is 312.25 frames: frame 312
    assert.match(r.message, /2 calques posés sur V4/);
});

test("never overwrites what is already on the track", () => {
    const jsx = charger();
    const { app, v4 } = fauxProjet({ clipsV4: [{ name: "titre.psd", start: 25, end: 27 }] });
    const r = jsx.viPoserCalques(calquesTypes(), app, Time);
    assert.equal(r.ok, false);
    assert.match(r.message, /contient déjà « titre\.psd »/);
    assert.deepEqual(v4.appels, []);
    // A clip that only touches a segment's end is not in the way.
    const { app: app2 } = fauxProjet({ clipsV4: [{ name: "fin", start: 31, end: 40 }] });
    assert.equal(jsx.viPoserCalques(calquesTypes(), app2, Time).ok, true);
});

test("clear French refusals before touching anything", () => {
    const jsx = charger();
    const cas = [
        [fauxProjet({ nom: "Autre" }), calquesTypes(), /Séquence « Mariage — montage » introuvable/],
        [fauxProjet({ pistes: 3 }), calquesTypes(), /n'a que 3 pistes vidéo/],
        [fauxProjet({ fps: 29.97 }), calquesTypes(), /29\.97 i\/s/],
        [fauxProjet({ calque: false }), calquesTypes(), /Aucun calque d'effets « Vireline look »/],
        [fauxProjet(), { ...calquesTypes(), segments: [[5, 2]] }, /Segment 1 invalide/],
        [fauxProjet(), { ...calquesTypes(), piste: 0 }, /Piste invalide/],
        [fauxProjet(), { ...calquesTypes(), sequence: "" }, /ne nomme pas de séquence/],
    ];
    for (const [{ app, v4 }, calques, attendu] of cas) {
        const r = jsx.viPoserCalques(calques, app, Time);
        assert.equal(r.ok, false);
        assert.match(r.message, attendu);
        assert.deepEqual(v4 ? v4.appels : [], []);
    }
    assert.equal(jsx.viPoserCalques(calquesTypes(), {}, Time).ok, false);
});

test("reports a piece Premiere did not lay", () => {
    const jsx = charger();
    const { app, elementCalque } = fauxProjet();
    elementCalque.refuse = true;
    const r = jsx.viPoserCalques(calquesTypes(), app, Time);
    assert.equal(r.ok, false);
    assert.match(r.message, /n'a pas posé le calque à 0 s \(0 posés\)/);
});

test("the panel reads the file Vireline writes and hands it over safely", () => {
    const texte = '{\n "sequence": "Fête \\"R&D\\" </script> — montage",\n "fps": 25.0,\n "lut": "/a/Vireline look.cube",\n' +
                  ' "piste": 4,\n "segments": [\n  [\n   0.0,\n   4.0\n  ]\n ]\n}\n';
    const calques = lecture.lireCalques(texte);
    assert.equal(calques.sequence, 'Fête "R&D" </script> — montage');
    assert.ok(lecture.lireCalques("pas du json") instanceof Error);
    assert.ok(lecture.lireCalques('{"a":1}') instanceof Error);
    // The call evaluates back to the same object, whatever the names hold.
    const appel = lecture.appelPoser(calques);
    let recu = null;
    vm.runInNewContext(appel, { viPoserDepuisPanneau: (c) => { recu = c; } });
    assert.deepEqual(JSON.parse(JSON.stringify(recu)), calques);
});
