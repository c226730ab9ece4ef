// « Équilibrer le son » in the page, in Debian's Chromium, against the real `vireline
// --navigateur` with a simulated Resolve 21.0.4 kept in a state file (a build that lets no
// script set a clip's gain): the gains to set by hand are shown, Resolve is left unchanged,
// and « Annuler la balance » then says there was nothing to give back.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { avecPage, capture, dossierEssai, ffmpeg, ouvrirAccueil, resolveSimule } from "./outillage.mjs";

test("équilibrer le son de la timeline ouverte depuis la page", { timeout: 150000 }, async () => {
  const essai = dossierEssai("vireline_page_audio_");
  const { work, home } = essai;
  ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=128x72:rate=25", "-f", "lavfi", "-i",
    "anoisesrc=c=pink:r=48000:a=0.05", "-t", "4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
    "yuv420p", "-c:a", "pcm_s16le"], path.join(work, "rush.mov"));
  ffmpeg(["-f", "lavfi", "-i", "anoisesrc=c=pink:r=48000:a=0.3", "-t", "3", "-c:a", "pcm_s16le"],
    path.join(work, "applaudissements.wav"));
  const { etat, env } = resolveSimule(work, {
    projet: "Mariage", timeline: "Mariage — montage", cadence: 25,
    fichiers: ["rush.mov", "applaudissements.wav"],
    plans: [{ fichier: 0, startFrame: 0, endFrame: 99, recordFrame: 90000 },
      { fichier: 1, startFrame: 0, endFrame: 74, recordFrame: 90100, mediaType: 2, trackIndex: 1 }],
  });
  await avecPage({
    essai, viewport: { width: 800, height: 1200 },
    env: { ...env, VIRELINE_RESOLVE_VERSION: "21.0.4", XDG_DATA_HOME: path.join(home, "donnees") },
  }, async ({ page, serveur, erreurs: errors }) => {
    await ouvrirAccueil(page, serveur);
    await page.click("#bouton-equilibrer");
    await page.waitForSelector("#audio-resume:not([hidden])", { timeout: 120000 });
    await capture(page, "audio-resume");
    assert.equal(await page.textContent("#audio-message"), "« Mariage — montage » équilibrée.");
    const lignes = await page.$$eval("#audio-lignes li", (l) => l.map((x) => x.textContent));
    assert.deepEqual(lignes, ["bruitage : 1 clip", "ambiance : 1 clip"]);
    assert.equal(await page.isVisible("#audio-a-la-main"), true);
    const gains = await page.$$eval("#audio-a-la-main-lignes tr", (l) => l.map((x) =>
      Array.from(x.children).map((c) => c.textContent)));
    assert.equal(gains.length, 2);
    for (const g of gains) {
      assert.equal(g[0], "A1");
      assert.match(g[3], /^[+−-]?\d+,\d dB$/);
      assert.ok(g[4].length > 0);
    }
    const remarques = await page.$$eval("#audio-remarques li", (l) => l.map((x) => x.textContent));
    assert.ok(remarques.some((r) => r.startsWith("Tableau des gains : ")), remarques.join(" | "));
    // Resolve left as it was: no level in the state file.
    assert.ok(!fs.readFileSync(etat, "utf8").includes("AudioVolume"));

    await page.click("#bouton-annuler-audio");
    await page.waitForFunction(() => document.getElementById("audio-message").textContent.startsWith("Balance annulée"));
    const apres = await page.$$eval("#audio-lignes li", (l) => l.map((x) => x.textContent));
    assert.deepEqual(apres, ["0 clip remis au gain d'avant"]);
    assert.deepEqual(errors, []);
  });
});
