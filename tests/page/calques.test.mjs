// « Calques du look » in the page, in Debian's Chromium, against the real `vireline --navigateur`
// with a simulated Resolve kept in a state file: capture the editor's node tree from a track,
// lay the layers, change only the dose, remove them, and read back after each click what
// Resolve holds (layer tracks V4/V5, their LUT, the shots of V1, the template written).
// The open timeline: two shots and a drone shot between them on V1 (the first one graded with a
// LUT), and on V6 the editor's adjustment clip carrying a two-node tree.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { avecPage, capture, dossierEssai, EXE, ffmpeg, ouvrirAccueil, resolveSimule, retenirReponse }
  from "./outillage.mjs";

const TIMELINE = "Voyage — film";
const DEBUT = 90000;  // 01:00:00:00 at 25 fps
const NOEUDS_EDITEUR = ["CST V-Log → Rec.709", "LUT/Look"];
const BOUTONS_COULEUR = ["#bouton-colo-709", "#bouton-colo-log", "#bouton-annuler-colo", "#bouton-colo-complete",
  "#bouton-calques-poser", "#bouton-calques-doser", "#bouton-calques-retirer", "#bouton-calques-capturer"];

function lireEtat(etat) { return JSON.parse(fs.readFileSync(etat, "utf8")); }
function projetVoyage(e) { return e.projets.find((p) => p.nom === "Voyage"); }
function timeline(etat, nom) { return projetVoyage(lireEtat(etat)).timelines.find((t) => t.nom === nom); }
// The items of video track `n` (from 1) as {nom, debut, fin, noeuds: [[label, lut]], crop}.
function piste(t, n) {
  return (t.pistes.video[n - 1]?.plans || []).map((p) => ({
    nom: p.nom, debut: p.debut, fin: p.fin, noeuds: p.noeuds.map((x) => [x.label, x.lut]), crop: p.proprietes.CropTop,
  }));
}

// The state file as the scenario makes it (the application writes it on its first look at the
// simulator), then what a script cannot place: a grade on the first shot and the editor's
// adjustment clip with its tree on V6.
function preparerEtat(etat, home, env) {
  const r = spawnSync(EXE, ["--outil", "version"], { env: { ...process.env, HOME: home, ...env }, encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr);
  const e = lireEtat(etat);
  const projet = projetVoyage(e);
  e.compteur += 1;
  const uid = `${(0x5e5e0000 + (e.compteur % 0xffff)).toString(16)}-5153-4d00-8000-${e.compteur.toString(16).padStart(12, "0")}`;
  const ajustement = structuredClone(projet.medias[0]);
  ajustement.uid = uid;
  Object.assign(ajustement.proprietes, { "File Path": "", "Clip Name": "Adjustment Clip", Type: "Adjustment Clip", Resolution: "" });
  projet.medias.push(ajustement);
  projet.chutiers.clips.push(uid);
  const video = projet.timelines.find((t) => t.nom === TIMELINE).pistes.video;
  video[0].plans[0].noeuds[0].lut = "Etalonnage/Sienne.cube";
  const calque = video[5].plans[0];
  calque.media = uid;
  calque.nom = "Adjustment Clip";
  calque.noeuds = NOEUDS_EDITEUR.map((label) => ({ ...calque.noeuds[0], label }));
  fs.writeFileSync(etat, JSON.stringify(e));
}

const lignes = (page) => page.$$eval("#calques-lignes li", (l) => l.map((x) => x.textContent));
const message = (page) => page.textContent("#calques-message");
// Clicks `bouton` and waits until the colour buttons are given back.
async function cliquer(page, bouton) {
  await page.click(bouton);
  await page.waitForFunction(() => !document.getElementById("bouton-calques-poser").disabled &&
    !/…/.test(document.getElementById("calques-message").textContent), null, { timeout: 60000 });
}

test("calques du look depuis la page : capturer, poser, doser, retirer", { timeout: 150000 }, async () => {
  const essai = dossierEssai("vireline_page_calques_");
  const { work, home } = essai;
  const plan = (nom) => ffmpeg(["-f", "lavfi", "-i", "color=c=0x808080:s=64x36:r=25:d=1", "-c:v", "libx264",
    "-preset", "ultrafast", "-pix_fmt", "yuv420p"], path.join(work, nom));
  ["P1010001.MOV", "DJI_0018.MP4", "P1010002.MOV"].forEach(plan);
  const { etat, env } = resolveSimule(work, {
    projet: "Voyage", timeline: TIMELINE, cadence: 25, fichiers: ["P1010001.MOV", "DJI_0018.MP4", "P1010002.MOV"],
    plans: [{ fichier: 0, recordFrame: DEBUT }, { fichier: 1, recordFrame: DEBUT + 25 }, { fichier: 2, recordFrame: DEBUT + 50 },
      { fichier: 0, recordFrame: DEBUT, mediaType: 1, trackIndex: 6 }],
  });
  // The look the layers dose: a 2-point cube of mid grey, in the simulated Resolve's LUT folder.
  const luts = path.join(work, "LUT");
  fs.mkdirSync(path.join(luts, "Panasonic"), { recursive: true });
  fs.writeFileSync(path.join(luts, "Panasonic", "Adagio 01.cube"), "LUT_3D_SIZE 2\n" + "0.5 0.5 0.5\n".repeat(8));
  const donnees = path.join(home, "donnees");
  const envApp = { ...env, XDG_DATA_HOME: donnees, VIRELINE_RESOLVE_LUT_DIR: luts };
  preparerEtat(etat, home, envApp);
  const modele = path.join(donnees, "vireline", "couleur", "modele_arbre.xml");

  await avecPage({ essai, viewport: { width: 800, height: 1600 }, env: envApp }, async ({ page, serveur, erreurs }) => {
    await ouvrirAccueil(page, serveur);
    assert.equal(await page.inputValue("#calques-dosage"), "30");
    assert.equal(await page.inputValue("#calques-piste"), "4");

    // What the page refuses before asking anything of Resolve.
    const refus = [
      ["#calques-dosage", "150", "#bouton-calques-poser", "Le dosage est un nombre entier de 0 à 100."],
      ["#calques-dosage", "-5", "#bouton-calques-doser", "Le dosage est un nombre entier de 0 à 100."],
      ["#calques-dosage", "12.5", "#bouton-calques-poser", "Le dosage est un nombre entier de 0 à 100."],
      ["#calques-dosage", "", "#bouton-calques-poser", "Le dosage est un nombre entier de 0 à 100."],
      ["#calques-piste", "0", "#bouton-calques-capturer", "La piste est un numéro entier à partir de 1."],
      ["#calques-piste", "2.5", "#bouton-calques-capturer", "La piste est un numéro entier à partir de 1."],
    ];
    const avant = fs.readFileSync(etat, "utf8");
    for (const [champ, valeur, bouton, attendu] of refus) {
      await page.fill(champ, valeur);
      await page.click(bouton);
      assert.equal(await message(page), attendu, `${champ} = « ${valeur} »`);
      assert.equal(await page.getAttribute("#calques-message", "class"), "erreur");
    }
    assert.equal(fs.readFileSync(etat, "utf8"), avant);
    await page.fill("#calques-dosage", "30");

    // Failures of the operations: the French message and where the journal is.
    await cliquer(page, "#bouton-calques-doser");
    assert.equal(await page.getAttribute("#calques-message", "class"), "erreur");
    const echec = await message(page);
    const journal = echec.match(/^Aucun arbre à nœuds sur V4 : pose d'abord les calques\. \(détail dans le journal : (.+)\)$/);
    assert.ok(journal, echec);
    assert.ok(fs.existsSync(journal[1]), journal[1]);
    await page.fill("#calques-piste", "3");
    await cliquer(page, "#bouton-calques-capturer");
    assert.match(await message(page), /^V3 ne porte pas d'arbre à nœuds\. \(détail/);
    assert.equal(fs.existsSync(modele), false);

    // The editor's tree captured from V6.
    await page.fill("#calques-piste", "6");
    await cliquer(page, "#bouton-calques-capturer");
    assert.equal(await message(page), `Arbre à nœuds capturé sur « ${TIMELINE} ».`);
    assert.deepEqual(await lignes(page), ["arbre de V6 : 2 nœuds", "modèle enregistré : " + modele,
      "les prochains calques posés porteront cet arbre"]);
    assert.match(fs.readFileSync(modele, "utf8"), /<Name>Vireline — look<\/Name>/);

    // Laid: every colour button waits while the layers are placed.
    const retenue = await retenirReponse(page, "calques_colo");
    await page.click("#bouton-calques-poser");
    await retenue.arrivee;
    for (const b of BOUTONS_COULEUR) assert.equal(await page.isDisabled(b), true, b);
    await page.waitForFunction(() => document.getElementById("calques-message").textContent === "Calques en cours… 5/5 — sauvegarde");
    retenue.lacher();
    await page.waitForFunction(() => !document.getElementById("bouton-calques-poser").disabled);
    for (const b of BOUTONS_COULEUR) assert.equal(await page.isEnabled(b), true, b);
    await capture(page, "calques-poses");
    assert.equal(await message(page), `Calques posés sur « ${TIMELINE} ».`);
    assert.deepEqual(await lignes(page), [
      "look dosé à 30 % (LUT « Vireline/Adagio 01 30%.cube »)",
      "calques d'arbre à nœuds sur V4 : 2",
      "plans Rec.709 épargnés : 1",
      "bandes noires sur V5 : 120 px en haut et en bas",
      "plans de V1 dont l'étalonnage a été effacé : 1",
      `timeline d'avant gardée sous « ${TIMELINE} — avant colo »`,
    ]);
    assert.match(await page.textContent("#suivi-lignes"), /1\/5 — préparation des pistes\n[^]*5\/5 — sauvegarde/);
    const arbre = (lut) => [[NOEUDS_EDITEUR[0], ""], [NOEUDS_EDITEUR[1], lut]];
    let t = timeline(etat, TIMELINE);
    // V4: the captured tree around the drone shot; V5: the bands over the whole timeline.
    assert.deepEqual(piste(t, 4).map((c) => [c.nom, c.debut, c.fin, c.noeuds]), [
      ["Vireline — look", DEBUT, DEBUT + 25, arbre("Vireline/Adagio 01 30%.cube")],
      ["Vireline — look", DEBUT + 50, DEBUT + 75, arbre("Vireline/Adagio 01 30%.cube")],
    ]);
    assert.deepEqual(piste(t, 5).map((c) => [c.nom, c.debut, c.fin, c.crop]), [["Vireline — bandes", DEBUT, DEBUT + 75, 120]]);
    assert.deepEqual(piste(t, 1).map((c) => c.noeuds[0][1]), ["", "", ""]);
    assert.deepEqual(piste(timeline(etat, TIMELINE + " — avant colo"), 1).map((c) => c.noeuds[0][1]),
      ["Etalonnage/Sienne.cube", "", ""]);

    // Only the dose changes: the look blended with the identity at 45 %.
    await page.fill("#calques-dosage", "45");
    await cliquer(page, "#bouton-calques-doser");
    assert.equal(await message(page), `Dosage changé sur « ${TIMELINE} ».`);
    assert.deepEqual(await lignes(page), ["look dosé à 45 % (LUT « Vireline/Adagio 01 45%.cube »)", "calques de V4 changés : 2"]);
    const dose = fs.readFileSync(path.join(luts, "Vireline", "Adagio 01 45%.cube"), "utf8").split("\n");
    assert.equal(dose[1], "0.225000 0.225000 0.225000");
    assert.equal(dose[8], "0.775000 0.775000 0.775000");
    const t45 = timeline(etat, TIMELINE);
    assert.deepEqual(piste(t45, 4).map((c) => c.noeuds), [arbre("Vireline/Adagio 01 45%.cube"), arbre("Vireline/Adagio 01 45%.cube")]);
    assert.deepEqual(piste(t45, 1), piste(t, 1));
    assert.deepEqual(piste(t45, 5), piste(t, 5));

    // 0 is the lowest dose the look is made at: 1 %, and the page says so.
    await page.fill("#calques-dosage", "0");
    await cliquer(page, "#bouton-calques-doser");
    assert.deepEqual(await lignes(page), ["look dosé à 1 % (LUT « Vireline/Adagio 01 1%.cube »)",
      "dosage demandé : 0 %, appliqué : 1 %", "calques de V4 changés : 2"]);

    // Removed: our layers only; the editor's adjustment clip on V6 stays.
    await cliquer(page, "#bouton-calques-retirer");
    assert.equal(await message(page), `Calques retirés de « ${TIMELINE} ».`);
    assert.deepEqual(await lignes(page), ["calques retirés : 3"]);
    t = timeline(etat, TIMELINE);
    assert.deepEqual(piste(t, 4), []);
    assert.deepEqual(piste(t, 5), []);
    assert.deepEqual(piste(t, 6).map((c) => [c.nom, c.noeuds]), [["Adjustment Clip", NOEUDS_EDITEUR.map((l) => [l, ""])]]);
    await cliquer(page, "#bouton-calques-retirer");
    assert.deepEqual(await lignes(page), ["aucun calque de Vireline sur cette timeline"]);
    assert.deepEqual(erreurs, []);
  });
});
