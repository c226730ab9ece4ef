// « Sous-titres » in the page, in Debian's Chromium, against the real `vireline --navigateur`
// with a simulated Resolve kept in a state file, a replaying recogniser standing in for
// whisper.cpp (the sound is still extracted by ffmpeg) and Apertium translating: the two files
// are shown with their counts, the manual import and the empty tracks are said, and the files on
// disk hold what the page announced.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { avecPage, capture, dossierEssai, ffmpeg, ouvrirAccueil, resolveSimule } from "./outillage.mjs";

function clipParlant(work, nom, secondes) {
  const sortie = path.join(work, nom);
  ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-f", "lavfi", "-i",
    "sine=frequency=300:sample_rate=48000", "-t", String(secondes), "-c:v", "libx264", "-preset", "ultrafast",
    "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"], sortie);
  return sortie;
}

test("sous-titres de la timeline ouverte depuis la page", { timeout: 200000 }, async () => {
  const essai = dossierEssai("vireline_page_sous_titres_");
  const { work, home } = essai;
  const francais = clipParlant(work, "discours_fr.mov", 4);
  const anglais = clipParlant(work, "discours_en.mov", 3);
  const script = path.join(work, "transcription.json");
  fs.writeFileSync(script, JSON.stringify({ rushes: [
    { duree_s: 4.0, langue: "fr", voix: [[0.3, 2.2]],
      segments: [{ mots: [[0.5, 0.9, "Bonjour"], [1.0, 1.2, "à"], [1.3, 2.0, "tous."]] }] },
    { duree_s: 3.0, langue: "en",
      segments: [{ mots: [[0.5, 0.8, "Thank"], [0.8, 1.0, "you"], [1.0, 1.5, "all."]] }] }] }));
  const { env } = resolveSimule(work, {
    projet: "Mariage", timeline: "Mariage — montage", cadence: 25, fichiers: [francais, anglais],
  });
  await avecPage({
    essai, viewport: { width: 800, height: 1400 },
    env: { ...env, VIRELINE_PAROLE_SCRIPT: script, XDG_DATA_HOME: path.join(home, "donnees") },
  }, async ({ page, serveur, erreurs }) => {
    await ouvrirAccueil(page, serveur);
    await page.click("#bouton-sous-titres");
    await page.waitForSelector("#sous-titres-resume:not([hidden])", { timeout: 150000 });
    await capture(page, "sous-titres-resume");
    assert.equal(await page.textContent("#sous-titres-message"), "Sous-titres de « Mariage — montage » écrits.");

    const dossier = path.join(home, "Movies", "Vireline sous-titres");
    const fr = path.join(dossier, "Mariage - montage - FR.srt");
    const en = path.join(dossier, "Mariage - montage - EN.srt");
    const lignes = await page.$$eval("#sous-titres-lignes li", (l) => l.map((x) => x.textContent));
    assert.deepEqual(lignes, ["FR : 2 sous-titres — " + fr, "EN : 2 sous-titres — " + en]);
    // What the page announced is on disk: each rush's sentence where it is heard, translated.
    const texteFr = fs.readFileSync(fr, "utf8");
    assert.ok(texteFr.startsWith("1\n00:00:00,500 --> 00:00:02,000\nBonjour à tous.\n\n2\n00:00:04,500 --> 00:00:05,500\n"),
      texteFr);
    assert.ok(fs.readFileSync(en, "utf8").includes("2\n00:00:04,500 --> 00:00:05,500\nThank you all.\n"));

    // No script places an SRT: the manual step and the empty tracks are said, not hidden.
    const remarques = await page.$$eval("#sous-titres-remarques li", (l) => l.map((x) => x.textContent));
    assert.ok(remarques.some((r) => r.includes("Fichier > Importer > Sous-titre")), remarques.join(" | "));
    assert.ok(remarques.some((r) => r.includes("« Sous-titres FR », « Sous-titres EN » restent vides")),
      remarques.join(" | "));
    assert.equal(await page.isEnabled("#bouton-sous-titres"), true);
    assert.deepEqual(erreurs, []);
  });
});
