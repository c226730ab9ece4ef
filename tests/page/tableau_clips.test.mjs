// The result as an editor reads it: a card of twelve generated clips (sharp, blurred, black,
// shaky, speech, 50 fps, 0 bytes, accented names) analysed from the page in Debian's Chromium
// gives twelve cards, each readable clip with a poster frame the browser decodes, the reasons of
// the unreadable and rejected ones, and a board that filters by bin and sorts by score or name.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { avecPage, capture, dossierEssai, ffmpeg, ouvrirAccueil } from "./outillage.mjs";

const V = ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"];
const MIRE = (extra = "", taille = "192x108", cadence = 25) =>
  ["-f", "lavfi", "-i", `testsrc2=size=${taille}:rate=${cadence}${extra}`];

// name → ffmpeg arguments (null: an empty file).
const CLIPS = {
  "C0001.MP4": [...MIRE(), "-t", "2", ...V],
  "C0002 flou.MP4": [...MIRE(), "-t", "2", "-vf", "boxblur=10:4", ...V],
  "C0003 noir.MP4": ["-f", "lavfi", "-i", "color=c=black:size=192x108:rate=25", "-t", "2", ...V],
  "C0004 tremblé.MP4": [...MIRE("", "256x144"), "-t", "2", "-vf",
    "crop=192:108:x='32+30*sin(n*2.1)':y='18+16*cos(n*1.3)'", ...V],
  "C0005 parole.MP4": [...MIRE(), "-f", "lavfi", "-i", "sine=frequency=220:sample_rate=48000", "-t", "2",
    "-af", "volume='0.5+0.5*sin(2*PI*4*t)':eval=frame", ...V, "-c:a", "aac"],
  "C0006 50i.MP4": [...MIRE("", "192x108", 50), "-t", "2", ...V],
  "C0007 vide.MP4": null,
  "Église côté mer.MP4": [...MIRE(), "-t", "2", "-vf", "hue=h=90", ...V],
  "Çà et là — été.mov": [...MIRE(), "-t", "2", ...V],
  "C0010 surexposé.MP4": ["-f", "lavfi", "-i", "color=c=white:size=192x108:rate=25", "-t", "2", ...V],
  "C0011 noir flou.MP4": [...MIRE(), "-t", "2", "-vf", "boxblur=20:6,eq=brightness=-0.9", ...V],
  "Jour 2/C0012.MP4": [...MIRE(), "-t", "3", ...V],
};

test("le tableau des clips : douze cartes, leurs images, leurs raisons, filtre et tri", { timeout: 200000 }, async () => {
  const essai = dossierEssai("vireline_page_tableau_");
  const root = path.join(essai.work, "Rushs été");
  for (const [nom, args] of Object.entries(CLIPS)) {
    const fichier = path.join(root, nom);
    if (args) ffmpeg(args, fichier);
    else { fs.mkdirSync(path.dirname(fichier), { recursive: true }); fs.writeFileSync(fichier, ""); }
  }
  const xdg = path.join(essai.work, "donnees");
  await avecPage({ essai, env: { XDG_DATA_HOME: xdg }, viewport: { width: 1000, height: 900 } },
    async ({ page, serveur, erreurs }) => {
    await ouvrirAccueil(page, serveur);
    await page.fill("#champ-chemin", root);
    await page.click("#bouton-ouvrir-chemin");
    await page.waitForFunction(() => document.getElementById("dossier-nb").textContent === "12 clips à analyser");
    await page.click("#bouton-analyser");
    await page.waitForSelector("#resultat-clips:not([hidden])", { timeout: 150000 });

    const cartes = () => page.$$eval("#clips-cartes .carte-clip", (l) => l.map((c) => {
      const img = c.querySelector("img.clip-image");
      return { nom: c.querySelector(".clip-nom").textContent, bac: c.dataset.bac, note: Number(c.dataset.note),
        raison: (c.querySelector(".clip-raison") || {}).textContent || "",
        mesures: c.querySelector(".clip-mesures").textContent,
        image: img ? { ok: img.complete, largeur: img.naturalWidth } : null };
    }));
    await page.waitForFunction(() => Array.from(document.querySelectorAll("#clips-cartes img.clip-image"))
      .every((i) => i.complete));
    const toutes = await cartes();
    assert.deepEqual(toutes.map((c) => c.nom).sort(),
      Object.keys(CLIPS).map((n) => path.basename(n)).sort());
    for (const c of toutes) {
      assert.match(c.mesures, /^Note \d,\d\d · netteté \d,\d\d · mouvement \d,\d\d · exposition \d,\d\d$/, c.nom);
      if (c.nom === "C0007 vide.MP4") {
        assert.equal(c.bac, "Non analyses");
        assert.ok(c.raison.length > 0, "raison du fichier vide");
        assert.equal(c.image, null, "pas d'image pour un fichier vide");
        continue;
      }
      // Every clip with a picture has its poster, also one nothing could be measured on.
      assert.ok(c.image && c.image.ok && c.image.largeur === 320, `${c.nom} : ${JSON.stringify(c.image)}`);
      if (c.bac === "Reject - Flou ou exposition") assert.ok(c.raison.length > 0, `${c.nom} écarté sans raison`);
      else if (c.bac === "Non analyses") assert.ok(c.raison.length > 0, `${c.nom} illisible sans raison`);
      else assert.equal(c.raison, "", c.nom);
    }
    // A black picture is set aside as too dark, a blurred one as blurred: said on their cards,
    // beside their posters.
    const noir = toutes.find((c) => c.nom === "C0003 noir.MP4");
    assert.equal(noir.bac, "Reject - Flou ou exposition");
    assert.equal(noir.raison, "trop sombre");
    const flou = toutes.find((c) => c.nom === "C0002 flou.MP4");
    assert.equal(flou.bac, "Reject - Flou ou exposition");
    assert.equal(flou.raison, "flou");
    // One poster per readable clip in the support folder's cache.
    assert.equal(fs.readdirSync(path.join(xdg, "vireline", "Affiches")).filter((n) => n.endsWith(".jpg")).length, 11);
    // By score, highest first (the default), then by name.
    const notes = toutes.map((c) => c.note);
    assert.deepEqual(notes, [...notes].sort((a, b) => b - a));
    await capture(page, "tableau-clips");
    await page.selectOption("#clips-tri", "nom");
    const parNom = (await cartes()).map((c) => c.nom);
    assert.deepEqual(parNom, [...parNom].sort((a, b) => a.localeCompare(b, "fr", { numeric: true })));
    assert.notDeepEqual(parNom, toutes.map((c) => c.nom));

    await page.selectOption("#clips-filtre", "Non analyses");
    const nonAnalyses = toutes.filter((c) => c.bac === "Non analyses").map((c) => c.nom).sort();
    assert.ok(nonAnalyses.includes("C0007 vide.MP4") && nonAnalyses.length < 12, nonAnalyses.join(" | "));
    assert.deepEqual((await cartes()).map((c) => c.nom).sort(), nonAnalyses);
    const n = nonAnalyses.length;
    assert.equal(await page.textContent("#clips-compte"), `${n} clip${n > 1 ? "s" : ""} sur 12`);
    await page.selectOption("#clips-filtre", "Meilleurs plans");
    for (const c of await cartes()) assert.equal(c.bac, "Meilleurs plans", c.nom);
    await page.selectOption("#clips-filtre", "");
    assert.equal((await cartes()).length, 12);
    assert.deepEqual(erreurs, []);
  });
});
