// « Équilibrer le son » in the page, in Debian's Chromium, against the real `vireline
// --navigateur` with a simulated Resolve 21.0.4 kept in a state file (a build that lets no
// script set a clip's gain): the gains to set by hand are shown, Resolve is left unchanged,
// and « Annuler la balance » then says there was nothing to give back.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const EXE = process.env.VIRELINE_EXE;
const ARTIFACTS = process.env.VIRELINE_PAGE_ARTIFACTS || path.resolve("artifacts");
const CHROMIUM = process.env.VIRELINE_CHROMIUM || "/usr/bin/chromium";
const CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync"];

function ffmpeg(args, out) {
  fs.mkdirSync(path.dirname(out), { recursive: true });
  const r = spawnSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", ...args, out]);
  assert.equal(r.status, 0, `ffmpeg a échoué pour ${out} : ${r.stderr}`);
}

function startServer(home, env = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(EXE, ["--navigateur", "--sans-navigateur"], {
      env: { ...process.env, HOME: home, ...env },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let out = "";
    const timer = setTimeout(() => reject(new Error("pas d'adresse après 15 s :\n" + out)), 15000);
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

test("équilibrer le son de la timeline ouverte depuis la page", { timeout: 150000 }, async () => {
  assert.ok(EXE, "VIRELINE_EXE doit désigner l'exécutable vireline");
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "vireline_page_audio_"));
  const home = path.join(work, "home");
  fs.mkdirSync(home);
  ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=128x72:rate=25", "-f", "lavfi", "-i",
    "anoisesrc=c=pink:r=48000:a=0.05", "-t", "4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
    "yuv420p", "-c:a", "pcm_s16le"], path.join(work, "rush.mov"));
  ffmpeg(["-f", "lavfi", "-i", "anoisesrc=c=pink:r=48000:a=0.3", "-t", "3", "-c:a", "pcm_s16le"],
    path.join(work, "applaudissements.wav"));
  fs.writeFileSync(path.join(work, "scenario.json"), JSON.stringify({
    projet: "Mariage", timeline: "Mariage — montage", cadence: 25,
    fichiers: ["rush.mov", "applaudissements.wav"],
    plans: [{ fichier: 0, startFrame: 0, endFrame: 99, recordFrame: 90000 },
      { fichier: 1, startFrame: 0, endFrame: 74, recordFrame: 90100, mediaType: 2, trackIndex: 1 }],
  }));
  const etat = path.join(work, "resolve.json");
  const server = await startServer(home, {
    VIRELINE_RESOLVE: "simulateur:" + etat, VIRELINE_RESOLVE_SCENARIO: path.join(work, "scenario.json"),
    VIRELINE_RESOLVE_VERSION: "21.0.4", XDG_DATA_HOME: path.join(home, "donnees"),
  });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vireline_chromium_"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS, viewport: { width: 800, height: 1200 },
  });
  const page = context.pages()[0] || (await context.newPage());
  try {
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForFunction(() => document.getElementById("version").textContent.includes("gratuit"));
    await page.click("#bouton-equilibrer");
    await page.waitForSelector("#audio-resume:not([hidden])", { timeout: 120000 });
    await page.screenshot({ path: path.join(ARTIFACTS, "audio-resume.png"), fullPage: true });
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
  } finally {
    await context.close();
    server.child.kill();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(work, { recursive: true, force: true });
  }
});
