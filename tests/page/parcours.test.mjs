// The page in Debian's Chromium, driven by playwright-core, against the real
// `vireline --navigateur` on a folder of rushes generated for the run: type the folder's
// path, analyse, watch the progress reach the end, read the summary, change the type, sort,
// check the files on disk, undo, check them back. A screenshot of every step is written to
// the artifacts folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { avecPage, capturesNumerotees, dossierEssai, ffmpeg, ouvrirAccueil } from "./outillage.mjs";

// Five small clips of different quality and one file that is not a video at all.
function makeRushes(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const enc = ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-t", "2"];
  ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=192x108:rate=25", ...enc], path.join(dir, "C0001.MP4"));
  ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=192x108:rate=25,boxblur=8:4", ...enc], path.join(dir, "C0002.MP4"));
  ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=192x108:rate=25,eq=brightness=-0.7", ...enc], path.join(dir, "C0003.MP4"));
  ffmpeg(["-f", "lavfi", "-i", "smptebars=size=192x108:rate=25", ...enc], path.join(dir, "C0004.MP4"));
  fs.mkdirSync(path.join(dir, "Carte B"));
  ffmpeg(["-f", "lavfi", "-i", "mandelbrot=size=192x108:rate=25", ...enc], path.join(dir, "Carte B", "B0001.MP4"));
  fs.writeFileSync(path.join(dir, "C0005.MP4"), "pas une vidéo");
  return ["C0001.MP4", "C0002.MP4", "C0003.MP4", "C0004.MP4", "C0005.MP4", "Carte B/B0001.MP4"]
    .map((n) => path.join(dir, n));
}

test("parcours complet d'un dossier dans la page", { timeout: 120000 }, async () => {
  const essai = dossierEssai("vireline_page_");
  const { work } = essai;
  const root = path.join(work, "Rushs du samedi");
  const clips = makeRushes(root);

  await avecPage({ essai, viewport: { width: 800, height: 800 } }, async ({ page, serveur, erreurs: errors }) => {
    const shot = capturesNumerotees(page);
    await ouvrirAccueil(page, serveur);
    assert.equal(await page.isVisible("#champ-chemin"), true, "le champ de chemin remplace le dépôt");
    assert.equal(await page.isVisible("#bouton-choisir"), false);
    assert.equal(await page.textContent("#depot-titre"), "Tape le chemin du dossier de rushs");
    await shot("accueil");

    // A path that is no folder: the failure record is shown.
    await page.fill("#champ-chemin", path.join(work, "nulle part"));
    await page.click("#bouton-ouvrir-chemin");
    await page.waitForSelector("#dossier-erreur:not([hidden])");
    assert.equal(await page.textContent("#dossier-erreur"), "« nulle part » n'est pas un dossier.");

    await page.fill("#champ-chemin", root);
    await page.click("#bouton-ouvrir-chemin");
    await page.waitForSelector("#dossier-choisi:not([hidden])");
    assert.equal(await page.textContent("#dossier-nom"), "Rushs du samedi");
    assert.equal(await page.textContent("#dossier-nb"), "6 clips à analyser");
    const options = await page.$$eval("#choix-type option", (os) => os.map((o) => o.textContent));
    assert.equal(options[0], "Détection automatique");
    assert.ok(options.includes("Mariage") && options.includes("Tournage (par sujet)"), options.join(", "));
    await shot("dossier-choisi");

    // Every progress call is recorded by the page itself, before the analysis starts.
    await page.evaluate(() => {
      window.__progressions = [];
      const original = window.progression;
      window.progression = function (...args) { window.__progressions.push(args); return original.apply(this, args); };
    });
    await page.click("#bouton-analyser");
    await page.waitForFunction(() => window.__progressions.length > 0);
    await shot("analyse-en-cours");
    await page.waitForSelector("#panneau-resultat:not([hidden])", { timeout: 90000 });
    const progress = await page.evaluate(() => window.__progressions);
    assert.equal(progress.length, 6);
    progress.forEach(([done, total, left, name], i) => {
      assert.equal(done, i + 1);
      assert.equal(total, 6);
      assert.ok(left >= 0);
      assert.match(name, /^(C000[1-5]|B0001)\.MP4$/);
    });
    assert.equal(progress.at(-1)[3] !== undefined, true);
    assert.equal(await page.textContent("#progression-compte"), "6/6 clips");
    assert.equal(await page.getAttribute("#barre-remplie", "style"), "width: 100%;");
    await shot("resultat");

    // The summary as the application sent it, and as the page shows it.
    const resume = await page.evaluate(() => window.Vireline.etat.resume);
    assert.equal(resume.total, 6);
    const counted = resume.categories.meilleurs.nb + resume.categories.energie.nb + resume.categories.calmes.nb;
    assert.ok(resume.autres.includes("1 illisibles"), resume.autres);
    const rejected = resume.autres.match(/(\d+) écartés/);
    assert.equal(counted + 1 + (rejected ? Number(rejected[1]) : 0), 6);
    assert.equal(resume.top.length, 3);
    assert.match(resume.notes.min, /^\d,\d\d$/);
    assert.equal(resume.par_sequence, false);
    assert.match(await page.textContent("#resultat-total"), /^6 clips analysés en /);
    assert.equal(await page.$$eval("#liste-top li", (l) => l.length), 3);
    assert.equal(await page.textContent("#resultat-autres"), resume.autres);
    assert.ok(fs.existsSync(path.join(root, "Ostravel_derush.csv")), "le rapport est écrit");

    // Changing the type of clips without content reading keeps the quality sort.
    await page.selectOption("#changer-type", "mariage");
    await page.click("#bouton-changer-type");
    await page.waitForSelector("#type-message:not([hidden])");
    assert.match(await page.textContent("#type-message"), /rangement reste par qualité/);
    await shot("changement-de-type");

    await page.click("#bouton-ranger");
    await page.waitForFunction(() => /rangés?\./.test(document.getElementById("rangement-message").textContent));
    assert.equal(await page.isDisabled("#bouton-changer-type"), true, "no change of type once sorted");
    const moved = await page.evaluate(() => window.Vireline.etat.deplaces);
    assert.equal(moved, 6);
    for (const clip of clips) assert.equal(fs.existsSync(clip), false, `${clip} a été rangé`);
    assert.ok(fs.existsSync(path.join(root, "Ostravel_derush_undo.csv")));
    const categories = ["Meilleurs plans", "Haute énergie", "Plans calmes", "Reject - Flou ou exposition", "Non analyses"];
    const sortedFiles = categories.flatMap((c) => {
      const dirs = [path.join(root, c), path.join(root, "Carte B", c)];
      return dirs.filter((d) => fs.existsSync(d)).flatMap((d) => fs.readdirSync(d));
    });
    assert.deepEqual(sortedFiles.sort(), ["B0001.MP4", "C0001.MP4", "C0002.MP4", "C0003.MP4", "C0004.MP4", "C0005.MP4"]);
    assert.ok(fs.existsSync(path.join(root, "Non analyses", "C0005.MP4")), "le fichier illisible va dans « Non analyses »");
    await shot("range");

    await page.click("#bouton-remettre");
    await page.waitForFunction(() => document.getElementById("rangement-message").textContent === "Tout est remis en place.");
    for (const clip of clips) assert.ok(fs.existsSync(clip), `${clip} est revenu`);
    await shot("remis-en-place");

    // Sorting again after an undo writes a new undo file; a later session that skips the
    // analysis of this folder finds it and puts everything back.
    await page.click("#bouton-ranger");
    await page.waitForFunction(() => /rangés?\./.test(document.getElementById("rangement-message").textContent));
    for (const clip of clips) assert.equal(fs.existsSync(clip), false, `${clip} a été rangé une seconde fois`);
    await page.click("#bouton-passer");
    await page.waitForFunction(() => /déjà été rangé/.test(document.getElementById("rangement-message").textContent));
    assert.equal(await page.isDisabled("#bouton-ranger"), true);
    await shot("analyse-passee");
    await page.click("#bouton-remettre");
    await page.waitForFunction(() => document.getElementById("rangement-message").textContent === "Tout est remis en place.");
    for (const clip of clips) assert.ok(fs.existsSync(clip), `${clip} est revenu après l'analyse passée`);
    await shot("remis-apres-passage");

    assert.deepEqual(errors, []);
  });
});

// With content reading (a replaying image reader that sees a wedding everywhere), the shoot
// type chosen in advance arranges the clips by sequence; the type is changed, the clips are
// sorted into sequence folders and put back.
test("parcours par séquences avec lecture du contenu", { timeout: 120000 }, async () => {
  const essai = dossierEssai("vireline_page_seq_");
  const { work } = essai;
  const script = path.join(work, "mariage.json");
  fs.writeFileSync(script, JSON.stringify({ clips: { "*": { "*": {
    humains: [0.95], etiquettes: { wedding: 0.9, bride: 0.8, cake: 0.6 } } } } }));
  const root = path.join(work, "Mariage Léa et Tom");
  fs.mkdirSync(root);
  const enc = ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-t", "1"];
  const clips = ["C0101.MP4", "C0102.MP4", "C0103.MP4"].map((n) => path.join(root, n));
  clips.forEach((c) => ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=192x108:rate=25", ...enc], c));

  await avecPage({ essai, env: { VIRELINE_VISION_SCRIPT: script }, viewport: { width: 800, height: 800 } },
    async ({ page, serveur }) => {
    const shot = capturesNumerotees(page, { prefixe: "seq-" });
    await page.goto(serveur.url);
    await page.waitForFunction(() => document.querySelectorAll("#choix-type option").length > 5);
    await page.fill("#champ-chemin", root);
    await page.click("#bouton-ouvrir-chemin");
    await page.waitForSelector("#dossier-choisi:not([hidden])");
    await page.selectOption("#choix-type", "mariage");
    await page.click("#bouton-analyser");
    await page.waitForSelector("#panneau-resultat:not([hidden])", { timeout: 90000 });
    const resume = await page.evaluate(() => window.Vireline.etat.resume);
    assert.equal(resume.par_sequence, true);
    assert.deepEqual(resume.type, { cle: "mariage", nom: "Mariage" });
    assert.equal(await page.textContent("#titre-sequences"), "Séquences · Mariage");
    assert.equal(await page.isVisible("#resultat-qualite"), false);
    const rows = await page.$$eval("#table-sequences tbody tr", (trs) => trs.map((tr) => tr.children[0].textContent));
    assert.deepEqual(rows, resume.sequences.map((s) => s.dossier));
    assert.equal(await page.inputValue("#changer-type"), "mariage");
    await shot("resultat-mariage");

    await page.selectOption("#changer-type", "generique");
    await page.click("#bouton-changer-type");
    await page.waitForFunction(() => /Type changé/.test(document.getElementById("type-message").textContent));
    assert.equal(await page.textContent("#titre-sequences"), "Séquences · Tournage (par sujet)");
    const sequences = await page.evaluate(() => window.Vireline.etat.sequences.sequences);
    await shot("type-change");

    await page.click("#bouton-ranger");
    await page.waitForFunction(() => /rangés?\./.test(document.getElementById("rangement-message").textContent));
    for (const clip of clips) assert.equal(fs.existsSync(clip), false, `${clip} a été rangé`);
    for (const s of sequences) assert.ok(fs.statSync(path.join(root, s.dossier)).isDirectory(), s.dossier);
    await shot("range-par-sequence");

    await page.click("#bouton-remettre");
    await page.waitForFunction(() => document.getElementById("rangement-message").textContent === "Tout est remis en place.");
    for (const clip of clips) assert.ok(fs.existsSync(clip), `${clip} est revenu`);
  });
});
