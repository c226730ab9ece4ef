// A folder sorted by an earlier process (the sorter's command line), opened in a new one from
// the page in Debian's Chromium: its last result and clip cards come back from the report and
// the undo file, it assembles to DaVinci Resolve (the simulator's state file read back) and to
// Premiere (the XML written), a reload of the page keeps it, and « Tout remettre en place »
// puts the clips back.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { EXE, avecPage, capturesNumerotees, dossierEssai, ffmpeg, ouvrirAccueil } from "./outillage.mjs";

const NOMS = ["C0001.MP4", "C0002.MP4", "Église nuit.MP4", "C0004.MP4"];

function makeRushes(root) {
  const net = (n) => ["-f", "lavfi", "-i", `testsrc2=size=160x90:rate=25`, "-f", "lavfi", "-i",
    "sine=frequency=440:sample_rate=48000", "-t", String(n), "-c:v", "libx264", "-preset", "ultrafast",
    "-pix_fmt", "yuv420p", "-c:a", "aac"];
  ffmpeg(net(2), path.join(root, NOMS[0]));
  ffmpeg(net(3), path.join(root, NOMS[1]));
  ffmpeg(["-f", "lavfi", "-i", "color=c=black:size=160x90:rate=25", "-t", "2", "-c:v", "libx264", "-preset",
    "ultrafast", "-pix_fmt", "yuv420p"], path.join(root, NOMS[2]));
  fs.writeFileSync(path.join(root, NOMS[3]), "");
}

// A desktop whose "open with" only writes down what it was asked to open.
function bureauFactice(work) {
  const bin = path.join(work, "bin");
  const ouverts = path.join(work, "ouverts.txt");
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${ouverts}'\n`, { mode: 0o755 });
  return { env: { PATH: `${bin}:${process.env.PATH}` }, ouverts: () => fs.existsSync(ouverts) ? fs.readFileSync(ouverts, "utf8") : "" };
}

async function cartes(page) {
  return page.$$eval("#clips-cartes .carte-clip", (l) => l.map((c) => ({
    nom: c.querySelector(".clip-nom").textContent, chemin: c.dataset.chemin, bac: c.dataset.bac,
    raison: (c.querySelector(".clip-raison") || {}).textContent || "" })));
}

test("un dossier trié par un autre processus se monte et se remet en place depuis la page", { timeout: 200000 }, async () => {
  const essai = dossierEssai("vireline_page_dossier_trie_");
  const root = path.join(essai.work, "Voyage Açores");
  makeRushes(root);
  const tri = spawnSync(EXE, [root, "--apply", "--qualite"], { env: { ...process.env, HOME: essai.home }, encoding: "utf8" });
  assert.equal(tri.status, 0, tri.stdout + tri.stderr);
  assert.ok(fs.existsSync(path.join(root, "Ostravel_derush_undo.csv")));
  for (const n of NOMS) assert.equal(fs.existsSync(path.join(root, n)), false, `${n} rangé`);

  const etat = path.join(essai.work, "resolve.json");
  const bureau = bureauFactice(essai.work);
  await avecPage({ essai, env: { VIRELINE_RESOLVE: "simulateur:" + etat, ...bureau.env }, viewport: { width: 900, height: 1000 } },
    async ({ page, serveur, erreurs }) => {
    const capture = capturesNumerotees(page, { prefixe: "dossier-trie-" });
    await ouvrirAccueil(page, serveur);
    await page.fill("#champ-chemin", root);
    await page.click("#bouton-ouvrir-chemin");
    await page.waitForSelector("#panneau-resultat:not([hidden])");
    await capture("ouvert");
    assert.equal(await page.textContent("#dossier-nb"), "Dossier trié · 4 clips");
    assert.match(await page.textContent("#resultat-total"), /^4 clips analysés · résultat de la dernière analyse$/);
    assert.equal(await page.isDisabled("#bouton-remettre"), false);
    assert.equal(await page.isDisabled("#bouton-ranger"), true);
    assert.equal(await page.isVisible("#panneau-montage"), true);
    const vues = await cartes(page);
    assert.deepEqual(vues.map((c) => c.nom).sort(), [...NOMS].sort());
    // Each card points where the clip stands now, inside its bin.
    for (const c of vues) {
      assert.ok(fs.existsSync(c.chemin), c.chemin);
      assert.equal(path.basename(path.dirname(c.chemin)), c.bac, c.chemin);
    }
    const vide = vues.find((c) => c.nom === "C0004.MP4");
    assert.equal(vide.bac, "Non analyses");
    assert.ok(vide.raison.length > 0, "la raison d'un clip illisible");

    // A click on a card opens the clip with the desktop's player.
    await page.click(`#clips-cartes .carte-clip[data-chemin="${vues[0].chemin}"]`);
    await page.waitForFunction(() => document.getElementById("clips-message").hidden);
    // The opener runs in the background of the application: give it a few seconds.
    for (let i = 0; i < 50 && !bureau.ouverts().includes(vues[0].chemin); i++) await new Promise((r) => setTimeout(r, 100));
    assert.ok(bureau.ouverts().includes(vues[0].chemin), bureau.ouverts());
    // Only the result's clips can be opened so.
    const refus = await page.evaluate(() => window.Vireline.appeler("ouvrir_clip", { chemin: "/etc/passwd" }));
    assert.equal(refus.ok, false);

    // Resolve: the project and its timeline are in the simulator's state file.
    await page.click("#bouton-monter");
    await page.waitForSelector("#montage-resume:not([hidden])", { timeout: 120000 });
    assert.equal(await page.textContent("#montage-message"), "Montage terminé dans DaVinci Resolve.");
    const e = JSON.parse(fs.readFileSync(etat, "utf8"));
    const projet = e.projets.find((p) => p.nom === "Voyage Açores");
    assert.ok(projet, JSON.stringify(e.projets.map((p) => p.nom)));
    assert.ok(projet.timelines.some((t) => t.nom === "Voyage Açores — montage"), JSON.stringify(projet.timelines.map((t) => t.nom)));
    await capture("resolve");

    // Premiere: the XML is written beside the clips.
    await page.check("#montage-premiere");
    await page.click("#bouton-monter");
    await page.waitForFunction(() => /Premiere/.test(document.getElementById("montage-message").textContent));
    const ligne = (await page.$$eval("#montage-lignes li", (l) => l.map((x) => x.textContent)))
      .find((t) => t.startsWith("Fichier pour Premiere : "));
    assert.ok(ligne, "la ligne du fichier XML");
    const xml = ligne.slice("Fichier pour Premiere : ".length);
    assert.match(fs.readFileSync(xml, "utf8"), /<xmeml/);
    await capture("premiere");

    // A reload comes back to the same folder and result.
    await page.reload();
    await page.waitForSelector("#panneau-resultat:not([hidden])");
    assert.equal(await page.textContent("#dossier-nom"), "Voyage Açores");
    assert.equal((await cartes(page)).length, 4);
    assert.equal(await page.isDisabled("#bouton-remettre"), false);
    await capture("recharge");

    await page.click("#bouton-remettre");
    await page.waitForFunction(() => document.getElementById("rangement-message").textContent === "Tout est remis en place.");
    for (const n of NOMS) assert.ok(fs.existsSync(path.join(root, n)), `${n} remis`);
    assert.equal(await page.isDisabled("#bouton-remettre"), true);
    assert.deepEqual(erreurs, []);
  });
});
