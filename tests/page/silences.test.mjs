// « Couper les silences » in the page, in Debian's Chromium, against the real `vireline
// --navigateur` with a simulated Resolve kept in a state file: the new timeline's pieces are
// read back from that file. A tone cut by two pauses stands for speech; for the hesitations and
// the subtitles, a replaying recogniser stands in for whisper.cpp (the sound is still decoded by
// ffmpeg). Also: the failure with no timeline open, and every callback the application calls
// exists in the page.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { avecPage, capture, dossierEssai, ffmpeg, ouvrirAccueil, resolveSimule, retenirReponse, SOURCE }
  from "./outillage.mjs";

const FPS = 25;

// A 64×48 picture at 25 fps over a 440 Hz tone that stops during `pauses` ([start, end] in s).
function clipSonore(fichier, duree_s, pauses) {
  const coupe = pauses.map(([a, b]) => `(1-between(t,${a},${b}))`).join("*") || "1";
  ffmpeg(["-f", "lavfi", "-i", `testsrc2=size=64x48:rate=${FPS}`, "-f", "lavfi", "-i",
    `aevalsrc=exprs='0.5*sin(2*PI*440*t)*${coupe}':s=48000:d=${duree_s}`, "-t", String(duree_s),
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"], fichier);
  return fichier;
}

function timelineNommee(etat, nom) {
  const e = JSON.parse(fs.readFileSync(etat, "utf8"));
  for (const p of e.projets) for (const t of p.timelines) if (t.nom === nom) return t;
  return null;
}

// The pieces on V1 of `nom` as [source start, source end) in frames.
function morceaux(etat, nom) {
  const t = timelineNommee(etat, nom);
  assert.ok(t, `timeline « ${nom} » absente de l'état`);
  return t.pistes.video[0].plans.map((p) => [p.source_debut, p.source_fin]);
}

function procheAUneImage(lus, attendus) {
  assert.equal(lus.length, attendus.length, JSON.stringify(lus));
  lus.forEach(([a, b], i) => {
    assert.ok(Math.abs(a - attendus[i][0]) <= 1 && Math.abs(b - attendus[i][1]) <= 1,
      `morceau ${i} : ${a}–${b}, attendu ${attendus[i][0]}–${attendus[i][1]} (à une image près)`);
  });
}

const lignes = (page, id) => page.$$eval(`#${id} li`, (l) => l.map((x) => x.textContent));
const commandes = ["#bouton-silences", "#silences-remplissage", "#silences-sous-titres"];
// Done when the button is given back (whatever the outcome: the message then says which).
const finDeCoupe = (page) => page.waitForFunction(() => !document.getElementById("bouton-silences").disabled,
  null, { timeout: 60000 });

test("couper les silences de la timeline ouverte depuis la page", { timeout: 120000 }, async () => {
  const essai = dossierEssai("vireline_page_silences_");
  const { work, home } = essai;
  // Sound 0–1.2 s, pause 1.2–2.4 s, sound 2.4–3.4 s, pause 3.4–4.4 s, sound 4.4–5.4 s; then a
  // shot without sound and one whose sound is silent, each 1 s.
  clipSonore(path.join(work, "discours.mov"), 5.4, [[1.2, 2.4], [3.4, 4.4]]);
  ffmpeg(["-f", "lavfi", "-i", `testsrc2=size=64x48:rate=${FPS}`, "-t", "1", "-c:v", "libx264", "-preset", "ultrafast",
    "-pix_fmt", "yuv420p"], path.join(work, "muet.mov"));
  clipSonore(path.join(work, "blanc.mov"), 1, [[0, 1]]);
  const { etat, env } = resolveSimule(work, {
    projet: "Conférence", timeline: "Discours", cadence: FPS, fichiers: ["discours.mov", "muet.mov", "blanc.mov"],
  });
  await avecPage({
    essai, viewport: { width: 800, height: 1400 }, env: { ...env, XDG_DATA_HOME: path.join(home, "donnees") },
  }, async ({ page, serveur, erreurs }) => {
    await ouvrirAccueil(page, serveur);
    // While the cut runs, its button and boxes cannot be used.
    const retenue = await retenirReponse(page, "snipora");
    await page.click("#bouton-silences");
    await retenue.arrivee;
    for (const c of commandes) assert.equal(await page.isDisabled(c), true, c);
    // The progress lines came to the panel and to « Suivi » before the answer.
    await page.waitForFunction(() => document.getElementById("suivi-lignes").textContent.includes("Construction"));
    assert.match(await page.textContent("#silences-message"), /^Coupe des silences en cours… /);
    retenue.lacher();
    await finDeCoupe(page);
    await capture(page, "silences");
    for (const c of commandes) assert.equal(await page.isEnabled(c), true, c);
    assert.equal(await page.textContent("#silences-message"), "Timeline « Discours - Snipora » créée.");
    const suivi = await page.textContent("#suivi-lignes");
    assert.match(suivi, /Clip 1\/3 : extraction audio et détection des silences…/);
    assert.match(suivi, /Clip 1\/3 : 3 segment\(s\) gardé\(s\)/);

    // Each pause cut, leaving 0.12 s after the sound and 0.08 s before it resumes; the shot
    // without sound kept whole; the silent one gone.
    procheAUneImage(morceaux(etat, "Discours - Snipora"), [[0, 33], [58, 88], [108, 135], [0, 25]]);
    const gardees = morceaux(etat, "Discours - Snipora").reduce((s, [a, b]) => s + b - a, 0) / FPS;
    assert.deepEqual(await lignes(page, "silences-lignes"), [
      `Plans de V1 : 7,4 s · gardé : ${gardees.toFixed(1).replace(".", ",")} s · retiré : ` +
        `${(7.4 - gardees).toFixed(1).replace(".", ",")} s`,
      "4 morceaux sur la nouvelle timeline",
    ]);
    assert.deepEqual(await lignes(page, "silences-remarques"), [
      "« muet.mov » gardé entier : le fichier n'a pas de son.",
      "« blanc.mov » entièrement silencieux : retiré.",
    ]);
    // The open timeline is left as it was.
    assert.equal(timelineNommee(etat, "Discours").pistes.video[0].plans.length, 3);
    assert.deepEqual(erreurs, []);
  });
});

test("couper aussi les hésitations et écrire les sous-titres depuis la page", { timeout: 120000 }, async () => {
  const essai = dossierEssai("vireline_page_silences_mots_");
  const { work, home } = essai;
  // The tone never stops: only the « Euh, » heard at 1.6–2.0 s can be cut.
  clipSonore(path.join(work, "vlog.mov"), 4, []);
  const script = path.join(work, "transcription.json");
  fs.writeFileSync(script, JSON.stringify({ langue: "fr", segments: [
    { mots: [[0.10, 0.50, " Bonjour"], [0.52, 0.70, " à"], [0.72, 1.30, " tous."]] },
    { mots: [[1.60, 2.00, " Euh,"], [2.40, 3.00, " merci."]] }] }));
  const { etat, env } = resolveSimule(work, { projet: "Vlog", timeline: "Vlog", cadence: FPS, fichiers: ["vlog.mov"] });
  const donnees = path.join(home, "donnees");
  await avecPage({
    essai, viewport: { width: 800, height: 1400 },
    env: { ...env, XDG_DATA_HOME: donnees, VIRELINE_PAROLE_SCRIPT: script },
  }, async ({ page, serveur, erreurs }) => {
    await ouvrirAccueil(page, serveur);
    await page.check("#silences-remplissage");
    await page.check("#silences-sous-titres");
    await page.click("#bouton-silences");
    await finDeCoupe(page);
    await capture(page, "silences-mots");
    assert.equal(await page.textContent("#silences-message"), "Timeline « Vlog - Snipora » créée.");
    // « Euh, » widened by 0.05 s up to the words around it: [1.55, 2.05] s is gone.
    procheAUneImage(morceaux(etat, "Vlog - Snipora"), [[0, 39], [51, 100]]);

    const faits = await lignes(page, "silences-lignes");
    assert.equal(faits[1], "2 morceaux sur la nouvelle timeline");
    assert.equal(faits[2], "1 mot d'hésitation retiré");
    const srt = path.join(donnees, "vireline", "Sous-titres", "Vlog - Snipora.srt");
    assert.equal(faits[3], "Sous-titres : " + srt);
    const texte = fs.readFileSync(srt, "utf8");
    assert.match(texte, /Bonjour à tous\./);
    assert.match(texte, /merci\./);
    assert.doesNotMatch(texte, /Euh/);
    // No script places an SRT on a track: the page says the file is to be imported by hand.
    const remarques = await lignes(page, "silences-remarques");
    assert.ok(remarques.some((r) => r.startsWith("Import automatique des sous-titres impossible") && r.endsWith(srt)),
      remarques.join(" | "));
    assert.deepEqual(erreurs, []);
  });
});

test("sans timeline ouverte, la page le dit ; chaque rappel de l'application existe", { timeout: 60000 }, async () => {
  const essai = dossierEssai("vireline_page_silences_echec_");
  // A simulated Resolve with no scenario: nothing open.
  const etat = path.join(essai.work, "resolve.json");
  await avecPage({ essai, env: { VIRELINE_RESOLVE: "simulateur:" + etat, XDG_DATA_HOME: path.join(essai.home, "d") } },
    async ({ page, serveur, erreurs }) => {
      await ouvrirAccueil(page, serveur);
      await page.click("#bouton-silences");
      await page.waitForFunction(() => document.getElementById("silences-message").className === "erreur");
      assert.equal(await page.isEnabled("#bouton-silences"), true);
      const message = await page.textContent("#silences-message");
      const journal = message.match(/^Aucune timeline active\. Ouvre une timeline dans la page Edit\. \(détail dans le journal : (.+)\)$/);
      assert.ok(journal, message);
      assert.ok(fs.existsSync(journal[1]), journal[1]);
      assert.equal(await page.isHidden("#silences-resume"), true);

      // The callbacks the application's sources call, each a function of the page.
      const rappels = new Set();
      const parcourir = (dossier) => {
        for (const f of fs.readdirSync(dossier, { withFileTypes: true })) {
          const chemin = path.join(dossier, f.name);
          if (f.isDirectory()) parcourir(chemin);
          else if (/\.(cpp|h)$/.test(f.name)) {
            for (const m of fs.readFileSync(chemin, "utf8").matchAll(/\b_(?:js|outil)\("([A-Za-z_]+)"/g)) rappels.add(m[1]);
          }
        }
      };
      parcourir(path.join(SOURCE, "src"));
      assert.ok(rappels.size >= 14, [...rappels].join(", "));
      const absents = await page.evaluate((noms) => noms.filter((n) => typeof window[n] !== "function"), [...rappels]);
      assert.deepEqual(absents, []);
      assert.deepEqual(erreurs, []);
    });
});
