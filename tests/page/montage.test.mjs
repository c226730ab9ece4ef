// « Monter » in the page, in Debian's Chromium, against the real `vireline --navigateur` with
// the simulated Resolve: type the path of a sorted folder, assemble with cutting on, watch the
// progress lines, read the summary; a second assembly asked meanwhile is refused.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { avecPage, capture, dossierEssai, ffmpeg, ouvrirAccueil } from "./outillage.mjs";

// A folder as the sorter leaves it: three sequences, one B-roll sub-folder, its report.
function makeSorted(root) {
  const clip = (rate) => ["-f", "lavfi", "-i", `testsrc2=size=128x72:rate=${rate}`, "-f", "lavfi", "-i",
    "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
    "yuv420p", "-c:a", "aac", "-timecode", "10:00:00:00"];
  ffmpeg(clip(25), path.join(root, "01 - Mairie", "C0001.MP4"));
  ffmpeg(clip(25), path.join(root, "01 - Mairie", "C0002.MP4"));
  ffmpeg(clip(50), path.join(root, "02 - Cocktail", "B-roll", "C0003.MP4"));
  ffmpeg(clip(25), path.join(root, "03 - Discours", "C0004.MP4"));
  fs.writeFileSync(path.join(root, "Ostravel_derush.csv"), "fichier;dossier\n");
}

test("monter un dossier trié depuis la page", { timeout: 150000 }, async () => {
  const essai = dossierEssai("vireline_page_montage_");
  const root = path.join(essai.work, "Mariage Dupont");
  makeSorted(root);
  const before = spawnSync("find", [root, "-printf", "%P %s\\n"]).stdout.toString();

  await avecPage({ essai, env: { VIRELINE_RESOLVE: "simulateur" }, viewport: { width: 800, height: 900 } },
    async ({ page, serveur, erreurs: errors }) => {
    await ouvrirAccueil(page, serveur);
    await page.fill("#champ-chemin", root);
    await page.click("#bouton-ouvrir-chemin");
    await page.waitForSelector("#panneau-montage:not([hidden])");
    assert.equal(await page.isChecked("#montage-couper"), true, "la coupe est proposée par défaut");

    await page.click("#bouton-monter");
    // A second assembly while the first runs (its first progress line is shown, the shots are
    // still being measured) is refused, with a clear message.
    await page.waitForFunction(() => document.getElementById("suivi-lignes").textContent.length > 0);
    const second = await page.evaluate(() => window.Vireline.appeler("monter", { logiciel: "resolve", couper: false }));
    assert.equal(second.ok, false);
    assert.match(second.message, /déjà en cours/);
    // Every timeline tool's button is greyed while one runs, and the panel shows the progress.
    for (const id of ["#bouton-monter", "#bouton-silences", "#bouton-colo-709", "#bouton-equilibrer", "#bouton-visages",
      "#bouton-multicam-timeline", "#bouton-sous-titres"]) assert.equal(await page.isDisabled(id), true, id);
    assert.match(await page.textContent("#montage-message"), /^Montage en cours… \d+\/4 — /);

    await page.waitForSelector("#montage-resume:not([hidden])", { timeout: 120000 });
    for (const id of ["#bouton-monter", "#bouton-silences", "#bouton-colo-709"]) assert.equal(await page.isDisabled(id), false, id);
    await capture(page, "montage-resume");
    assert.equal(await page.textContent("#montage-titre"),
      "Projet « Mariage Dupont » · timeline « Mariage Dupont — montage »");
    const lines = (await page.textContent("#suivi-lignes")).trim().split("\n");
    assert.ok(lines.length >= 6, lines.join(" | "));
    // Each line says which tool wrote it.
    for (const l of lines) assert.match(l, /^Montage · \d+\/4 — .+$/);
    assert.ok(lines.includes("Montage · 2/4 — 01 - Mairie"), lines.join(" | "));
    assert.ok(lines.some((l) => l.endsWith("— Mesure des plans")), lines.join(" | "));
    assert.equal(lines.at(-1), "Montage · 4/4 — Mesure des plans");
    // The progress sits right under the panel that runs.
    assert.equal(await page.evaluate(() => document.getElementById("panneau-montage").nextElementSibling.id),
      "panneau-suivi");
    const summary = await page.$$eval("#montage-lignes li", (l) => l.map((x) => x.textContent));
    assert.match(summary[0], /^3 sections, \d+ plans? posés?, 3 marqueurs · 25 i\/s$/);
    assert.ok(summary.some((l) => l.startsWith("Calques : calques non posés")), summary.join(" | "));
    assert.deepEqual(errors, []);
    // Nothing on disk moved, renamed or written.
    assert.equal(spawnSync("find", [root, "-printf", "%P %s\\n"]).stdout.toString(), before);
  });
});
