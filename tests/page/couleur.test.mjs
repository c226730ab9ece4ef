// The colour buttons of the page, in Debian's Chromium, against the real `vireline --navigateur`
// with the simulated Resolve: correct the Rec.709 shots of the open timeline (grey cards
// filmed through a warm and a cold tint), undo it, then the coherent grade from a given time.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { avecPage, capture, dossierEssai, ffmpeg, ouvrirAccueil, resolveSimule } from "./outillage.mjs";

test("corriger la couleur de la timeline ouverte depuis la page", { timeout: 200000 }, async () => {
  const essai = dossierEssai("vireline_page_couleur_");
  const { work, home } = essai;
  const carte = (teinte) => ["-f", "lavfi", "-i", "color=c=0x8a8a8a:s=320x180:r=25:d=1.2", "-vf",
    "drawbox=x=200:y=20:w=100:h=60:color=0x3070b0:t=fill,drawbox=x=200:y=100:w=100:h=60:color=0xc8b040:t=fill," +
    "noise=alls=3:allf=t," + teinte, "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"];
  ffmpeg(carte("colorchannelmixer=rr=1.08:bb=0.93"), path.join(work, "teinte.mov"));
  ffmpeg(carte("colorchannelmixer=rr=0.94:bb=1.06"), path.join(work, "froid.mov"));
  const { etat, env } = resolveSimule(work, {
    projet: "Mariage", timeline: "Mariage — couleur", cadence: 25,
    fichiers: ["teinte.mov", "froid.mov"],
    plans: [{ fichier: 0, startFrame: 0, endFrame: 29, recordFrame: 90000 },
      { fichier: 1, startFrame: 0, endFrame: 29, recordFrame: 90030 }],
  });
  await avecPage({
    essai, viewport: { width: 800, height: 1400 },
    env: { ...env, VIRELINE_RESOLVE_VERSION: "21.0.4", XDG_DATA_HOME: path.join(home, "donnees"),
      VIRELINE_RESOLVE_LUT_DIR: path.join(work, "LUT") },
  }, async ({ page, serveur, erreurs: errors }) => {
    await ouvrirAccueil(page, serveur);
    await page.click("#bouton-colo-709");
    await page.waitForSelector("#colo-lignes:not([hidden])", { timeout: 150000 });
    await capture(page, "couleur-709");
    assert.equal(await page.textContent("#colo-message"), "Plans Rec.709 corrigés sur « Mariage — couleur ».");
    const lignes = await page.$$eval("#colo-lignes li", (l) => l.map((x) => x.textContent));
    assert.ok(lignes.includes("plans lus : 2"), lignes.join(" | "));
    assert.ok(lignes.includes("balances corrigées : 2"), lignes.join(" | "));
    // The progress lines of coloEnCours reached the follow-up panel, one per shot.
    const suivi = await page.textContent("#suivi-lignes");
    assert.match(suivi, /\/2 — teinte\.mov/);
    assert.match(suivi, /\/2 — froid\.mov/);
    // The buttons are given back.
    assert.equal(await page.isDisabled("#bouton-colo-709"), false);
    // The simulated Resolve holds the CDL set on the tinted shot.
    assert.match(fs.readFileSync(etat, "utf8"), /"Slope"/);

    await page.click("#bouton-annuler-colo");
    await page.waitForFunction(() => document.getElementById("colo-message").textContent.startsWith("Correction annulée"));
    await page.waitForSelector("#colo-lignes:not([hidden])");
    const apres = await page.$$eval("#colo-lignes li", (l) => l.map((x) => x.textContent));
    assert.ok(apres.includes("plans remis comme avant : 2"), apres.join(" | "));

    // The coherent grade from 1.2 s: only the second shot (recorded from there) may change.
    await page.fill("#colo-depuis", "1.2");
    await page.click("#bouton-colo-complete");
    // Done when the buttons are given back.
    await page.waitForFunction(() => !document.getElementById("bouton-colo-complete").disabled &&
      !document.getElementById("colo-message").textContent.startsWith("Étalonnage cohérent…") &&
      !document.getElementById("colo-message").textContent.startsWith("Couleur en cours"), null, { timeout: 150000 });
    await capture(page, "couleur-complete");
    assert.equal(await page.textContent("#colo-message"), "Étalonnage cohérent posé sur « Mariage — couleur ».");
    assert.deepEqual(errors, []);
  });
});
