// Behaviour tests of the embedded start page (splash/index.html)
// in headless Chromium, against two loopback HTTP servers:
//   - the page server, which serves splash/index.html (without the program's
//     CSP: that would refuse probes to http://127.0.0.1; the CSP and its script
//     hash are tested in the C++ tests);
//   - the service server, which stands in for the web application at
//     __VELMOR_URL__ and answers, answers with an error status or hangs;
//     a closed loopback port stands in for a refusing service.
// The page's timers run on Playwright's fake clock, paused from the first
// instant of the document, so every timing assertion is exact and no test
// sleeps on real time (real time is only spent waiting for network events).
import { test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const SPLASH = process.env.SPLASH_PAGE || fileURLToPath(new URL('../../splash/index.html', import.meta.url));
const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
const T0 = Date.parse('2025-01-01T12:00:00Z');

const DICAS = [
  '<kbd>Ctrl</kbd> + <kbd>K</kbd> abre a busca rápida de servidores, canais e conversas.',
  '<kbd>Ctrl</kbd> + <kbd>Shift</kbd> + <kbd>P</kbd> abre a paleta de comandos.',
  '<kbd>Ctrl</kbd> + <kbd>/</kbd> mostra todos os atalhos do teclado.',
  'Fechar a janela deixa o Velmor na bandeja, recebendo mensagens e chamadas.',
  'O app se atualiza sozinho e nunca reinicia no meio de uma chamada.',
  'Em Configurações → Aplicativo você escolhe se o Velmor abre junto com o computador.',
  'Pelo menu da bandeja dá para silenciar o microfone e sair da chamada sem abrir a janela.',
];

// ---------------------------------------------------------------- servers

function listen(server) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server.address().port));
  });
}

function closeServer(server) {
  server.closeAllConnections?.();
  return new Promise((resolve) => server.close(() => resolve()));
}

// Chromium asks every origin for /favicon.ico by itself (not the page): answer
// it with "no content" and keep it out of the records.
function semFavicon(path, res) {
  if (path !== '/favicon.ico') return false;
  res.writeHead(204);
  res.end();
  return true;
}

// The page server: only the start page, nothing else exists.
const pageServer = http.createServer((req, res) => {
  const path = new URL(req.url, 'http://x').pathname;
  if (semFavicon(path, res)) return;
  if (req.method === 'GET' && (path === '/' || path === '/index.html')) {
    let html;
    try { html = fs.readFileSync(SPLASH); } catch (e) { res.writeHead(500); res.end(String(e)); return; }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(html);
  } else {
    res.writeHead(404, { 'content-type': 'text/plain' });
    res.end('not found');
  }
});

// The service. `modo` decides how it answers: 'responde' (200), 'erro' (500)
// or 'trava' (holds the request until the test lets it go or the client aborts).
const servico = {
  modo: 'responde',
  pedidos: [], // { path, mode, dest, cacheControl, fechado, solta(status) }
  server: null,
};
servico.server = http.createServer((req, res) => {
  const path = new URL(req.url, 'http://x').pathname;
  if (semFavicon(path, res)) return;
  const p = {
    path,
    mode: req.headers['sec-fetch-mode'],
    dest: req.headers['sec-fetch-dest'],
    cacheControl: req.headers['cache-control'],
    fechado: false,
    respondido: false,
  };
  p.solta = (status = 200) => {
    if (p.respondido || p.fechado) return;
    p.respondido = true;
    res.writeHead(status, { 'content-type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><title>app</title><p>web app');
  };
  res.on('close', () => { if (!p.respondido) p.fechado = true; });
  servico.pedidos.push(p);
  if (servico.modo === 'responde') p.solta(200);
  else if (servico.modo === 'erro') p.solta(500);
});
const sondas = () => servico.pedidos.filter((p) => p.mode !== 'navigate');
const navegacoes = () => servico.pedidos.filter((p) => p.mode === 'navigate');

let pagePort, servicoPort, portaRecusada, browser;

before(async () => {
  if (!fs.existsSync(SPLASH)) throw new Error(`start page not found: ${SPLASH}`);
  if (!fs.existsSync(CHROMIUM)) {
    throw new Error(`Chromium not found at ${CHROMIUM}: install it with 'apt-get install -y chromium'`);
  }
  pagePort = await listen(pageServer);
  servicoPort = await listen(servico.server);
  const livre = http.createServer();
  portaRecusada = await listen(livre);
  await closeServer(livre);
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  await closeServer(servico.server);
  await closeServer(pageServer);
});

// ---------------------------------------------------------------- per test

let context, page, errosDaPagina, pedidosDaPagina;

beforeEach(() => {
  servico.modo = 'responde';
  servico.pedidos = [];
});

afterEach(async () => {
  for (const p of servico.pedidos) p.solta(200); // let held requests go
  await context?.close();
  context = page = undefined;
});

const pageUrl = (hash = '') => `http://127.0.0.1:${pagePort}/index.html${hash}`;
const servicoUrl = (path) => `http://127.0.0.1:${servicoPort}${path}`;

/**
 * Opens the start page in a fresh context.
 *   url:    value for __VELMOR_URL__ (undefined leaves the global unset)
 *   shell:  'stub' (a __SHELL__ that records calls), 'parcial' (an API without
 *           window handle nor invoke, whose version query fails) or null (none)
 *   random: a fixed Math.random() result, so the first tip is known
 *   hash:   location hash of the page
 *   reduce: emulate prefers-reduced-motion: reduce
 */
async function abre({ url, shell = 'stub', random = 0, hash = '', reduce = false, invokeFalha = false } = {}) {
  context = await browser.newContext({
    viewport: { width: 1100, height: 720 },
    reducedMotion: reduce ? 'reduce' : 'no-preference',
  });
  await context.addInitScript((cfg) => {
    if (cfg.temUrl) window.__VELMOR_URL__ = cfg.url;
    window.__VELMOR_FRAMELESS__ = true;
    Math.random = () => cfg.random;
    const chamadas = (window.__chamadas = []);
    const anota = (nome, args) => chamadas.push({ nome, args: JSON.parse(JSON.stringify(args ?? [])) });
    window.open = (...a) => { anota('open', a); return null; };
    if (cfg.shell === 'stub') {
      const handle = {};
      for (const op of ['minimize', 'toggleMaximize', 'close']) {
        handle[op] = () => { anota(op); return Promise.resolve(); };
      }
      window.__SHELL__ = {
        invoke: (cmd, args) => {
          anota('invoke', [cmd, args]);
          return cfg.invokeFalha ? Promise.reject(new Error('link inválido')) : Promise.resolve(null);
        },
        window: { getCurrent: () => { anota('getCurrent'); return handle; } },
        app: { getVersion: () => { anota('getVersion'); return Promise.resolve('0.2.7'); } },
      };
    } else if (cfg.shell === 'parcial') {
      window.__SHELL__ = { app: { getVersion: () => Promise.reject(new Error('sem versão')) } };
    }
    // Record the page's probes (arguments and how they settle).
    const fetchOriginal = window.fetch;
    const registro = (window.__sondas = []);
    window.fetch = function (input, init) {
      const r = {
        url: String(input), mode: init?.mode, cache: init?.cache,
        signal: init?.signal instanceof AbortSignal, estado: 'pendente',
      };
      registro.push(r);
      const p = fetchOriginal.apply(this, arguments);
      p.then(() => { r.estado = 'ok'; }, (e) => { r.estado = 'falhou:' + e.name; });
      return p;
    };
  }, { temUrl: url !== undefined, url, random, shell, invokeFalha });

  // Fake clock, set up before the first page exists, so that every document
  // starts with it paused (at T0 + 1 min; pausing at a time in the past fails).
  await context.clock.install({ time: T0 });
  await context.clock.pauseAt(T0 + 60_000);
  page = await context.newPage();
  relogio = 0;
  errosDaPagina = [];
  pedidosDaPagina = [];
  page.on('pageerror', (e) => errosDaPagina.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errosDaPagina.push(m.text()); });
  page.on('request', (r) => pedidosDaPagina.push(r.url()));
  await page.goto(pageUrl(hash));
  return page;
}

// Waits, on real time, for something that depends on the network.
async function ate(fn, what, timeout = 15000) {
  const fim = Date.now() + timeout;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > fim) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 15));
  }
}

// Fake time run since the page's script started (kept by tests that need it).
let relogio = 0;
const corre = async (ms) => { relogio += ms; await page.clock.runFor(ms); };

const estado = () => page.evaluate(() => ({
  out: document.getElementById('main').classList.contains('out'),
  semRede: document.body.classList.contains('sem-rede'),
  offline: getComputedStyle(document.getElementById('offline')).display,
  dicas: getComputedStyle(document.getElementById('dicas')).display,
  espera: document.getElementById('espera').textContent,
  sondas: window.__sondas.map((s) => s.estado),
  href: location.href,
}));
const sondasNaPagina = () => page.evaluate(() => window.__sondas.map((s) => s.estado));
const chamadas = () => page.evaluate(() => window.__chamadas);
const noDocumento = (fn) => page.evaluate(fn);

// ---------------------------------------------------------------- tests

test('a service that answers with an error status is reachable: the page stays 1500 ms, fades out, and 260 ms later replaces itself', async () => {
  servico.modo = 'erro';
  const alvo = servicoUrl('/app');
  await abre({ url: alvo });
  await ate(async () => (await sondasNaPagina())[0] === 'ok', 'the probe to resolve');

  // The probe: one fetch of the base URL, no-cors, no-store, with an abort signal.
  const [sonda] = await page.evaluate(() => window.__sondas);
  assert.deepEqual(sonda, { url: alvo, mode: 'no-cors', cache: 'no-store', signal: true, estado: 'ok' });
  assert.equal(sondas().length, 1);
  assert.equal(sondas()[0].mode, 'no-cors');
  assert.equal(sondas()[0].dest, 'empty');
  assert.match(sondas()[0].cacheControl ?? '', /no-cache/);
  const historico = await noDocumento(() => history.length);

  // The service answered at once; the fade waits for MINIMO from the start of probing.
  await page.clock.runFor(1499);
  let e = await estado();
  assert.equal(e.out, false, 'no fade before 1500 ms');
  assert.equal(e.semRede, false);
  assert.equal(e.offline, 'none');
  await page.clock.runFor(1);
  assert.equal((await estado()).out, true, 'fade at 1500 ms');

  // The navigation follows 260 ms after the fade starts, by location.replace.
  await page.clock.runFor(259);
  assert.equal(navegacoes().length, 0, 'no navigation before 260 ms');
  assert.equal(page.url(), pageUrl());
  const navegou = page.waitForURL(alvo);
  await page.clock.runFor(1);
  await navegou;
  assert.equal(navegacoes().length, 1);
  assert.equal(navegacoes()[0].path, '/app');
  assert.equal(await noDocumento(() => history.length), historico, 'replace(): no new history entry');
  assert.deepEqual(errosDaPagina.filter((t) => !/status of 500/.test(t)), []);
});

test('a hanging service: the probe is aborted at 6000 ms, the offline box counts 3-2-1, the retry button stops the countdown, and a late answer leaves at once', async () => {
  servico.modo = 'trava';
  const alvo = servicoUrl('/');
  await abre({ url: alvo });
  await ate(() => sondas().length === 1, 'the first probe to reach the service');

  let e = await estado();
  assert.equal(e.espera, 'Tentando…');
  assert.equal(e.offline, 'none');
  assert.equal(e.dicas, 'block');

  // Probe time limit: still pending at 5999 ms, aborted at 6000 ms.
  await corre(5999);
  assert.deepEqual(await sondasNaPagina(), ['pendente']);
  assert.equal((await estado()).semRede, false);
  await corre(1);
  await ate(async () => (await estado()).semRede, 'the offline state');
  await ate(() => sondas()[0].fechado, 'the service to see the aborted request');
  e = await estado();
  assert.deepEqual(e.sondas, ['falhou:AbortError']);
  assert.equal(e.offline, 'flex');
  assert.equal(e.dicas, 'none', 'tips hidden in the offline look');
  assert.equal(e.espera, 'Tentando de novo em 3 s');
  assert.equal(await page.locator('#offline strong').textContent(), 'Sem conexão com o Velmor');
  assert.equal(await page.locator('#tentar').textContent(), 'Tentar agora');

  // Countdown 3, 2, 1, one second apart; the next probe 3 s after the failure.
  await corre(999);
  assert.equal((await estado()).espera, 'Tentando de novo em 3 s');
  await corre(1);
  assert.equal((await estado()).espera, 'Tentando de novo em 2 s');
  await corre(1000);
  assert.equal((await estado()).espera, 'Tentando de novo em 1 s');
  assert.equal(sondas().length, 1);
  await corre(1000);
  e = await estado();
  assert.equal(e.espera, 'Tentando…');
  assert.equal(e.semRede, true, 'the offline look stays during a retry');
  await ate(() => sondas().length === 2, 'the second probe');

  // That one hangs too: offline again after 6000 ms, countdown restarts at 3.
  await corre(6000);
  await ate(async () => (await estado()).espera === 'Tentando de novo em 3 s', 'the second offline state');
  await corre(1000);
  assert.equal((await estado()).espera, 'Tentando de novo em 2 s');

  // "Tentar agora" during the countdown: probes at once and stops the countdown.
  await page.locator('#tentar').click();
  await ate(() => sondas().length === 3, 'the retry probe');
  assert.equal((await estado()).espera, 'Tentando…');
  await corre(2500); // the countdown would have probed by now
  e = await estado();
  assert.equal(e.espera, 'Tentando…');
  assert.equal(e.semRede, true);
  assert.equal(e.sondas.length, 3, 'no probe from a stopped countdown');

  // A second press replaces the pending probe; the replaced one fails silently.
  await page.locator('#tentar').click();
  await ate(() => sondas().length === 4 && sondas()[2].fechado, 'the replacing probe and the abort');
  await ate(async () => (await sondasNaPagina())[2] === 'falhou:AbortError', 'the replaced probe to fail');
  await corre(3000);
  e = await estado();
  assert.equal(e.espera, 'Tentando…', 'the replaced probe started no countdown');
  assert.equal(e.sondas.length, 4);

  // The service answers the pending probe late (long after 1500 ms): the fade
  // starts at once, and the tips stop: the answer comes 100 ms before the next
  // tip change is due, which then falls inside the 260 ms before the navigation.
  await corre(2500 - (relogio % 2500) - 100);
  const dicaAntes = await page.locator('#dica').innerHTML();
  sondas()[3].solta(200);
  servico.modo = 'responde';
  await ate(async () => (await sondasNaPagina())[3] === 'ok', 'the late answer');
  await corre(0);
  e = await estado();
  assert.equal(e.semRede, false);
  assert.equal(e.out, true, 'fade at once after a late answer');
  await corre(259);
  assert.equal(navegacoes().length, 0);
  assert.equal(await page.locator('#dica').innerHTML(), dicaAntes, 'tips frozen while leaving');
  assert.equal(await noDocumento(() => document.getElementById('dicas').classList.contains('troca')), false);
  const navegou = page.waitForURL(alvo);
  await corre(1);
  await navegou;
  assert.deepEqual(errosDaPagina, []);
});

test('a refusing service: offline at once with the offline look; the "online" event probes again and the countdown restarts', async () => {
  await abre({ url: `http://127.0.0.1:${portaRecusada}/` });
  await ate(async () => (await estado()).semRede, 'the offline state');
  let e = await estado();
  assert.deepEqual(e.sondas, ['falhou:TypeError']);
  assert.equal(e.espera, 'Tentando de novo em 3 s');

  const look = await noDocumento(() => {
    const cs = (sel) => getComputedStyle(document.querySelector(sel));
    return {
      orbita: cs('.orbita').animationName,
      marca: cs('.marca').animationName,
      ponto: cs('.ponto').animationName,
      arco: cs('.arco').stroke,
      traco: cs('.arco').strokeDasharray,
      corMarca: cs('.marca').color,
      corPonto: cs('.ponto').fill,
    };
  });
  assert.deepEqual(look, {
    orbita: 'none', marca: 'none', ponto: 'none',
    arco: 'rgb(82, 82, 91)', traco: '0px, 400px',
    corMarca: 'rgb(113, 113, 122)', corPonto: 'rgb(82, 82, 91)',
  });

  await page.clock.runFor(1000);
  assert.equal((await estado()).espera, 'Tentando de novo em 2 s');
  await noDocumento(() => window.dispatchEvent(new Event('online')));
  await ate(async () => (await sondasNaPagina()).length === 2 && (await sondasNaPagina())[1] !== 'pendente',
    'the probe started by "online"');
  e = await estado();
  assert.equal(e.espera, 'Tentando de novo em 3 s', 'countdown restarts after the failed retry');
  await page.clock.runFor(3000);
  await ate(async () => (await sondasNaPagina()).length === 3, 'the countdown probe');
  assert.deepEqual(errosDaPagina.filter((t) => !/ERR_CONNECTION_REFUSED/.test(t)), []);
});

test('without a base URL, with an empty one or with #manual the page never probes, never goes offline, and the tips rotate in order', async () => {
  for (const caso of [{ url: undefined }, { url: '' }, { url: servicoUrl('/'), hash: '#manual' }]) {
    // random 0.99 -> the first tip is the seventh, after it comes the first.
    await abre({ ...caso, random: 0.99 });
    const vistas = [await page.locator('#dica').innerHTML()];
    const troca = () => noDocumento(() => document.getElementById('dicas').classList.contains('troca'));
    for (let i = 0; i < 7; i += 1) {
      await page.clock.runFor(i === 0 ? 2500 : 2200); // the tip period is 2500 ms
      assert.equal(await troca(), true, 'fade-out every 2500 ms');
      await page.clock.runFor(299);
      assert.equal(await troca(), true);
      assert.equal(await page.locator('#dica').innerHTML(), vistas.at(-1), 'the tip changes only after the fade');
      await page.clock.runFor(1);
      assert.equal(await troca(), false, 'the next tip 300 ms later');
      vistas.push(await page.locator('#dica').innerHTML());
    }
    assert.deepEqual(vistas, [DICAS[6], ...DICAS], `tips for ${JSON.stringify(caso)}`);
    await page.clock.runFor(20000);
    const e = await estado();
    assert.deepEqual(e.sondas, [], 'no probe');
    assert.equal(e.semRede, false);
    assert.equal(e.offline, 'none');
    assert.equal(e.out, false);
    assert.equal(e.href, pageUrl(caso.hash ?? ''));
    assert.equal(sondas().length, 0);
    assert.equal(await page.locator('#versao').textContent(), 'v0.2.7', 'the version label still works');
    assert.deepEqual(errosDaPagina, []);
    await context.close();
  }
  context = undefined;
});

test('title bar and help links use the shell API; version label; texts and structure', async () => {
  await abre({ url: servicoUrl('/'), hash: '#manual' });
  await ate(async () => (await page.locator('#versao').textContent()) === 'v0.2.7', 'the version label');

  await page.locator('button[data-acao="min"]').click();
  await page.locator('button[data-acao="max"]').click();
  await page.locator('button[data-acao="fechar"]').click();
  await page.getByText('Falar com o suporte').click();
  await page.getByText('Central de ajuda').click();
  const ops = (await chamadas()).filter((c) => c.nome !== 'getCurrent' && c.nome !== 'getVersion');
  assert.deepEqual(ops, [
    { nome: 'minimize', args: [] },
    { nome: 'toggleMaximize', args: [] },
    { nome: 'close', args: [] },
    { nome: 'invoke', args: ['desktop_open_external', { url: 'https://velmor.app/ajuda/suporte' }] },
    { nome: 'invoke', args: ['desktop_open_external', { url: 'https://velmor.app/ajuda' }] },
  ]);
  // The API is looked up once: one window handle for all the buttons.
  assert.equal((await chamadas()).filter((c) => c.nome === 'getCurrent').length, 1);
  assert.equal(page.url(), pageUrl('#manual'), 'links never navigate the window');

  const doc = await noDocumento(() => {
    const q = (s) => document.querySelector(s);
    const bar = q('header#bar');
    return {
      lang: document.documentElement.lang,
      title: document.title,
      charset: document.characterSet,
      viewport: q('meta[name="viewport"]').content,
      scripts: document.scripts.length,
      scriptNoFim: document.body.lastElementChild.tagName,
      externos: [...document.querySelectorAll('[src],link[href],a[href]')].length,
      dragBar: bar.getAttribute('data-shell-drag-region'),
      dragSpacer: q('.drag').getAttribute('data-shell-drag-region'),
      barAltura: bar.getBoundingClientRect().height,
      barFundo: getComputedStyle(bar).backgroundColor,
      fundo: getComputedStyle(document.body).backgroundColor,
      botoes: [...bar.querySelectorAll('button')].map((b) => [b.type, b.dataset.acao, b.getAttribute('aria-label'), b.getBoundingClientRect().width]),
      marca: [q('svg.marca').getAttribute('viewBox'), q('svg.marca').getAttribute('aria-label'), q('.ponto').getAttribute('cx'), q('.ponto').getAttribute('cy'), q('.ponto').getAttribute('r')],
      titulo: q('#dicas h2').textContent,
      rodape: q('#ajuda').firstChild.textContent.trim(),
      links: [...document.querySelectorAll('#ajuda a')].map((a) => [a.textContent.trim(), a.dataset.link, a.hasAttribute('href')]),
      marcaBarra: q('.brand').textContent.trim(),
      espera: q('#espera').textContent,
      offlineRole: q('#offline').getAttribute('role'),
      dicasLive: q('#dicas').getAttribute('aria-live'),
    };
  });
  assert.deepEqual(doc, {
    lang: 'pt-BR', title: 'Velmor', charset: 'UTF-8',
    viewport: 'width=device-width, initial-scale=1',
    scripts: 1, scriptNoFim: 'SCRIPT', externos: 0,
    dragBar: '', dragSpacer: '',
    barAltura: 36, barFundo: 'rgb(9, 9, 11)', fundo: 'rgb(9, 9, 11)',
    botoes: [['button', 'min', 'Minimizar', 46], ['button', 'max', 'Maximizar', 46], ['button', 'fechar', 'Fechar', 46]],
    marca: ['12 14 49 34', 'Velmor', '54', '41', '4.3'],
    titulo: 'Você sabia?',
    rodape: 'Problemas para conectar? Fale com a gente!',
    links: [['Falar com o suporte', 'https://velmor.app/ajuda/suporte', false], ['Central de ajuda', 'https://velmor.app/ajuda', false]],
    marcaBarra: 'Velmor',
    espera: 'Tentando de novo…',
    offlineRole: 'status',
    dicasLive: 'polite',
  });
  // The tip's fade-out and the column's fade-out are real 0.3 s / 0.28 s
  // transitions (a held fill of the fade-in animation would make the tip jump).
  const transicoes = await noDocumento(() => {
    const dur = (el, cls) => {
      el.getAnimations().forEach((a) => a.finish());
      getComputedStyle(el).opacity;
      el.classList.add(cls);
      getComputedStyle(el).opacity;
      const t = el.getAnimations().filter((a) => a.transitionProperty).map((a) => [a.transitionProperty, a.effect.getTiming().duration]);
      el.classList.remove(cls);
      return t.sort();
    };
    return { dicas: dur(document.getElementById('dicas'), 'troca'), main: dur(document.getElementById('main'), 'out') };
  });
  assert.deepEqual(transicoes, { dicas: [['opacity', 300]], main: [['opacity', 280], ['transform', 280]] });

  // The page loads nothing but itself.
  assert.deepEqual(pedidosDaPagina, [pageUrl()]);
  assert.deepEqual(errosDaPagina, []);
});

test('a failing invoke is ignored (no window.open fallback); without the API, or with a partial one, the links use window.open and nothing breaks', async () => {
  await abre({ url: '', invokeFalha: true });
  await page.getByText('Central de ajuda').click();
  await ate(async () => (await chamadas()).some((c) => c.nome === 'invoke'), 'the invoke');
  assert.equal((await chamadas()).filter((c) => c.nome === 'open').length, 0);
  assert.deepEqual(errosDaPagina, [], 'the failure is swallowed');
  await context.close();

  for (const shell of [null, 'parcial']) {
    await abre({ url: '', shell });
    for (const acao of ['min', 'max', 'fechar']) await page.locator(`button[data-acao="${acao}"]`).click();
    await page.getByText('Falar com o suporte').click();
    await page.getByText('Central de ajuda').click();
    assert.deepEqual(await chamadas(), [
      { nome: 'open', args: ['https://velmor.app/ajuda/suporte', '_blank', 'noopener'] },
      { nome: 'open', args: ['https://velmor.app/ajuda', '_blank', 'noopener'] },
    ], `shell ${shell}`);
    assert.equal(await page.locator('#versao').textContent(), '', 'version label stays empty');
    assert.deepEqual(errosDaPagina, [], `shell ${shell}`);
    await context.close();
  }
  context = undefined;
});

test('without the API probing and leaving still work', async () => {
  const alvo = servicoUrl('/sem-api');
  await abre({ url: alvo, shell: null });
  await ate(async () => (await sondasNaPagina())[0] === 'ok', 'the probe');
  await page.clock.runFor(1500);
  assert.equal((await estado()).out, true);
  const navegou = page.waitForURL(alvo);
  await page.clock.runFor(260);
  await navegou;
});

test('reduced motion: every animation lasts 0.01 ms and runs once', async () => {
  await abre({ url: '', reduce: true });
  const anims = await noDocumento(() => ['#logo', '.orbita', '.marca', '.ponto', '#dicas', '#ajuda'].map((s) => {
    const cs = getComputedStyle(document.querySelector(s));
    return [s, cs.animationName, cs.animationDuration, cs.animationIterationCount];
  }));
  for (const [sel, nome, dur, n] of anims) {
    assert.notEqual(nome, 'none', sel);
    assert.equal(n, '1', sel);
    assert.ok(parseFloat(dur) <= 0.00001 + 1e-12, `${sel} lasts ${dur}`);
  }
  const normal = await browser.newContext({ reducedMotion: 'no-preference' });
  const p2 = await normal.newPage();
  await p2.goto(pageUrl());
  const giro = await p2.evaluate(() => {
    const cs = getComputedStyle(document.querySelector('.orbita'));
    return [cs.animationName, cs.animationDuration, cs.animationIterationCount, cs.animationTimingFunction];
  });
  assert.deepEqual(giro, ['gira', '1.5s', 'infinite', 'linear']);
  await normal.close();
});
