#pragma once

namespace plat {

// What a person sees when a camera or microphone fails while the program
// runs: the application resigns active and becomes active again, so a take
// in progress ends as it would for a call (finished and playable), an alert
// names the device and the reason, and the failed kind of device is
// replaced by the synthetic one for every camera built from then on. A
// movie that is both camera and microphone is told of once.
void installCaptureFailureAlert();

}
