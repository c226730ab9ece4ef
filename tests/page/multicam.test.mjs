// « Multicam au beat » in the page, in Debian's Chromium, against the real `vireline --navigateur`
// with a simulated Resolve kept in a state file. Three short cameras film the same live set from
// known offsets (one stamped 10:00:00:00). Timeline mode: the cameras sit on V1–V3 of the open
// timeline with the desk sound on A1. Folder mode: one sub-folder per camera, the paths typed
// (a browser has no chooser). Each built timeline is read back from the state file: every
// segment on V1 is taken where its camera's file shows that moment of the music.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const EXE = process.env.VIRELINE_EXE;
const ARTIFACTS = path.join(process.env.VIRELINE_PAGE_ARTIFACTS || path.resolve("artifacts"), "multicam");
const CHROMIUM = process.env.VIRELINE_CHROMIUM || "/usr/bin/chromium";
const CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync"];
const FPS = 25;
const MUSIC_S = 24;
// Where each camera's first picture falls on the music, and its length.
const CAMERAS = [
  { dossier: "A_FACE", decalage: 2.0, duree: 18 },
  { dossier: "B_PUBLIC", decalage: 6.52, duree: 15 },
  { dossier: "C_DOS", decalage: 0.0, duree: 16, timecode: "10:00:00:00" },
];

function ffmpeg(args) {
  const r = spawnSync("ffmpeg", ["-nostdin", "-y", "-hide_banner", "-loglevel", "error", ...args], { encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr);
}

// A live set nothing repeats in: 124 BPM kicks of a strength drawn anew each beat over a crowd
// whose level changes at irregular moments.
function liveSet(fichier) {
  const b = "floor(t*124/60)";
  const h = `(t-${b}*60/124)`;
  const tirage = (n) => `mod(abs(sin(${n}*12.9898)*43758.5453),1)`;
  const kicks = `aevalsrc=exprs='0.6*(0.3+0.7*${tirage(b)})*sin(2*PI*(55*${h}+3*(1-exp(-40*${h}))))*exp(-9*${h})':s=16000:d=${MUSIC_S}`;
  const foule = `anoisesrc=d=${MUSIC_S}:c=pink:r=16000:a=0.2:seed=7,volume='0.4+0.3*${tirage("floor(t/2.3)")}+0.2*${tirage("floor(t/3.7)+1000")}':eval=frame`;
  ffmpeg(["-f", "lavfi", "-i", kicks, "-f", "lavfi", "-i", foule, "-filter_complex", "[0:a][1:a]amix=inputs=2:normalize=0[a]",
    "-map", "[a]", "-c:a", "pcm_s16le", fichier]);
}

// The camera's tiny picture and its own sound: the music from its offset, through its microphone.
function camera(c, musique, fichier) {
  const args = ["-f", "lavfi", "-i", `testsrc2=size=64x48:rate=${FPS}`, "-ss", String(c.decalage), "-t", String(c.duree),
    "-i", musique, "-map", "0:v", "-map", "1:a", "-af", "highpass=f=120", "-t", String(c.duree), "-c:v", "libx264",
    "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "48000"];
  if (c.timecode) args.push("-timecode", c.timecode);
  ffmpeg([...args, fichier]);
}

function startServer(home, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(EXE, ["--navigateur", "--sans-navigateur"], {
      env: { ...process.env, HOME: home, ...env },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let out = "";
    const timer = setTimeout(() => reject(new Error("pas d'adresse après 30 s :\n" + out)), 30000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/(http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\/)/);
      if (m) {
        clearTimeout(timer);
        resolve({ child, url: m[1], output: () => out });
      }
    });
    child.stderr.on("data", (d) => { out += d; });
    child.on("exit", (code) => reject(new Error(`vireline s'est arrêté (${code}) :\n${out}`)));
  });
}

// Every segment on V1 of `nom`, read from the state file: its moment on the music (from the
// reference sound's own source position) must be where its camera's file shows it.
function verifierPositions(etatFichier, nom, tolerance) {
  const e = JSON.parse(fs.readFileSync(etatFichier, "utf8"));
  const projet = e.projets.find((p) => p.timelines.some((t) => t.nom === nom));
  assert.ok(projet, `timeline « ${nom} » absente de l'état`);
  const t = projet.timelines.find((x) => x.nom === nom);
  const fichierDe = (uid) => path.basename(projet.medias.find((m) => m.uid === uid).proprietes["File Path"]);
  const sons = t.pistes.audio[0].plans;
  assert.equal(sons.length, 1);
  assert.equal(fichierDe(sons[0].media), "musique.wav");
  assert.equal(sons[0].debut, t.debut);
  const origine = sons[0].source_debut / 24;  // a sound file takes the project's default rate at import
  const plans = t.pistes.video[0].plans;
  assert.ok(plans.length >= 5, `${plans.length} segments seulement`);
  const vues = new Set();
  for (const p of plans) {
    const cam = CAMERAS.find((c) => fichierDe(p.media) === `${c.dossier}.mov`);
    assert.ok(cam, fichierDe(p.media));
    vues.add(cam.dossier);
    const musique = origine + (p.debut - t.debut) / FPS;
    const source = p.source_debut / FPS;
    assert.ok(Math.abs(source - (musique - cam.decalage)) <= tolerance,
      `${cam.dossier} à ${musique.toFixed(3)} s : lu à ${source.toFixed(3)} s, attendu ${(musique - cam.decalage).toFixed(3)} s`);
  }
  assert.equal(vues.size, 3, "une caméra jamais à l'image : ses positions ne sont pas vérifiées");
  return { e, t };
}

test("multicam depuis la page : timeline ouverte et dossier de caméras", { timeout: 420000 }, async () => {
  assert.ok(EXE, "VIRELINE_EXE doit désigner l'exécutable vireline");
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "vireline_page_multicam_"));
  const home = path.join(work, "home");
  fs.mkdirSync(home);
  const musique = path.join(work, "musique.wav");
  liveSet(musique);
  const concert = path.join(work, "Concert");
  for (const c of CAMERAS) {
    fs.mkdirSync(path.join(concert, c.dossier), { recursive: true });
    camera(c, musique, path.join(concert, c.dossier, `${c.dossier}.mov`));
  }
  // The open timeline « Live » at 25 fps (first frame 90000): A on V1 at 2 s, B on V2 at 6.52 s,
  // C on V3 at 0 s, the desk sound on A1.
  const debut = 3600 * FPS;
  fs.writeFileSync(path.join(work, "scenario.json"), JSON.stringify({
    projet: "Concert", timeline: "Live", cadence: FPS,
    fichiers: [...CAMERAS.map((c) => path.join(concert, c.dossier, `${c.dossier}.mov`)), musique],
    plans: [
      ...CAMERAS.map((c, i) => ({ fichier: i, mediaType: 1, trackIndex: i + 1, recordFrame: debut + Math.round(c.decalage * FPS) })),
      { fichier: 3, mediaType: 2, trackIndex: 1, recordFrame: debut },
    ],
  }));
  const etat = path.join(work, "resolve.json");
  const server = await startServer(home, {
    VIRELINE_RESOLVE: "simulateur:" + etat, VIRELINE_RESOLVE_SCENARIO: path.join(work, "scenario.json"),
  });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vireline_chromium_"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS, viewport: { width: 900, height: 1600 },
  });
  const page = context.pages()[0] || (await context.newPage());
  const message = () => page.textContent("#multicam-message");
  try {
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.goto(server.url);
    // The browser mode shows the path fields; the folder mode asks for the folder when it is empty.
    await page.waitForSelector("#multicam-chemins:not([hidden])");
    await page.click("#bouton-multicam-dossier");
    assert.equal(await message(), "Tape le chemin du dossier des caméras.");

    // Timeline mode: the open timeline's tracks are the cameras.
    await page.click("#bouton-multicam-timeline");
    await page.waitForFunction(() => /créée|échoué|impossible|Il faut/.test(document.getElementById("multicam-message").textContent),
      null, { timeout: 180000 });
    await page.screenshot({ path: path.join(ARTIFACTS, "01-timeline.png"), fullPage: true });
    assert.equal(await message(), "Timeline « Vistora - Live » créée.");
    const cameras = await page.$$eval("#multicam-cameras-lignes tr", (l) => l.map((tr) => tr.cells[0].textContent));
    assert.deepEqual(cameras.sort(), ["V1", "V2", "V3"]);
    assert.equal(await page.isHidden("#multicam-synchro"), true);  // nothing synchronised: the tracks already are
    const suivi = await page.textContent("#suivi-lignes");
    assert.match(suivi, /Construction de la timeline…/);
    const { e: apres } = verifierPositions(etat, "Vistora - Live", 1.5 / FPS);
    const live = apres.projets.flatMap((p) => p.timelines).find((t) => t.nom === "Live");
    assert.equal(live.pistes.video.length, 3, "la timeline ouverte a changé");
    assert.equal(live.pistes.video[0].plans.length, 1, "la timeline ouverte a changé");

    // Folder mode, paths typed; a missing folder is refused before anything reaches Resolve.
    await page.fill("#multicam-dossier", path.join(work, "Absent"));
    await page.click("#bouton-multicam-dossier");
    await page.waitForFunction(() => /introuvable/.test(document.getElementById("multicam-message").textContent));
    assert.equal(await message(), "Dossier des caméras introuvable : " + path.join(work, "Absent"));
    await page.fill("#multicam-dossier", concert);
    await page.fill("#multicam-son", musique);
    await page.click("#bouton-multicam-dossier");
    await page.waitForFunction(() => /créée|échoué|impossible|Aucun/.test(document.getElementById("multicam-message").textContent),
      null, { timeout: 180000 });
    await page.screenshot({ path: path.join(ARTIFACTS, "02-dossier.png"), fullPage: true });
    assert.equal(await message(), "Timeline « Vistora - Concert » créée.");
    const synchro = await page.$$eval("#multicam-synchro-lignes tr", (l) => l.map((tr) => Array.from(tr.cells, (c) => c.textContent)));
    assert.equal(synchro.length, 3);
    for (const [fichier, camera, decalage] of synchro) {
      const c = CAMERAS.find((x) => x.dossier === camera);
      assert.ok(c, camera);
      assert.equal(fichier, `${camera}.mov`);
      const lu = Number(decalage.replace(" s", "").replace(",", "."));
      assert.ok(Math.abs(lu - c.decalage) <= 0.02, `${camera} : décalage ${decalage}, attendu ${c.decalage}`);
    }
    verifierPositions(etat, "Vistora - Concert", 0.02 + 1.5 / FPS);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    server.child.kill();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(work, { recursive: true, force: true });
  }
});
