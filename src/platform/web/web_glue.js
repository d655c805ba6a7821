// web_glue.js - the page's half of the web backend (web.cpp, web_sound.cpp),
// put in front of the program's script (--pre-js).
//
// It draws the console's pictures on the canvas (640 x 400 pixels; the page,
// index.html, sizes it), queues the keys and the on-screen buttons' presses
// for the program as Windows virtual-key codes, makes the page full screen
// on ALT+ENTER or F11, hands screenshots over as downloads, and plays the
// soundtrack with Web Audio. The first key press, click or tap is the user
// gesture after which a browser lets sound play; a click or tap on the
// picture also counts as SPACE at the ready prompt. index.html downloads the
// program's files and reports every failure to start (VorpalinePage).
//
// VorpalineWeb.info is there for tests: the decoded track, the audio state.
var VorpalineWeb = (function () {
  'use strict';
  var inPage = typeof document !== 'undefined';
  var WIDTH = 640, HEIGHT = 400;
  var VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_F12 = 0x7B;
  // F12 opens the browser's tools; this key takes the screenshot instead.
  var SCREENSHOT_CODE = 'KeyS', SCREENSHOT_NAME = 'S';

  var page = inPage && typeof VorpalinePage !== 'undefined' ? VorpalinePage : null;
  var canvas = null, context = null, picture = null;
  var running = false;   // the program runs: the picture can be asked for
  var showRunning = false;
  var listeningNow = false;  // the program has polled the keys
  var keys = [];         // {vk, down} not yet taken by the program
  var held = {};         // keys down, to release them when the page loses focus
  var audio = { context: null, tracks: {}, source: null, startAt: 0, base: 0, rate: 0 };
  var info = {
    decodedLength: -1, trackLength: -1, leadingCut: 0, rate: 0,  // the soundtrack as decoded
    audioState: 'none',                                           // the AudioContext's
    musicPosition: -1, scene: -1,                                 // as the main loop last read them
    screenshots: [], ended: false, exitCode: null,
  };

  function element(id) { return inPage ? document.getElementById(id) : null; }

  function setStatus(text) {
    if (page) page.setStatus(text);
  }

  function touch() { return !!page && page.touch; }

  function soundHint() {
    if (!showRunning || info.ended) return;
    setStatus(audio.context && audio.context.state === 'running' ? 'Playing.'
      : touch() ? 'Playing without sound: tap the picture or a button to let the page play it.'
      : 'Playing without sound: press a key or click the picture to let the page play it.');
  }

  // --- the on-screen buttons ---

  function button(id) { return element(id + '-button'); }

  // What the buttons can do now: Start at the prompt, then Skip, End and
  // Screenshot during the show; nothing after it (but Full screen).
  function showButtons() {
    var space = button('space');
    if (!space) return;
    space.textContent = showRunning ? 'Skip' : 'Start';
    space.disabled = !listeningNow || info.ended;
    button('end').disabled = button('screenshot').disabled = !showRunning || info.ended;
  }

  function pressButton(vk) {
    wake();
    if (info.ended) return;
    queueKey(vk, true);
    queueKey(vk, false);
  }

  function showPicture(pointer) {
    if (!context) return;
    picture.data.set(HEAPU8.subarray(pointer, pointer + WIDTH * HEIGHT * 4));
    context.putImageData(picture, 0, 0);
  }

  function animate(time) {
    if (running) {
      // The console's cursor blinks as a Windows console's does.
      var pointer = Module['_VorpalineWebDraw'](Math.floor(time / 530) % 2 === 0 ? 1 : 0);
      if (pointer) showPicture(pointer);
    }
    if (!info.ended) requestAnimationFrame(animate);
  }

  function toggleFullScreen() {
    if (page) page.toggleFullScreen();
  }

  // --- keys ---

  function virtualKey(event) {
    if (event.code === SCREENSHOT_CODE && !event.altKey) return VK_F12;
    if (event.key === 'F12') return 0;
    var code = event.keyCode;
    return code > 0 && code < 256 ? code : 0;
  }

  function queueKey(vk, down) {
    if (down) held[vk] = true; else delete held[vk];
    keys.push({ vk: vk, down: down });
  }

  function onKeyDown(event) {
    wake();
    if ((event.key === 'Enter' && event.altKey) || event.key === 'F11') {
      event.preventDefault();
      if (!event.repeat) toggleFullScreen();
      return;
    }
    if (event.ctrlKey || event.metaKey) return;  // the browser's shortcuts
    var vk = virtualKey(event);
    if (!vk) return;
    event.preventDefault();
    queueKey(vk, true);
  }

  function onKeyUp(event) {
    var vk = virtualKey(event);
    if (!vk || !held[vk]) return;
    event.preventDefault();
    queueKey(vk, false);
  }

  // Keys held when the page loses the focus would never come up.
  function releaseAll() {
    for (var vk in held) keys.push({ vk: Number(vk), down: false });
    held = {};
  }

  function onClick() {
    wake();
    if (!showRunning) {
      queueKey(VK_SPACE, true);
      queueKey(VK_SPACE, false);
    }
  }

  // One poll's keys, packed as vk | 0x100 when down. A key's release waits
  // for the next poll when its press is in this one, so that every press is
  // seen down for at least one poll.
  function takeKeys(pointer, room) {
    var count = 0, pressed = {};
    while (count < room && keys.length) {
      var key = keys[0];
      if (!key.down && pressed[key.vk]) break;
      if (key.down) pressed[key.vk] = true;
      keys.shift();
      HEAP32[(pointer >> 2) + count] = key.vk | (key.down ? 0x100 : 0);
      count++;
    }
    return count;
  }

  // --- downloads ---

  function download(name, bytes) {
    info.screenshots.push(name);
    var url = URL.createObjectURL(new Blob([bytes], { type: 'application/rtf' }));
    var link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
  }

  // --- sound ---

  function audioAvailable() {
    return inPage && (typeof OfflineAudioContext !== 'undefined' || typeof webkitOfflineAudioContext !== 'undefined');
  }

  // A user gesture: a browser lets sound start from here on.
  function wake() {
    if (!inPage) return;
    if (!audio.context) {
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      audio.context = new Context();
      audio.context.onstatechange = function () {
        info.audioState = audio.context.state;
        soundHint();
      };
      info.audioState = audio.context.state;
    }
    if (audio.context.state === 'suspended') audio.context.resume();
  }

  // Decodes at the track's own rate; the decoded length, or -1. `length` is
  // the track's exact length as its frame headers and LAME tag give it.
  function decodeTrack(id, bytes, rate, length) {
    info.trackLength = length;
    var Offline = typeof OfflineAudioContext !== 'undefined' ? OfflineAudioContext : webkitOfflineAudioContext;
    var decoder = new Offline(2, 1, rate);
    return new Promise(function (resolve) {
      decoder.decodeAudioData(bytes.buffer, function (buffer) {
        audio.tracks[id] = buffer;
        info.decodedLength = buffer.length;
        info.rate = buffer.sampleRate;
        resolve(buffer.length);
      }, function (error) {
        console.error('vorpaline: the browser cannot decode the soundtrack:', error);
        resolve(-1);
      });
    });
  }

  // Keeps `length` samples from `leading` on (silence where the decoder gave fewer).
  function cutTrack(id, leading, length) {
    var buffer = audio.tracks[id];
    if (!buffer) return;
    var cut = new AudioBuffer({ numberOfChannels: buffer.numberOfChannels, length: length, sampleRate: buffer.sampleRate });
    for (var c = 0; c < buffer.numberOfChannels; c++)
      cut.copyToChannel(buffer.getChannelData(c).subarray(leading, leading + length), c);
    audio.tracks[id] = cut;
    info.leadingCut = leading;
  }

  function forgetTrack(id) { delete audio.tracks[id]; }

  function audioRunning(id) {
    return !!audio.context && audio.context.state === 'running' && !!audio.tracks[id];
  }

  function pause() {
    if (!audio.source) return;
    try { audio.source.stop(); } catch (e) { /* never started */ }
    audio.source.disconnect();
    audio.source = null;
  }

  function playFrom(id, position) {
    pause();
    var buffer = audio.tracks[id];
    if (!buffer || !audio.context) return;
    var source = audio.context.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.context.destination);
    audio.startAt = audio.context.currentTime;
    audio.base = position;
    audio.rate = buffer.sampleRate;
    source.start(audio.startAt, position / buffer.sampleRate);
    audio.source = source;
    soundHint();
  }

  // Where the playing source is, in samples of the track, on the context's
  // clock: what is heard, so less the output's latency where the browser
  // tells it (the native build likewise allows for the device's buffer).
  function position() {
    if (!audio.source) return audio.base;
    var context = audio.context;
    var latency = context.outputLatency || context.baseLatency || 0;
    var played = Math.floor((context.currentTime - audio.startAt - latency) * audio.rate);
    return audio.base + Math.max(0, played);
  }

  // --- the program's life ---

  // The program polls the keys for the first time: the ready prompt.
  function listening() {
    listeningNow = true;
    showButtons();
    if (!showRunning)
      setStatus(touch() ? 'Tap Start or the picture to start the demo.' : 'Press SPACE or click the picture to start the demo.');
  }

  function noteIteration(musicPosition, scene) {
    info.musicPosition = musicPosition;
    info.scene = scene;
    if (showRunning) return;
    showRunning = true;
    showButtons();
    soundHint();
  }

  // "pause" after a failure to start, which the console shows.
  function paused() {
    var messages = element('messages');
    setStatus('The demo could not start: the picture ' +
      (messages && messages.textContent ? 'and the messages below say' : 'says') + ' why. ' +
      (touch() ? 'Tap the picture' : 'Press a key or click the picture') + ' to close it.');
  }

  function stopped() {
    if (info.ended) return;
    running = false;
    info.ended = true;
    pause();
    showButtons();
    if (inPage) document.title = 'Vorpaline';
    setStatus('The demo has ended. Reload the page to watch it again.');
  }

  function exited(code) {
    info.exitCode = code;
    stopped();
    if (code !== 0) setStatus('The demo could not start (exit code ' + code + '): see the messages below.');
  }

  // The program's standard error goes on the page; the runtime's messages
  // before the program runs stay in the browser's console (a failure to
  // start is the page's to say: VorpalinePage.fail).
  function printError(text) {
    console.error(text);
    var messages = element('messages');
    if (!messages || !running) return;
    messages.textContent += text + '\n';
    if (page) page.fit();
  }

  function aborted(what) {
    if (!running) {
      if (page) page.fail('The demo could not start: ' + what + '. Reload the page to try again.');
      return;
    }
    printError('vorpaline: stopped: ' + what);
    stopped();
    setStatus('The demo stopped with an error (the message below). Reload the page to start it again.');
  }

  if (inPage) {
    canvas = element('screen');
    if (canvas) {
      context = canvas.getContext('2d');
      picture = context.createImageData(WIDTH, HEIGHT);
      canvas.addEventListener('click', onClick);
    }
    var buttons = { space: VK_SPACE, end: VK_ESCAPE, screenshot: VK_F12 };
    Object.keys(buttons).forEach(function (name) {
      var vk = buttons[name];
      // Blurred again, so that a key typed next is the demo's, not the button's.
      if (button(name)) button(name).addEventListener('click', function () { pressButton(vk); this.blur(); });
    });
    var keyName = element('screenshot-key');
    if (keyName) keyName.textContent = SCREENSHOT_NAME;
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    window.addEventListener('blur', releaseAll);
    Module['printErr'] = printError;
    Module['print'] = function (text) { console.log(text); };
    Module['onRuntimeInitialized'] = function () {
      running = true;
      if (page) page.running = true;
      setStatus('Loading the demo...');
      requestAnimationFrame(animate);
    };
    Module['onExit'] = exited;
    Module['onAbort'] = aborted;
  }

  return {
    pageReady: function () { return !!canvas; },
    takeKeys: takeKeys,
    setTitle: function (title) { if (inPage && !info.ended) document.title = title || 'Vorpaline'; },
    listening: listening,
    noteIteration: noteIteration,
    showPicture: showPicture,
    download: download,
    stopped: stopped,
    paused: paused,
    audioAvailable: audioAvailable,
    decodeTrack: decodeTrack,
    cutTrack: cutTrack,
    forgetTrack: forgetTrack,
    audioRunning: audioRunning,
    playFrom: playFrom,
    pause: pause,
    position: position,
    info: info,
    audioContext: function () { return audio.context; },
  };
})();
