// The studio page: the shader list, the module's open page drawn from its record, and
// the preview. Every value goes to the server, which hands it to the module's page; the
// page's flow (which page follows, what a value means) stays the module's.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const $ = (id) => document.getElementById(id);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const withToken = (path) => path + (path.includes('?') ? '&' : '?') + 'token=' + encodeURIComponent(token);
const charWidth = 8;  // the host's layout model: 8 pixels per label character

async function api(path, body) {
  const options = { headers: { 'X-Studio-Token': token } };
  if (body !== undefined) {
    options.method = 'POST';
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  const r = await fetch(path, options);
  const j = await r.json().catch(() => ({ error: 'the studio answered ' + r.status }));
  if (!r.ok) throw new Error(j.error || 'the studio answered ' + r.status);
  return j;
}

let state = { revision: 0 };
let shaders = null;
let pageKey = null;
// When the preview asked for by the last change is on screen: milliseconds from the change.
const timing = { awaiting: 0, since: 0, last: null, history: [] };
window.studio = { timing, get state() { return state; }, shown: null, stages: { coarse: 0, full: 0 } };

function setStatus(text) { $('status').textContent = text; }

function showMessage(text) {
  const m = $('message');
  m.textContent = text || '';
  m.hidden = !text;
}

// `since`: when the person made the change (the request was sent).
function changed(answer, since = performance.now()) {
  if (answer && answer.preview_request) {
    timing.awaiting = answer.preview_request;
    timing.since = since;
  }
  return answer;
}

// ---- the module's page ----

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

function numberField(value, width, step) {
  const f = element('input');
  f.type = 'number';
  f.step = step;
  f.style.width = width + 'px';
  f.value = value === null || value === undefined ? '' : String(value);
  return f;
}

// A value typed into a field, or undefined (the field is marked) when it is no number of that kind.
function readNumber(field, whole, lo, hi) {
  const text = field.value.trim();
  const v = Number(text);
  const ok = text !== '' && Number.isFinite(v) && (!whole || Number.isInteger(v)) &&
    (lo === undefined || v >= lo) && (hi === undefined || v <= hi);
  field.classList.toggle('bad', !ok);
  return ok ? v : undefined;
}

function send(c, value) {
  const since = performance.now();
  api('/api/set', { index: c.index, value }).then((a) => changed(a, since)).catch((e) => showMessage(e.message));
}

const hex2 = (n) => n.toString(16).padStart(2, '0');

function controlElement(c) {
  const d = element('div', 'ctl');
  d.style.left = c.x + 'px';
  d.style.top = c.y + 'px';
  d.style.width = c.width + 'px';
  d.style.height = c.height + 'px';
  d.dataset.index = c.index;
  d.dataset.kind = c.kind;
  d.dataset.label = c.label;
  const labelWidth = c.label.length * charWidth;
  const field = Math.max(0, c.width - labelWidth);
  const label = element('span', 'lbl', c.label);
  label.style.width = labelWidth + 'px';
  switch (c.kind) {
    case 'BoolControl': {
      const box = element('input');
      box.type = 'checkbox';
      box.checked = c.value !== 0;
      box.setAttribute('aria-label', c.label);
      box.addEventListener('change', () => send(c, box.checked));
      d.append(box, label);
      break;
    }
    case 'NumControl':
    case 'FloatControl': {
      const whole = c.kind === 'NumControl';
      const f = numberField(c.value, field, whole ? '1' : 'any');
      f.setAttribute('aria-label', c.label);
      f.addEventListener('change', () => {
        const v = readNumber(f, whole, whole ? -2147483648 : undefined, whole ? 2147483647 : undefined);
        if (v !== undefined) send(c, v);
      });
      d.append(label, f);
      break;
    }
    case 'FVecControl': {
      const fs = [0, 1, 2].map((k) => numberField(c.value[k], Math.floor(field / 3), 'any'));
      fs.forEach((f, k) => {
        f.setAttribute('aria-label', c.label + ' ' + 'XYZ'[k]);
        f.addEventListener('change', () => {
          const v = fs.map((g) => readNumber(g, false));
          if (!v.includes(undefined)) send(c, v);
        });
      });
      d.append(label, ...fs);
      break;
    }
    case 'RGBControl': {
      const picker = element('input');
      picker.type = 'color';
      picker.setAttribute('aria-label', c.label + ' picker');
      const fs = [0, 1, 2].map((k) => numberField(c.value[k], Math.floor((field - 24) / 3), '1'));
      for (const f of fs) f.classList.add('rgb');
      const showPicker = () => {
        const v = fs.map((g) => readNumber(g, true, 0, 255));
        if (!v.includes(undefined)) picker.value = '#' + v.map(hex2).join('');
        return v;
      };
      showPicker();
      fs.forEach((f, k) => {
        f.min = 0;
        f.max = 255;
        f.setAttribute('aria-label', c.label + ' ' + ['red', 'green', 'blue'][k]);
        f.addEventListener('change', () => {
          const v = showPicker();
          if (!v.includes(undefined)) send(c, v);
        });
      });
      picker.addEventListener('input', () => {
        const v = [1, 3, 5].map((i) => parseInt(picker.value.slice(i, i + 2), 16));
        fs.forEach((f, k) => { f.value = String(v[k]); f.classList.remove('bad'); });
        send(c, v);
      });
      d.append(label, picker, ...fs);
      break;
    }
    case 'ChoiceControl': {
      const items = element('div', c.layout === 1 ? 'items vertical' : 'items');
      items.setAttribute('role', 'radiogroup');
      items.setAttribute('aria-label', c.label);
      c.items.forEach((text, i) => {
        const l = element('label');
        l.style.width = (text.length * charWidth + 16) + 'px';
        const r = element('input');
        r.type = 'radio';
        r.name = 'choice-' + c.index;
        r.value = String(i);
        r.checked = c.value === i;
        r.addEventListener('change', () => { if (r.checked) send(c, i); });
        l.append(r, document.createTextNode(text));
        items.append(l);
      });
      d.append(label, items);
      break;
    }
    case 'SliderControl':
    case 'MiniSliderControl': {
      const s = element('input');
      s.type = 'range';
      s.min = c.range[0];
      s.max = c.range[1];
      s.step = 1;
      s.value = c.value;
      s.style.width = Math.max(0, field - 40) + 'px';
      s.setAttribute('aria-label', c.label);
      const shown = element('span', 'slider-value', String(c.value));
      s.addEventListener('input', () => {
        shown.textContent = s.value;
        send(c, Number(s.value));
      });
      d.append(label, s, shown);
      break;
    }
    default: {  // InfoControl: the line of text the module set
      d.classList.add('info');
      d.append(label, element('span', '', typeof c.value === 'string' ? c.value : ''));
    }
  }
  return d;
}

function pageElement(page) {
  const dialog = element('div', 'dialog');
  dialog.setAttribute('role', 'dialog');
  dialog.setAttribute('aria-label', page.title);
  dialog.append(element('div', 'title', page.title));
  const body = element('div', 'body');
  body.style.width = page.width + 'px';
  body.style.height = page.height + 'px';
  for (const c of page.controls) body.append(controlElement(c));
  const buttons = element('div', 'buttons');
  const ok = element('button', '', 'OK');
  const cancel = element('button', '', 'Cancel');
  const answer = (a) => {
    ok.disabled = cancel.disabled = true;
    api('/api/answer', { answer: a }).then((s) => applyState(changed(s))).catch((e) => showMessage(e.message));
  };
  ok.addEventListener('click', () => answer('ok'));
  cancel.addEventListener('click', () => answer('cancel'));
  buttons.append(ok, cancel);
  dialog.append(body, buttons);
  return dialog;
}

// ---- the studio's state ----

function applyState(s) {
  if (s.revision < state.revision && s.shader === state.shader) return;
  const panelEnded = state.editing && !s.editing;
  state = s;
  // The panel may have set the shader moving (a velocity) or still.
  if (panelEnded) showTimeControls().catch(() => {});
  showMessage(s.message);
  const key = s.page ? s.shader + '/' + s.page_number : null;
  if (key !== pageKey) {
    pageKey = key;
    const host = $('page-host');
    host.replaceChildren(s.page ? pageElement(s.page)
      : element('p', 'note', s.has_panel ? "Press Edit to open the shader's settings panel." : 'This shader has no settings panel.'));
  }
  $('edit').disabled = s.editing || !s.has_panel;
  const canSave = shaders && shaders.save_path && s.shader === shaders.save_shader;
  $('save').disabled = s.editing || !canSave;
  $('save-note').textContent = !shaders ? '' : canSave ? 'Save writes ' + shaders.save_path
    : shaders.save_path ? 'Save writes ' + shaders.save_path + ' for ' + shaders.save_shader + ' only.'
    : 'Start with --settings FILE or --out FILE to save; the download holds the settings.';
  if (!opening) for (const r of document.querySelectorAll('#shader-list input')) r.checked = r.value === s.shader;
  $('download-settings').href = withToken('/api/settings.txt');
}

async function stateLoop() {
  for (;;) {
    try {
      applyState(await api('/api/state?after=' + state.revision));
      setStatus('');
    } catch (e) {
      setStatus('the studio does not answer: ' + e.message);
      await sleep(1000);
    }
  }
}

async function previewLoop() {
  let seq = 0;
  for (;;) {
    try {
      const r = await api('/api/preview?after=' + seq);
      if (r.seq <= seq) continue;
      seq = r.seq;
      if (r.message) {
        $('preview-info').textContent = r.message;
        continue;
      }
      const png = await fetch(withToken('/api/preview.png'));
      const url = URL.createObjectURL(await png.blob());
      const img = $('preview-image');
      const old = img.src;
      img.src = url;
      await img.decode().catch(() => {});
      if (old.startsWith('blob:')) URL.revokeObjectURL(old);
      if (r.stage === 'full' && timing.since && r.request >= timing.awaiting) {
        timing.last = performance.now() - timing.since;
        timing.history.push({ shader: state.shader, ms: timing.last, render_ms: r.milliseconds });
        timing.since = 0;
      }
      window.studio.shown = r;
      window.studio.stages[r.stage] += 1;
      $('preview-info').textContent = r.stage + ' ' + r.width + ' × ' + r.height + ', rendered in ' +
        r.milliseconds.toFixed(1) + ' ms';
    } catch (e) {
      await sleep(1000);
    }
  }
}

// ---- the view ----

function currentView() {
  return {
    scene: $('scene').value,
    size: Number($('size').value),
    samples: Number($('samples').value),
    time: Number($('time').value),
  };
}

function sendView() {
  $('time-value').textContent = Number($('time').value).toFixed(2);
  api('/api/view', currentView()).then(changed).catch((e) => showMessage(e.message));
}

async function fillScenes() {
  const scene = $('scene');
  const was = scene.value;
  const options = [['', "The shader's scene"], ['sphere', 'Sphere'], ['plane', 'Plane'], ['cube', 'Cube'],
    ['cylinder', 'Cylinder'], ['ground', 'Ground'], ['flat', 'Flat pattern']];
  const maps = $('download-maps');
  maps.replaceChildren();
  try {
    for (const file of (await api('/api/maps')).maps) {
      options.push([file, 'Map ' + file]);
      const a = element('a', '', file);
      a.href = withToken('/api/map?file=' + encodeURIComponent(file));
      a.download = file;
      maps.append(a, ' ');
    }
  } catch (e) {
    maps.textContent = e.message;
  }
  scene.replaceChildren(...options.map(([v, t]) => { const o = element('option', '', t); o.value = v; return o; }));
  scene.value = options.some(([v]) => v === was) ? was : '';
  if (scene.value !== was) sendView();
}

let playing = null;
function togglePlay() {
  if (playing) {
    clearInterval(playing);
    playing = null;
    $('play').textContent = 'Play';
    return;
  }
  $('play').textContent = 'Stop';
  playing = setInterval(() => {
    const t = $('time');
    t.value = String(Number(t.value) + Number(t.step) >= Number(t.max) ? 0 : Number(t.value) + Number(t.step) * 2);
    sendView();
  }, 80);
}

let opening = null;  // the shader being opened: the list shows the choice, not the state before it
async function openShader(name) {
  opening = name;
  try {
    applyState(changed(await api('/api/open', { shader: name })));
    await showTimeControls();
    await fillScenes();
  } catch (e) {
    showMessage(e.message);
  } finally {
    opening = null;
  }
}

async function showTimeControls() {
  const info = await api('/api/shaders');
  $('time-controls').hidden = !info.animated;
  if (!info.animated && playing) togglePlay();
}

async function start() {
  shaders = await api('/api/shaders');
  const list = $('shader-list');
  for (const name of shaders.shaders) {
    const li = element('li');
    const l = element('label');
    const r = element('input');
    r.type = 'radio';
    r.name = 'shader';
    r.value = name;
    r.checked = name === shaders.shader;
    r.addEventListener('change', () => { if (r.checked) openShader(name); });
    l.append(r, ' ' + name);
    li.append(l);
    list.append(li);
  }
  const v = shaders.view;
  $('size').value = String(v.size);
  $('samples').value = String(v.samples);
  $('time').value = String(v.time);
  $('time-controls').hidden = !shaders.animated;
  $('download-preview').href = withToken('/api/preview.png?download=1');
  $('edit').addEventListener('click', () => {
    api('/api/edit', {}).then((s) => applyState(changed(s))).catch((e) => showMessage(e.message));
  });
  $('save').addEventListener('click', () => {
    api('/api/save', {}).then((r) => setStatus('saved ' + r.saved)).catch((e) => showMessage(e.message));
  });
  for (const id of ['scene', 'size', 'samples']) $(id).addEventListener('change', sendView);
  $('time').addEventListener('input', sendView);
  $('play').addEventListener('click', togglePlay);
  window.addEventListener('pagehide', () => {
    if (state.page) navigator.sendBeacon(withToken('/api/leave'));
  });
  await fillScenes();
  stateLoop();
  previewLoop();
}

start().catch((e) => setStatus('the studio could not start: ' + e.message));
