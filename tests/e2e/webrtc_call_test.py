"""End to end: a call connects in the shipped program. In a private namespace where the test
serves https://velmor.app, the program leaves its start page for the service page, which connects
two peer connections with an audio track (made with WebAudio) and a data channel, exchanges a
message both ways, sees audio packets arrive and reports each step to the service."""

import json
import os
import sys
import urllib.parse

from e2e_namespace import ServiceServer, ThrowawayCa, rerun_in_private_namespace, set_up_network
from e2e_support import Program, check, failures, find_window, run_scenarios, screenshot, wait_for


CALL_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Velmor</title></head>
<body style="margin:0;background:#2050c0;color:white"><p id="state">calling</p>
<script>
'use strict';
function report(step, detail) {
  const query = new URLSearchParams({step, detail: JSON.stringify(detail || {})});
  const request = new XMLHttpRequest();
  request.open('GET', '/report?' + query);
  request.send();
  document.getElementById('state').textContent = step;
}
async function call() {
  report('start', {rtc: typeof RTCPeerConnection});
  const caller = new RTCPeerConnection(), callee = new RTCPeerConnection();
  const candidates = [];
  caller.onicecandidate = (e) => { if (e.candidate) { candidates.push(e.candidate.candidate); callee.addIceCandidate(e.candidate); } };
  callee.onicecandidate = (e) => { if (e.candidate) caller.addIceCandidate(e.candidate); };
  caller.oniceconnectionstatechange = () => report('ice', {state: caller.iceConnectionState});

  // A tone from WebAudio: no microphone, so no permission is involved.
  const audio = new AudioContext();
  const tone = audio.createOscillator();
  const line = audio.createMediaStreamDestination();
  tone.connect(line);
  tone.start();
  const [track] = line.stream.getAudioTracks();
  caller.addTrack(track, line.stream);
  const received = new Promise((resolve) => { callee.ontrack = (e) => resolve(e.track.kind); });

  const channel = caller.createDataChannel('chat');
  const answer = new Promise((resolve) => { channel.onmessage = (e) => resolve(e.data); });
  callee.ondatachannel = (e) => {
    e.channel.onmessage = (m) => e.channel.send('recebido: ' + m.data);
  };
  channel.onopen = () => channel.send('olá do Velmor');

  const offer = await caller.createOffer();
  await caller.setLocalDescription(offer);
  await callee.setRemoteDescription(offer);
  const reply = await callee.createAnswer();
  await callee.setLocalDescription(reply);
  await caller.setRemoteDescription(reply);

  const kind = await received;
  const message = await answer;
  // Audio packets reach the other side: the media path connects, not only the data channel.
  let packets = 0;
  for (let i = 0; i < 100 && packets === 0; i++) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    (await callee.getStats()).forEach((s) => {
      if (s.type === 'inbound-rtp' && s.kind === 'audio') packets = s.packetsReceived;
    });
  }
  report('connected', {kind, message, packets, ice: caller.iceConnectionState, candidates});
}
call().catch((e) => report('error', {error: String(e)}));
</script></body></html>""".encode()


def steps(server, name):
    found = []
    for path in server.requested("/report?"):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(path).query)
        if query.get("step") == [name]:
            found.append(json.loads(query["detail"][0]))
    return found


def call_connects(binary, shots):
    ca = ThrowawayCa()
    server = ServiceServer(ca, {"/": ("text/html; charset=utf-8", CALL_PAGE)})
    # No switch of the test's own: ICE connects over the namespace's veth pair (see
    # set_up_network) with the engine's defaults, mDNS names for local addresses included.
    program = Program(binary, prepare_home=ca.trust_in_home)
    try:
        check(find_window("Velmor", timeout=60) is not None, "the main window appears")
        started = wait_for(lambda: steps(server, "start"), 90)
        check(bool(started), "the program leaves the start page for https://velmor.app")
        if not started:
            return
        check(started[0] == {"rtc": "function"}, f"the page has RTCPeerConnection ({started[0]})")
        done = wait_for(lambda: steps(server, "connected") or steps(server, "error"), 60)
        screenshot(os.path.join(shots, "webrtc-call.png"))
        connected = steps(server, "connected")
        check(bool(connected), f"the call connects (states {steps(server, 'ice')}, errors "
                               f"{steps(server, 'error')}, reported {done})")
        if connected:
            result = connected[0]
            print(f"      ICE {result['ice']}, candidates {result['candidates']}")
            check(result["kind"] == "audio", "the callee receives the audio track")
            check(result["message"] == "recebido: olá do Velmor",
                  f"the data channel carries a message both ways ({result['message']!r})")
            check(result["packets"] > 0, f"audio packets arrive ({result['packets']})")
    finally:
        if failures:
            print(program.output()[-4000:])
        program.stop()
        server.close()
        ca.remove()


if __name__ == "__main__":
    code = rerun_in_private_namespace()
    if code is not None:
        sys.exit(code)
    set_up_network()
    sys.exit(run_scenarios(call_connects))
