// « Visages de la timeline ouverte » in the page, in Debian's Chromium, against the real
// `vireline --navigateur` with a simulated Resolve kept in a state file: the Hamilton clip
// twice on a timeline, its persons shown as cards, the first one set « À retirer », and the
// red markers read back from the state file.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const EXE = process.env.VIRELINE_EXE;
const ARTIFACTS = process.env.VIRELINE_PAGE_ARTIFACTS || path.resolve("artifacts");
const SHARED = process.env.VIRELINE_SHARED_DIR || path.resolve("../../../shared");
const CHROMIUM = process.env.VIRELINE_CHROMIUM || "/usr/bin/chromium";
const CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync"];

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

test("les visages de la timeline ouverte depuis la page", { timeout: 200000 }, async () => {
  assert.ok(EXE, "VIRELINE_EXE doit désigner l'exécutable vireline");
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "vireline_page_visages_"));
  const home = path.join(work, "home");
  const donnees = path.join(home, "donnees");
  // The stand-in face models of ../shared/models, and a download address that answers nothing.
  const modeles = path.join(donnees, "vireline", "modeles");
  fs.mkdirSync(modeles, { recursive: true });
  fs.symlinkSync(path.join(SHARED, "models", "yunet_2023mar.onnx"), path.join(modeles, "yunet.onnx"));
  fs.symlinkSync(path.join(SHARED, "models", "mobilefacenet_opset10.onnx"), path.join(modeles, "mobilefacenet.onnx"));
  fs.copyFileSync(path.join(SHARED, "realdata", "faces", "short_hamilton_clip.mp4"), path.join(work, "hamilton.mp4"));
  fs.writeFileSync(path.join(work, "scenario.json"), JSON.stringify({
    projet: "Gala", timeline: "Discours", cadence: 25, fichiers: ["hamilton.mp4"],
    plans: [{ fichier: 0 }, { fichier: 0, startFrame: 180, endFrame: 269 }],
  }));
  const etat = path.join(work, "resolve.json");
  const server = await startServer(home, {
    VIRELINE_RESOLVE: "simulateur:" + etat, VIRELINE_RESOLVE_SCENARIO: path.join(work, "scenario.json"),
    XDG_DATA_HOME: donnees, VIRELINE_MODELES: "substituts", VIRELINE_MODELES_URL: "https://127.0.0.1:9/",
  });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vireline_chromium_"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS, viewport: { width: 900, height: 1400 },
  });
  const page = context.pages()[0] || (await context.newPage());
  try {
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.click("#bouton-visages");
    await page.waitForSelector("#visages-actions:not([hidden])", { timeout: 150000 });
    await page.screenshot({ path: path.join(ARTIFACTS, "visages-cartes.png"), fullPage: true });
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
  } finally {
    await context.close();
    server.child.kill();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(work, { recursive: true, force: true });
  }
});
