// « Monter » in the page, in Debian's Chromium, against the real `vireline --navigateur` with
// the simulated Resolve: type the path of a sorted folder, assemble with cutting on, watch the
// progress lines, read the summary; a second assembly asked meanwhile is refused.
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

test("monter un dossier trié depuis la page", { timeout: 150000 }, async () => {
  assert.ok(EXE, "VIRELINE_EXE doit désigner l'exécutable vireline");
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "vireline_page_montage_"));
  const home = path.join(work, "home");
  fs.mkdirSync(home);
  const root = path.join(work, "Mariage Dupont");
  makeSorted(root);
  const before = spawnSync("find", [root, "-printf", "%P %s\\n"]).stdout.toString();

  const server = await startServer(home, { VIRELINE_RESOLVE: "simulateur" });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vireline_chromium_"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS, viewport: { width: 800, height: 900 },
  });
  const page = context.pages()[0] || (await context.newPage());
  try {
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForFunction(() => document.getElementById("version").textContent.includes("gratuit"));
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

    await page.waitForSelector("#montage-resume:not([hidden])", { timeout: 120000 });
    await page.screenshot({ path: path.join(ARTIFACTS, "montage-resume.png"), fullPage: true });
    assert.equal(await page.textContent("#montage-titre"),
      "Projet « Mariage Dupont » · timeline « Mariage Dupont — montage »");
    const lines = (await page.textContent("#suivi-lignes")).trim().split("\n");
    assert.ok(lines.length >= 6, lines.join(" | "));
    for (const l of lines) assert.match(l, /^\d+\/4 — .+$/);
    assert.ok(lines.includes("2/4 — 01 - Mairie"), lines.join(" | "));
    assert.ok(lines.some((l) => l.endsWith("— Mesure des plans")), lines.join(" | "));
    assert.equal(lines.at(-1), "4/4 — Mesure des plans");
    const summary = await page.$$eval("#montage-lignes li", (l) => l.map((x) => x.textContent));
    assert.match(summary[0], /^3 sections, \d+ plans? posés?, 3 marqueurs · 25 i\/s$/);
    assert.ok(summary.some((l) => l.startsWith("Calques : calques non posés")), summary.join(" | "));
    assert.deepEqual(errors, []);
    // Nothing on disk moved, renamed or written.
    assert.equal(spawnSync("find", [root, "-printf", "%P %s\\n"]).stdout.toString(), before);
  } finally {
    await context.close();
    server.child.kill();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(work, { recursive: true, force: true });
  }
});
