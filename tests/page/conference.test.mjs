// A conference in the page, in Debian's Chromium driven by playwright-core against the real
// `vireline --navigateur`: a folder of clips built from real face photos and real speech
// (tools/conference_synthetique.sh) is analysed as a conference; the speaker cards come up, an
// empty naming is refused, two cards are merged, the cards are named (one with a hostile name),
// the clips are sorted into numbered speaker and audience folders inside the root, and the undo
// puts every byte back. The face models are the stand-in models of ../shared/models.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import {
  ARTIFACTS, avecPage, capturesNumerotees, dossierEssai, modelesSubstituts, ouvrirAccueil, SHARED, SOURCE,
} from "./outillage.mjs";

// Every file below `dir` (relative path → SHA-256), folders apart.
function empreintes(dir) {
  const out = {};
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else out[path.relative(dir, p)] = crypto.createHash("sha256").update(fs.readFileSync(p)).digest("hex");
    }
  };
  walk(dir);
  return out;
}

test("conférence : cartes des speakers, fusion, noms, dossiers numérotés, annulation", { timeout: 1500000 }, async () => {
  const essai = dossierEssai("vireline_conference_");
  const { work } = essai;
  const root = path.join(work, "Conférence du jeudi");
  if (process.env.VIRELINE_CONFERENCE_RUSHS) {
    // Clips generated beforehand by the same script (a slow machine spares the generation).
    fs.cpSync(process.env.VIRELINE_CONFERENCE_RUSHS, root, { recursive: true, preserveTimestamps: true });
  } else {
    const gen = spawnSync("bash", [path.join(SOURCE, "tools", "conference_synthetique.sh"), root],
      { env: { ...process.env, VIRELINE_REALDATA: path.join(SHARED, "realdata") }, encoding: "utf8" });
    assert.equal(gen.status, 0, gen.stderr);
  }
  const avant = empreintes(root);
  const nbClips = Object.keys(avant).length;
  assert.equal(nbClips, 12);
  // The models' cache is the test's own folder beside the rushes, made before the count.
  const envModeles = modelesSubstituts(path.join(work, "xdg"), ["yunet.onnx", "mobilefacenet.onnx", "yolox_nano.onnx"]);
  const voisinsAvant = fs.readdirSync(work).sort();

  await avecPage({ essai, env: envModeles, viewport: { width: 900, height: 900 } },
    async ({ page, serveur, erreurs: errors }) => {
    const shot = capturesNumerotees(page, { dossier: path.join(ARTIFACTS, "conference") });
    await ouvrirAccueil(page, serveur);
    await page.fill("#champ-chemin", root);
    await page.click("#bouton-ouvrir-chemin");
    await page.waitForSelector("#dossier-choisi:not([hidden])");
    const options = await page.$$eval("#choix-type option", (os) => os.map((o) => o.value));
    assert.ok(options.includes("conference"), options.join(", "));
    await page.selectOption("#choix-type", "conference");
    await page.evaluate(() => {
      window.__progressions = [];
      window.__resultats = 0;
      const original = window.progression;
      window.progression = function (...args) { window.__progressions.push(args); return original.apply(this, args); };
      const resultat = window.resultat;
      window.resultat = function (...args) { window.__resultats++; return resultat.apply(this, args); };
    });
    await page.click("#bouton-analyser");
    await page.waitForSelector("#panneau-speakers:not([hidden])", { timeout: 1400000 });
    const progress = await page.evaluate(() => window.__progressions);
    const speakers = progress.filter((p) => String(p[3]).startsWith("Speakers · "));
    // Every readable clip once, in shooting order (a clip the sorting analysis could not read is left out).
    const lisibles = speakers.length ? speakers[0][1] : 0;
    assert.ok(lisibles >= nbClips - 2 && lisibles <= nbClips, JSON.stringify(progress));
    assert.equal(speakers.length, lisibles, JSON.stringify(progress));
    speakers.forEach(([done, total], i) => { assert.equal(done, i + 1); assert.equal(total, lisibles); });
    assert.ok(progress.some((p) => p[3] === "Reconnaissance des speakers…"));
    assert.equal(await page.evaluate(() => window.__resultats), 0, "une conférence attend les noms : pas de résumé");
    await shot("cartes");

    const cartes = async () => page.$$eval(".carte-speaker", (cs) => cs.map((c) => ({
      id: c.dataset.id, vignette: c.querySelector("img").src, texte: c.querySelector("label").textContent,
    })));
    const initiales = await cartes();
    assert.ok(initiales.length >= 2, JSON.stringify(initiales.map((c) => c.texte)));
    for (const c of initiales) assert.match(c.vignette, /^data:image\/png;base64,/);

    // No name: nobody on stage, refused, nothing moved.
    await page.click("#bouton-nommer");
    await page.waitForFunction(() => document.getElementById("speakers-message").textContent.length > 0);
    assert.equal(await page.textContent("#speakers-message"), "Aucun passage sur scène : donne un nom à au moins un speaker.");

    // Merge the last two cards: one card less, the first keeps its id and adds the shots.
    const plans = (c) => Number(c.texte.match(/· (\d+) plans?/)[1]);
    const [a, b] = initiales.slice(-2);
    await page.check(`.carte-speaker[data-id="${a.id}"] input.fusion`);
    await page.check(`.carte-speaker[data-id="${b.id}"] input.fusion`);
    await page.click("#bouton-fusionner");
    await page.waitForFunction(() => document.getElementById("speakers-message").textContent === "Cartes fusionnées.");
    const apres = await cartes();
    assert.equal(apres.length, initiales.length - 1);
    const fusion = apres.find((c) => c.id === a.id);
    assert.ok(fusion && !apres.some((c) => c.id === b.id));
    assert.ok(plans(fusion) >= Math.max(plans(a), plans(b)) && plans(fusion) <= plans(a) + plans(b));
    await shot("fusion");

    // Names: the first card a hostile one, which must stay a folder inside the root.
    // The two cards seen most are the speakers; the others (the audience) stay unnamed.
    const noms = ["../Obama", "Biden"];
    for (const [k, c] of apres.slice(0, 2).entries()) await page.fill(`.carte-speaker[data-id="${c.id}"] input[type=text]`, noms[k]);
    await shot("noms");
    await page.click("#bouton-nommer");
    await page.waitForSelector("#panneau-resultat:not([hidden])", { timeout: 120000 });
    const resume = await page.evaluate(() => window.Vireline.etat.resume);
    assert.equal(resume.total, nbClips);
    assert.equal(resume.par_sequence, true);
    assert.equal(resume.type.cle, "conference");
    const dossiers = resume.sequences.map((s) => s.dossier);
    // Numbered folders, and "À classer" for a clip the sorting analysis could not read.
    assert.ok(dossiers.every((d) => /^\d\d - /.test(d) || d === "À classer"), dossiers.join(", "));
    assert.ok(dossiers.some((d) => /^\d\d - -Obama/.test(d)), dossiers.join(", "));
    assert.ok(dossiers.some((d) => /^\d\d - (Public assis|Public debout|B-roll)$/.test(d)), dossiers.join(", "));
    await shot("resume-conference");

    await page.click("#bouton-ranger");
    await page.waitForFunction(() => /rangés?\./.test(document.getElementById("rangement-message").textContent));
    const range = empreintes(root);
    const places = Object.keys(range).filter((p) => /\.MP4$/.test(p));
    assert.equal(places.length, nbClips);
    for (const p of places) {
      const parts = p.split(path.sep);
      assert.equal(parts.length, 2, `${p} : un dossier numéroté directement sous la racine`);
      assert.ok(dossiers.includes(parts[0]), `${p} dans un dossier du résumé`);
    }
    assert.deepEqual(Object.values(range).filter((h, i) => /\.MP4$/.test(Object.keys(range)[i])).sort(), Object.values(avant).sort());
    assert.deepEqual(fs.readdirSync(work).sort(), voisinsAvant, "rien n'est écrit hors de la racine");
    await shot("range");

    await page.click("#bouton-remettre");
    await page.waitForFunction(() => document.getElementById("rangement-message").textContent === "Tout est remis en place.");
    const remis = empreintes(root);
    for (const [p, h] of Object.entries(avant)) assert.equal(remis[p], h, `${p} revenu octet pour octet`);
    assert.deepEqual(Object.keys(remis).filter((p) => /\.MP4$/.test(p)).sort(), Object.keys(avant).sort());
    await shot("remis-en-place");
    assert.deepEqual(errors, []);
  });
});
