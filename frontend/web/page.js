'use strict';
// The page around the program's screen: the answers as fields, the options,
// the link that repeats a run, what the program tells and the files it
// wrote. The canvas shows exactly what the program shows; everything typed
// into the program goes in as keys, the way a link's answers go in.
(function () {
  const canvas = document.getElementById('screen');
  const params = new URLSearchParams(location.search);
  const events = [];

  // The six answers in the order the program asks for them.
  const questions = ['rings', 'stars', 'mass-ratio', 'position', 'velocity', 'steps'];
  // The program's options the page offers, one line each: a switch is a
  // checkbox and "&name" in a link; a value is a field and "&name=value".
  const options = [
    {name: 'hold', kind: 'switch', label: 'Hold the last picture', hint: 'After the last step, keep the final frame until a key; the replay keys and the slider show any step again.'},
    {name: 'again', kind: 'switch', label: 'Run again', hint: 'Held after the run ends, by its last step or a key; Enter then asks the six questions again with the last answers typed in.'},
    {name: 'record', kind: 'switch', label: 'Record a GIF too', hint: 'Beside the movie, the run as an animated GIF in the screen\'s own 16 colours, one frame a step.'},
    {name: 'views', kind: 'value', label: 'Views (left,right)', hint: 'Each panel a plane (xy, xz, yz) or an eye at azimuth/elevation in degrees, such as xy,30/20; empty: xy,xz.'},
    {name: 'zoom', kind: 'value', label: 'Zoom', hint: 'Magnifies the panels about the centre of mass, 0.125 to 64; empty: 1.'},
    {name: 'substeps', kind: 'value', label: 'Substeps', hint: 'Each step taken as this many shorter ones, a power of two from 1 to 64, for numbers that have converged; one frame a step still; empty: 1.'},
    {name: 'colour', kind: 'value', label: 'Star colours', hint: 'single, ring (the ring each star started in) or fate (bound, captured, bound to the pair, escaping), with a key; empty: single.'},
  ];

  const fieldset = document.getElementById('options');
  for (const option of options) {
    const row = document.createElement('div');
    row.className = option.kind === 'switch' ? 'field switch' : 'field';
    const input = document.createElement('input');
    input.id = input.name = option.name;
    if (option.kind === 'switch') input.type = 'checkbox';
    else input.autocomplete = 'off';
    const label = document.createElement('label');
    label.htmlFor = option.name;
    label.textContent = option.label;
    const hint = document.createElement('p');
    hint.className = 'hint';
    hint.id = option.name + '-hint';
    hint.textContent = option.hint;
    input.setAttribute('aria-describedby', hint.id);
    if (option.kind === 'switch') row.append(input, label, hint);
    else row.append(label, input, hint);
    fieldset.append(row);
  }
  const field = name => document.getElementsByName(name)[0];

  // --- the link: answers and options, both ways
  function queryOf(answers, chosen) {
    let query = answers !== null ? 'answers=' + answers.map(a => encodeURIComponent(a).replace(/%2C/g, ',').replace(/%3B/g, ';')).join(';') : '';
    for (const option of options) {
      const value = chosen[option.name];
      if (option.kind === 'switch' ? value : value !== '') {
        query += (query ? '&' : '') + option.name + (option.kind === 'switch' ? '' : '=' + encodeURIComponent(value));
      }
    }
    return query;
  }
  function chosenFromFields() {
    const chosen = {};
    for (const option of options) chosen[option.name] = option.kind === 'switch' ? field(option.name).checked : field(option.name).value.trim();
    return chosen;
  }
  function chosenFromLink() {
    const chosen = {};
    for (const option of options) chosen[option.name] = option.kind === 'switch' ? params.has(option.name) : (params.get(option.name) || '');
    return chosen;
  }
  function argumentsOf(chosen) {
    const args = [];
    for (const option of options) {
      const value = chosen[option.name];
      if (option.kind === 'switch' && value) args.push('--' + option.name);
      if (option.kind !== 'switch' && value !== '') args.push('--' + option.name, value);
    }
    return args;
  }
  function fill(answers, chosen) {
    if (answers) questions.forEach((name, i) => { field(name).value = answers[i] !== undefined ? answers[i] : ''; });
    if (chosen) {
      for (const option of options) {
        if (option.kind === 'switch') field(option.name).checked = chosen[option.name];
        else field(option.name).value = chosen[option.name];
      }
    }
  }
  const share = document.getElementById('share');
  function showLink(answers, chosen) {
    const query = queryOf(answers, chosen);
    share.href = location.pathname + (query ? '?' + query : '');
    history.replaceState(null, '', share.href);
  }

  const linkAnswers = params.get('answers') !== null ? params.get('answers').split(';') : null;
  const started = chosenFromLink();
  if (location.search === '') {
    // A first visit: the fields offer the Whirlpool sample, its last picture held.
    fill(['20', '60', '0.25', '-30,30,0', '0,-0.34,0.34', '300'], {...started, hold: true});
  } else {
    fill(linkAnswers, started);
  }
  showLink(linkAnswers, started);

  // --- the canvas: the largest whole scale that fits beside the rest of
  // the page, below one the whole picture reduced
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const wide = innerWidth >= 1100;
    const room = document.documentElement.clientWidth - (wide ? 460 : 24);
    const across = room * ratio / 640, down = (innerHeight - 24) * ratio / 480;
    const fits = wide ? Math.min(across, down) : across;
    const factor = fits >= 1 ? Math.floor(fits) : fits;
    canvas.style.width = (640 * factor / ratio) + 'px';
    canvas.style.height = (480 * factor / ratio) + 'px';
    // What the program tells wraps at the screen's width, beside it.
    canvas.parentElement.style.maxWidth = wide ? canvas.style.width : '';
  }
  addEventListener('resize', fit);
  fit();

  // --- keys for the program
  let keyed = false;  // a key has gone to the program
  function push(event) {
    keyed = true;
    events.push(event);
    if (Module.torvanWake) Module.torvanWake();
  }

  // Print Screen goes to the keyboard's firmware, which prints the screen as
  // the window does; some systems report only the key's release, some both.
  let printed = 0;
  function print_screen() {
    const now = Date.now();
    if (now - printed < 500) return;
    printed = now;
    push({code: 'PrintScreen', text: ''});
  }

  // --- the pointer on the screen: a mouse or a finger drags, the wheel or a
  // two-finger pinch zooms, a double click restores; the program takes the
  // events as picture pixels (Module.torvanPointer) and decides what they ask.
  const pointerQueue = [];
  const touching = new Map();
  let pinchFrom = 0;
  const pictureAt = (x, y) => {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((x - r.left) * 640 / r.width), Math.floor((y - r.top) * 480 / r.height)];
  };
  const pointer = (kind, [x, y], n = 0) => {
    pointerQueue.push([kind, x, y, n]);
    if (Module.torvanWake) Module.torvanWake();
  };
  const fingers = () => [...touching.values()];
  const spread = () => { const [a, b] = fingers(); return Math.hypot(a.x - b.x, a.y - b.y); };
  const between = () => { const [a, b] = fingers(); return pictureAt((a.x + b.x) / 2, (a.y + b.y) / 2); };
  canvas.addEventListener('pointerdown', e => {
    if (e.button !== 0) return;
    touching.set(e.pointerId, {x: e.clientX, y: e.clientY});
    canvas.setPointerCapture(e.pointerId);
    if (touching.size === 1) {
      pointer(0, pictureAt(e.clientX, e.clientY));
    } else if (touching.size === 2) {
      // A second finger ends the drag and begins a pinch.
      pointer(2, [0, 0]);
      pinchFrom = spread();
    }
  });
  canvas.addEventListener('pointermove', e => {
    if (!touching.has(e.pointerId)) return;
    touching.set(e.pointerId, {x: e.clientX, y: e.clientY});
    if (touching.size === 1) {
      pointer(1, pictureAt(e.clientX, e.clientY));
    } else if (touching.size === 2 && pinchFrom > 0) {
      // A quarter wider or narrower is one notch of the wheel.
      const ratio = spread() / pinchFrom;
      if (ratio >= 1.25 || ratio <= 0.8) {
        pointer(3, between(), ratio > 1 ? 1 : -1);
        pinchFrom = spread();
      }
    }
  });
  const lifted = e => {
    if (!touching.delete(e.pointerId)) return;
    pinchFrom = 0;
    pointer(2, [0, 0]);
  };
  canvas.addEventListener('pointerup', lifted);
  canvas.addEventListener('pointercancel', lifted);
  canvas.addEventListener('dblclick', e => pointer(0, pictureAt(e.clientX, e.clientY), 1));
  canvas.addEventListener('wheel', e => {
    if (e.deltaY === 0) return;
    e.preventDefault();
    pointer(3, pictureAt(e.clientX, e.clientY), e.deltaY < 0 ? 1 : -1);
  }, {passive: false});

  // Only the focused screen takes keys, so that the fields can be typed in.
  canvas.addEventListener('keydown', e => {
    if (!Module.torvanAudio && window.AudioContext) Module.torvanAudio = new AudioContext();
    if (e.code === 'PrintScreen') {
      print_screen();
      e.preventDefault();
      return;
    }
    // F12 is the print key here as in the window (the desktop may take
    // Print Screen); while the screen has the keyboard the browser's tools
    // do not open on it.
    if (e.code === 'F12' && !e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey) {
      push({code: 'F12', text: ''});
      e.preventDefault();
      return;
    }
    // Shift+Tab is the way out of the screen for the keyboard; the program refuses it anyway.
    if (e.key === 'Tab' && e.shiftKey) return;
    const text = !e.ctrlKey && !e.altKey && !e.metaKey && [...e.key].length === 1 ? e.key : '';
    push({code: e.code, text: text, shift: e.shiftKey, ctrl: e.ctrlKey, alt: e.altKey});
    // The program has the keyboard; the browser keeps only its own shortcuts
    // that no page may take.
    if (!e.metaKey) e.preventDefault();
  });
  addEventListener('keyup', e => {
    if (e.code === 'PrintScreen') print_screen();
  });

  // The answers typed as a person would, 30 characters a second.
  let typed = null;  // the answers the page typed for this run
  function type(answers) {
    typed = answers;
    const keys = [];
    for (const answer of answers) {
      for (const c of answer) keys.push({code: '', text: c});
      keys.push({code: 'Enter', text: ''});
    }
    let next = 0;
    const timer = setInterval(() => {
      if (next < keys.length) push(keys[next++]);
      else clearInterval(timer);
    }, 1000 / 30);
  }
  if (linkAnswers !== null) type(linkAnswers);

  // Run: the answers typed into this program while it has had no key and
  // has the chosen options; otherwise into a new start of the page.
  document.getElementById('answers-form').addEventListener('submit', e => {
    e.preventDefault();
    const answers = questions.map(name => field(name).value.trim());
    const chosen = chosenFromFields();
    const query = queryOf(answers, chosen);
    if (!keyed && !ended && JSON.stringify(argumentsOf(chosen)) === JSON.stringify(Module.arguments)) {
      showLink(answers, chosen);
      type(answers);
      canvas.focus();
    } else {
      location.assign(location.pathname + '?' + query);
    }
  });

  // --- the held run's slider: a step asked for, which the program takes as it takes a key
  const replay = document.getElementById('replay');
  const heldStep = document.getElementById('held-step');
  heldStep.addEventListener('input', () => {
    Module.torvanHeldStep = Number(heldStep.value);
    if (Module.torvanWake) Module.torvanWake();
  });

  // --- what the program tells, and its files
  const status = document.getElementById('status');
  const told = document.getElementById('told');
  const statusOf = {
    'TORVAN': 'Type the answers on the screen, or fill in the fields and press Run.',
    'TORVAN - paused': 'Paused: the next key goes on.',
    'TORVAN - finished - press any key': 'Finished: the replay keys or the slider show any step again, and the picture and state shown can be saved; another key on the screen ends the program.',
    'TORVAN - ended': 'The program has ended. Run, or choose an encounter, to start again.',
  };
  let ended = false;
  let shownAnswers = linkAnswers;  // the answers of the run shown, for the link
  let movie = null;

  function offer(id, name, blob) {
    const link = document.getElementById(id);
    // A held run offers each step looked at in place of the one before.
    if (link.href.startsWith('blob:')) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.hidden = false;
    document.getElementById('saves').hidden = false;
  }

  function startMovie() {
    if (!window.MediaRecorder || !canvas.captureStream) return;
    try {
      const recorder = new MediaRecorder(canvas.captureStream(), {mimeType: 'video/webm'});
      const parts = [];
      recorder.ondataavailable = e => { if (e.data.size > 0) parts.push(e.data); };
      recorder.onstop = () => offer('save-webm', 'torvan.webm', new Blob(parts, {type: 'video/webm'}));
      recorder.start();
      movie = recorder;
    } catch (error) {
      movie = null;
    }
  }
  function stopMovie() {
    if (movie && movie.state !== 'inactive') movie.stop();
    movie = null;
  }

  // The GIF encoder (the npm registry's gifenc), loaded only for a run that
  // records; the program's recorder hands it the frames.
  const recording = chosenFromLink().record ? import('./gifenc.esm.js') : null;

  const files = {};
  window.Module = {
    canvas: canvas,
    arguments: argumentsOf(started),
    torvanEvents: events,
    torvanPointer: pointerQueue,
    torvanWake: null,
    torvanFiles: files,
    torvanPage: {
      title(title) {
        // A held run's title says which step is shown and what a key does next.
        if (statusOf[title]) status.textContent = statusOf[title];
        else if (/^TORVAN - (finished|step)/.test(title)) status.textContent = title.slice('TORVAN - '.length) + '.';
        if (title.startsWith('TORVAN - finished')) stopMovie();
      },
      held(step, lastStep) {
        replay.hidden = step < 0;
        if (step < 0) {
          // A step asked for too late for the held run is no key for what follows.
          Module.torvanHeldStep = null;
          return;
        }
        heldStep.max = String(lastStep);
        heldStep.value = String(step);
        heldStep.setAttribute('aria-valuetext', `step ${step} of ${lastStep}`);
      },
      tell(line) {
        const p = document.createElement('p');
        p.textContent = line;
        told.append(p);
      },
      viewShown(views, zoom) {
        // The link repeats the views and zoom last shown.
        field('views').value = views;
        field('zoom').value = zoom;
        showLink(shownAnswers, chosenFromFields());
      },
      runStarted(answers) {
        const ran = answers.split(';');
        // A run typed on the screen fills the fields; the page's own typing is already there.
        if (!typed) fill(ran, null);
        shownAnswers = typed || ran;
        showLink(shownAnswers, chosenFromFields());
        status.textContent = 'Running: any key on the screen ends the run.';
        startMovie();
      },
      offerFile(name, bytes, type) {
        files[name] = bytes.slice();
        const blob = new Blob([files[name]], {type: type});
        if (name.startsWith('torvan-')) {
          // A print of the screen is saved at once, as the key asks.
          const link = document.createElement('a');
          link.href = URL.createObjectURL(blob);
          link.download = name;
          link.click();
          setTimeout(() => URL.revokeObjectURL(link.href), 10000);
          return;
        }
        offer('save-' + name.slice(name.lastIndexOf('.') + 1), name, blob);
      },
      ended() {
        ended = true;
        stopMovie();
      },
    },
    print: line => console.log(line),
    printErr: line => console.error(line),
  };
  canvas.focus();

  // The program starts once what it needs is here: the recorder opens its
  // file, and so asks for the encoder, as the program starts.
  function start() {
    const script = document.createElement('script');
    script.src = 'torvan.js';
    document.body.append(script);
  }
  if (recording) {
    recording.then(m => { Module.torvanGifEncoder = m.GIFEncoder; }, () => {}).finally(start);
  } else {
    start();
  }
})();
