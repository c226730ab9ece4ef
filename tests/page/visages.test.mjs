// « Visages de la timeline ouverte » in the page, in Debian's Chromium, against the real
// `vireline --navigateur` with a simulated Resolve kept in a state file: the Hamilton clip
// twice on a timeline, its persons shown as cards, the first one set « À retirer », and the
// red markers read back from the state file.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  avecPage, capture, dossierEssai, modelesSubstituts, resolveSimule, SHARED,
} from "./outillage.mjs";

test("les visages de la timeline ouverte depuis la page", { timeout: 200000 }, async () => {
  const essai = dossierEssai("vireline_page_visages_");
  const { work, home } = essai;
  const envModeles = modelesSubstituts(path.join(home, "donnees"), ["yunet.onnx", "mobilefacenet.onnx"]);
  fs.copyFileSync(path.join(SHARED, "realdata", "faces", "short_hamilton_clip.mp4"), path.join(work, "hamilton.mp4"));
  const { etat, env } = resolveSimule(work, {
    projet: "Gala", timeline: "Discours", cadence: 25, fichiers: ["hamilton.mp4"],
    plans: [{ fichier: 0 }, { fichier: 0, startFrame: 180, endFrame: 269 }],
  });
  await avecPage({ essai, env: { ...env, ...envModeles }, viewport: { width: 900, height: 1400 } },
    async ({ page, serveur, erreurs: errors }) => {
    await page.goto(serveur.url);
    await page.click("#bouton-visages");
    await page.waitForSelector("#visages-actions:not([hidden])", { timeout: 150000 });
    await capture(page, "visages-cartes");
    assert.match(await page.textContent("#visages-message"), /personne\(s\) sur 2 plan\(s\) de « Discours »\.$/);
    const cartes = await page.$$eval(".carte-visage", (l) => l.map((c) => ({
      id: c.dataset.id, image: c.querySelector("img").src.slice(0, 27),
      passages: Array.from(c.querySelectorAll("li")).map((x) => x.textContent),
    })));
    assert.ok(cartes.length >= 1);
    assert.equal(cartes[0].id, "0");
    assert.equal(cartes[0].image, "data:image/png;base64,iVBOR");
    assert.equal(cartes[0].passages.length, 2);
    assert.equal(cartes[0].passages[0], "hamilton.mp4 à 0 s");

    await page.selectOption(".carte-visage[data-id='0'] .visage-role", "retirer");
    await page.fill(".carte-visage[data-id='0'] .visage-nom", "Lin");
    await page.click("#bouton-visages-appliquer");
    await page.waitForFunction(() => /marqueur\(s\) posé\(s\)/.test(document.getElementById("visages-message").textContent));
    const e = JSON.parse(fs.readFileSync(etat, "utf8"));
    const tl = e.projets.flatMap((p) => p.timelines).find((t) => t.nom === "Discours");
    const rouges = tl.marqueurs.filter((m) => m.donnees === "vireline-visages" && m.couleur === "Red");
    assert.equal(rouges.length, 2);
    for (const m of rouges) assert.equal(m.nom, "À retirer : Lin");

    // Opened again, the detection is taken back with the choice on its card.
    await page.click("#bouton-visages");
    await page.waitForFunction(() => /détection reprise/.test(document.getElementById("visages-message").textContent));
    assert.equal(await page.inputValue(".carte-visage[data-id='0'] .visage-role"), "retirer");
    assert.deepEqual(errors, []);
  });
});
